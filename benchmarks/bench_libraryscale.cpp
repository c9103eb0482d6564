// The program started on libraries of 1,000, 5,000, 10,000 and 20,000 meetings, each a small
// processed folder (meta.json, segments.json with two turns, meeting.md, a 6 s audio.m4a), with
// the accessibility bridge off and then on (the accessibility bus running, the bridge forced on
// and a screen reader's client listening to the program's events), on a quiet machine and on a
// busy one (a spinning child process per core, started before the program and stopped after it).
// Each run is a program of its own. It prints the time from the launch and from the window's
// first frame to the first rows in the list, and the longest stall of the GUI thread (a timer's
// lateness) while the library loads (listing, durations, index and own names), while a query is
// typed into the sidebar's field and cleared, while the list is scrolled from top to bottom,
// while meetings are selected by a click, while a meeting is added and then removed, and while a
// recording is imported through the file panel (Ctrl+O, its path, Return). With the bridge on it
// prints what the screen reader's client heard while the library loaded and in all.
// Goals at 20,000: first rows within 0.5 s of the launch, no stall over 50 ms.
//   make bench BENCH=libraryscale
//   bench_libraryscale [size…] [off|on] [quiet|busy]   one part of the table (for a profile)
#include "accessibilitybus.h"
#include "app/talvorenapp.h"
#include "lateness.h"
#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "libraryfixture.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingsearch.h"
#include "mainwindow/sidebar.h"
#include "services/defaults.h"
#include "testaudio.h"
#include "testenv.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

namespace {

QList<int> sizes{1000, 5000, 10000, 20000};
const QStringList titles{"Планёрка", "Синхронизация с дизайном", "Разбор инцидента", "Ретро спринта",
                         "Созвон с клиентом", "Демо", "Интервью с кандидатом", "Планирование квартала"};
const QStringList people{"Анна Петрова", "Борис Орлов", "Мария Смирнова", "Дмитрий Иванов"};

// `count` meetings, about eight a working day back from now; every audio.m4a is a hard link of
// `audio`, so the library costs little disk.
bool writeLibrary(const QString &root, int count, const QString &audio)
{
    if (!QDir().mkpath(root))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        MeetingSpec spec;
        spec.folder = QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0'));
        spec.date = now.addSecs(-qint64(i) * 3 * 3600 - 600);
        spec.title = titles.at(i % titles.size()) + QStringLiteral(" %1").arg(i);
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 3}, {QStringLiteral("SPEAKER_01"), 3}};
        if (i % 3 != 0)
            spec.names.insert(QStringLiteral("SPEAKER_00"), people.at(i % people.size()));
        spec.shortPoints = {QStringLiteral("SPEAKER_00 предложила перенести релиз на четверг")};
        if (!LibraryFixture::write(root, spec))
            return false;
        const QByteArray target = QFile::encodeName(root + QLatin1Char('/') + spec.folder + QLatin1Char('/') + MeetingFile::audio);
        if (::link(QFile::encodeName(audio).constData(), target.constData()) != 0)
            return false;
    }
    return true;
}

// Lets the event loop run for `ms`.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs `step` every `ms` until it returns false.
void drive(int ms, const std::function<bool()> &step)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!step())
            loop.quit();
    });
    timer.start(ms);
    loop.exec();
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void click(QWidget *widget, QPoint at)
{
    const QPointF pos(at);
    const QPointF global = widget->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The application, telling with TALVOREN_BENCH_SLOW=<ms> of each event the GUI thread took
// longer than that over: its kind and its receiver's class, for a profile.
class Timed : public QApplication {
public:
    Timed(int &argc, char **argv) : QApplication(argc, argv), m_over(qEnvironmentVariableIntValue("TALVOREN_BENCH_SLOW")) {}

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_over <= 0 || m_depth > 0) {
            ++m_depth;
            const bool done = QApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        const QEvent::Type type = event->type();
        const QByteArray name = receiver->metaObject()->className();
        QElapsedTimer clock;
        clock.start();
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        if (const qint64 ms = clock.elapsed(); ms > m_over)
            std::printf("  slow: %lld ms, event %d to %s\n", ms, int(type), name.constData());
        return done;
    }

private:
    int m_over;
    int m_depth = 0;
};

// Tells the first paint of the window and the first paint of the list with rows.
class Paints : public QObject {
public:
    std::function<void(QObject *)> painted;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && painted)
            painted(object);
        return false;
    }
};

// One run: the program on the library at `root`. Prints "figures: name=value ..." last.
int runOnce(int argc, char *argv[], const QString &root, const QString &audio)
{
    QElapsedTimer since;
    since.start();
    TempHome home;
    qputenv("TALVOREN_LIBRARY", root.toUtf8());
    Timed application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Defaults::standard().setBoolean(QStringLiteral("onboarded"), true);

    double firstFrameMs = -1, rowsMs = -1;
    Lateness lateness;
    Paints paints;
    application.installEventFilter(&paints);

    TalvorenApp app;
    Library &library = app.library();
    MainWindow &window = app.mainWindow();
    Sidebar *sidebar = window.sidebar();
    MeetingList *list = sidebar->list();
    paints.painted = [&](QObject *object) {
        if (firstFrameMs < 0 && object->isWidgetType() && static_cast<QWidget *>(object)->window() == &window) {
            firstFrameMs = since.nsecsElapsed() / 1e6;
            lateness.start();
        }
        if (rowsMs < 0 && object == list->viewport() && !list->items().isEmpty())
            rowsMs = since.nsecsElapsed() / 1e6;
    };
    bool meKnown = false;
    QObject::connect(&library, &Library::meChanged, [&] { meKnown = true; });
    app.launch({QStringLiteral("talvoren")});

    // Loaded: every meeting listed, with its length and index, and the own names worked out.
    const auto loaded = [&] {
        if (rowsMs < 0 || !library.isLoaded())
            return false;
        for (const Meeting *m : library.meetings())
            if (!m->duration() || !m->transcriptText())
                return false;
        return meKnown || !library.me().isEmpty();
    };
    const bool done = waitFor(loaded, 120000);
    idle(500);
    const double loadedMs = since.nsecsElapsed() / 1e6;
    const double loadStall = lateness.longest();
    paints.painted = nullptr;
    // The screen reader's client tells what it heard while the library loaded.
    const qint64 readerPid = qEnvironmentVariableIntValue("TALVOREN_BENCH_READER");
    if (readerPid > 0)
        ::kill(readerPid, SIGUSR1);
    std::printf("  bridge %s, %lld meetings listed, %lld rows; window %.0f ms, first rows %.0f ms after it, all loaded at %.0f ms%s\n",
                QAccessible::isActive() ? "active" : "inactive", qint64(library.meetings().size()),
                qint64(list->meetings().size()), firstFrameMs, rowsMs - firstFrameMs, loadedMs,
                done ? "" : " (not all loaded in time)");
    std::fflush(stdout);

    // A query typed letter by letter, each result awaited, then the field cleared.
    lateness.reset();
    QLineEdit *field = sidebar->searchField();
    MeetingSearch *search = sidebar->search();
    for (const QChar letter : QStringLiteral("релиз")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &release);
        idle(150);
        waitFor([&] { return !search->isBusy(); }, 20000);
    }
    const qsizetype hits = sidebar->hits().size();
    field->clear();
    idle(300);
    waitFor([&] { return !search->isBusy(); }, 20000);
    idle(300);
    const double searchStall = lateness.longest();

    // The list dragged by its scroll bar from the top to the bottom in 300 steps, a frame each.
    lateness.reset();
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(0);
    int step = 0;
    drive(16, [&] {
        ++step;
        bar->setValue(int(qint64(bar->maximum()) * step / 300));
        return step < 300;
    });
    idle(300);
    const double scrollStall = lateness.longest();

    // Ten rows clicked, half a second apart, near the bottom and back at the top.
    lateness.reset();
    QWidget *viewport = list->viewport();
    for (int i = 0; i < 10; ++i) {
        if (i == 5)
            bar->setValue(0);
        idle(100);
        const QPoint at(viewport->width() / 2, viewport->height() / 4 + (i % 5) * viewport->height() / 8);
        click(viewport, at);
        idle(400);
    }
    const double selectStall = lateness.longest();
    library.setSelection(std::nullopt);
    idle(500);

    // A recording added while the whole library is listed, then removed.
    const qsizetype before = library.meetings().size();
    const QString recording = home.file(QStringLiteral("Созвон.m4a"));
    QFile::copy(audio, recording);
    lateness.reset();
    library.add({recording}, std::nullopt, std::nullopt);
    waitFor([&] { return library.meetings().size() > before; }, 20000);
    idle(1000);
    const double addStall = lateness.longest();
    Meeting *added = nullptr;
    for (Meeting *m : library.meetings())
        if (m->meta().source == recording || m->folder().contains(QStringLiteral("Созвон")))
            added = m;
    lateness.reset();
    const bool removed = added && library.remove(added);
    idle(1000);
    const double removeStall = lateness.longest();

    // A recording opened through the file panel: Ctrl+O, its path typed in, Return.
    const QString imported = home.file(QStringLiteral("Импорт.m4a"));
    QFile::copy(audio, imported);
    const qsizetype beforeImport = library.meetings().size();
    window.activateWindow();
    idle(300);
    if (qEnvironmentVariableIsSet("TALVOREN_BENCH_SLOW"))
        std::printf("  importing:\n");
    lateness.reset();
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QFileDialog *panel = nullptr;
    waitFor([&] {
        panel = window.findChild<QFileDialog *>();
        return panel && panel->isVisible();
    }, 20000);
    idle(500);
    bool importedOne = false;
    if (panel) {
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (name) {
            name->setText(imported);
            if (qEnvironmentVariableIsSet("TALVOREN_BENCH_SLOW"))
                std::printf("  return:\n");
            QTest::keyClick(name, Qt::Key_Return);
            importedOne = waitFor([&] { return library.meetings().size() > beforeImport; }, 20000);
        }
    }
    idle(1500);
    const double importStall = lateness.longest();
    lateness.stop();
    // The library is the next run's too: the imported meeting goes again.
    for (Meeting *m : library.meetings()) {
        if (m->meta().source == imported) {
            library.remove(m);
            break;
        }
    }
    if (readerPid > 0)
        ::kill(readerPid, SIGUSR2);

    std::printf("  query typed: %lld hits\n", qint64(hits));
    std::printf("  added and removed: %s; imported: %s\n", removed ? "yes" : "no", importedOne ? "yes" : "no");
    std::printf("figures: launch=%.0f rows=%.0f load=%.1f search=%.1f scroll=%.1f select=%.1f add=%.1f remove=%.1f "
                "import=%.1f\n",
                rowsMs, rowsMs - firstFrameMs, loadStall, searchStall, scrollStall, selectStall, addStall, removeStall,
                importStall);
    std::fflush(stdout);
    return 0;
}

struct Run {
    int size = 0;
    bool bridge = false;
    bool busy = false;
    std::map<QString, double> figures;
};

// Runs this program on `root` and gathers its figures.
bool runChild(const QString &self, const QString &root, const QString &audio, bool bridge, qint64 reader, Run &run)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (reader > 0)
        env.insert(QStringLiteral("TALVOREN_BENCH_READER"), QString::number(reader));
    if (bridge)
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--run"), root, audio});
    if (!child.waitForFinished(600000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    static const QRegularExpression pair(QStringLiteral("(\\w+)=([-0-9.]+)"));
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("figures:"))) {
            if (!line.isEmpty())
                std::printf("%s\n", qPrintable(line));
            continue;
        }
        for (auto it = pair.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            run.figures[m.captured(1)] = m.captured(2).toDouble();
        }
    }
    if (run.figures.empty())
        std::printf("  the run ended %s with code %d\n",
                    child.exitStatus() == QProcess::CrashExit ? "by a crash" : "by itself", child.exitCode());
    std::fflush(stdout);
    return !run.figures.empty();
}

// Other work keeping every core busy: one spinning process per core, for as long as it lives.
class Busy {
public:
    explicit Busy(const QString &self)
    {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            auto spinner = std::make_unique<QProcess>();
            spinner->start(self, {QStringLiteral("--spin")});
            if (spinner->waitForStarted())
                m_spinners.push_back(std::move(spinner));
        }
    }
    ~Busy()
    {
        for (auto &spinner : m_spinners) {
            spinner->kill();
            spinner->waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_spinners;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && QByteArray(argv[1]) == "--spin") {
        // Other work: spins until killed.
        volatile unsigned long long n = 0;
        for (;;)
            n = n + 1;
    }
    if (argc == 4 && QByteArray(argv[1]) == "--run")
        return runOnce(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QCoreApplication application(argc, argv);
    // A part of the table may be asked for (for a profile): sizes, the bridge, the machine's load.
    std::optional<bool> only;
    std::optional<bool> onlyBusy;
    QList<int> asked;
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "on" || word == "off")
            only = word == "on";
        else if (word == "busy" || word == "quiet")
            onlyBusy = word == "busy";
        else if (word.toInt() > 0)
            asked << word.toInt();
    }
    if (!asked.isEmpty())
        sizes = asked;
    TempHome home;
    const QString audio = home.file(QStringLiteral("audio.m4a"));
    if (!TestAudio::make(audio, QStringLiteral("sine=frequency=440:sample_rate=16000"), 6)) {
        std::printf("could not make the audio file\n");
        return 1;
    }
    QMap<int, QString> roots;
    for (int size : sizes) {
        std::printf("making %d meetings…\n", size);
        std::fflush(stdout);
        roots[size] = home.file(QStringLiteral("library-%1").arg(size));
        if (!writeLibrary(roots[size], size, audio)) {
            std::printf("could not write the library\n");
            return 1;
        }
    }

    const QString self = QCoreApplication::applicationFilePath();
    QList<Run> runs;
    const auto runAll = [&](bool bridge) {
        for (bool busy : {false, true}) {
            if (onlyBusy && *onlyBusy != busy)
                continue;
            for (int size : sizes) {
                std::printf("%d meetings, bridge %s, %s machine:\n", size, bridge ? "on" : "off", busy ? "busy" : "quiet");
                std::fflush(stdout);
                Run run{size, bridge, busy, {}};
                std::unique_ptr<QProcess> reader;
                if (bridge) {
                    // A screen reader's client listening to the program's events, as one runs beside it.
                    reader = AccessibilityBus::launch(QStringLiteral(BENCH_SOURCE_DIR "/screenreader.py"), {});
                    idle(1000);
                }
                {
                    std::optional<Busy> load;
                    if (busy) {
                        load.emplace(self);
                        idle(300);
                    }
                    if (!runChild(self, roots[size], audio, bridge, reader ? reader->processId() : 0, run))
                        std::printf("  the run gave no figures\n");
                }
                if (reader) {
                    reader->terminate();
                    reader->waitForFinished(10000);
                    for (const QByteArray &line : reader->readAllStandardOutput().split('\n'))
                        if (line.startsWith("heard"))
                            std::printf("  %s\n", line.constData());
                }
                runs << run;
            }
        }
    };
    // The bridge stays off until the accessibility bus runs.
    if (!only || !*only)
        runAll(false);
    std::unique_ptr<AccessibilityBus> bus;
    if (only && !*only) {
    } else if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty()) {
        std::printf("no runs with the bridge on: %s\n", qPrintable(missing));
    } else {
        bus = std::make_unique<AccessibilityBus>();
        if (bus->start())
            runAll(true);
        else
            std::printf("no runs with the bridge on: the accessibility bus did not start\n");
    }

    std::printf("\nms; launch and rows: from the launch and from the window's first frame to the first rows;\n"
                "the others the GUI thread's longest stall in each phase (goal: launch < 500, stalls < 50)\n");
    std::printf("%-9s %-6s %-6s %7s %7s %8s %8s %8s %8s %8s %8s %8s\n", "meetings", "bridge", "load", "launch", "rows",
                "loading", "search", "scroll", "select", "add", "remove", "import");
    for (const Run &run : runs) {
        const auto at = [&](const char *key) {
            const auto found = run.figures.find(QString::fromLatin1(key));
            return found != run.figures.end() ? found->second : -1.0;
        };
        std::printf("%-9d %-6s %-6s %7.0f %7.0f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", run.size,
                    run.bridge ? "on" : "off", run.busy ? "busy" : "quiet", at("launch"), at("rows"), at("load"),
                    at("search"), at("scroll"), at("select"), at("add"), at("remove"), at("import"));
    }
    return 0;
}
