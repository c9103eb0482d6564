// The program started on libraries like a user's after years of meetings: eight recorded calls
// a working day going back from today (1,000, 10,000 or 20,000 of them: half a year to ten
// years), each processed, with a transcript of five minutes to two and a half hours of speech
// (about 23,700 characters on average) in segments of several speakers, word times on the last
// year's, a summary on most, speaker names and notes on some, and the sound of the last year's
// (small real audio files). A library is written once and kept in the temporary folder under a
// name that holds its size and the generator's version, so later runs start at once.
//
// Each size is launched over the same library, each launch with a cache folder of the
// benchmark's own: a first launch (nothing cached), a launch where nothing changed (the cache the
// first left), and first launches again (a cache folder of their own, empty, so that the library
// is read for as long as at a first launch), each with a search typed 1 s after the first rows,
// before the library has been read. Five queries are typed, as a person types them: a letter
// («ю»), two letters («ии»), a word most meetings hold («ещё»), a rare word («криптовалют», in one
// meeting of 250) and a phrase («на неделе»); each into a library read by the warm launch, and
// each into a first launch of its own.
// Each launch is a program of its own and prints the time from the window's first frame to the
// first rows, when the library was read (own names worked out), the processor time the program
// used until it went idle (core-seconds) and the private dirty memory then, and the GUI thread's
// longest stall while loading (with the thread's own processor time in that stall beside it).
// Each search prints when the first screen of its rows stood as in its answer and when the whole
// answer came, after the last key, the GUI thread's longest stall meanwhile, and, typed during the
// load, how long «Ничего не нашлось» stood meanwhile. The GUI thread's longest stall from the
// library read until the program is idle (the end of a launch) is printed too. The first launch then measures the GUI
// thread's longest stall while the same search is typed into the read library (and when its answer
// came), the list is scrolled from top to bottom, rows are clicked, a recording is added and
// removed, and a recording is imported through the file panel (Ctrl+O, its path, Return; with the
// time until the panel first painted).
//
// The machine is quiet, or busy: the program and one spinning process per core pinned to the
// same few cores (TALVOREN_BENCH_CORES, 4 unless set), as a parallel build beside it would be.
// With the accessibility bridge on (a screen reader's client listening) it also prints what the
// client heard.
// Goals at 20,000: first rows within 0.5 s of the first frame, idle within 3 s of a core when
// nothing changed, at most 300 MB private dirty, the search's answer within 0.3 s once the library
// is read, no stall over 50 ms on a quiet machine.
//   make bench BENCH=libraryscale
//   bench_libraryscale [size…] [off|on] [quiet|busy] [first|warm|search] [q0…q4]   a part of the table
//   TALVOREN_BENCH_SIZES=1000,10000 bench_libraryscale
//   TALVOREN_BENCH_SLOW=30 names each event that held the GUI thread longer than 30 ms.
#include "accessibilitybus.h"
#include "app/talvorenapp.h"
#include "lateness.h"
#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingsearch.h"
#include "mainwindow/sidebar.h"
#include "services/defaults.h"
#include "testenv.h"
#include "yearslibrary.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString &query = YearsLibrary::rareWord;

// The queries a person types into a library of years: a letter, two letters, a word most
// meetings hold, a rare word and a phrase.
struct Asked {
    const char *kind;
    QString text;
};
const QList<Asked> asked{{"letter", QStringLiteral("ю")},
                         {"two letters", QStringLiteral("ии")},
                         {"common word", QStringLiteral("ещё")},
                         {"rare word", query},
                         {"phrase", QStringLiteral("на неделе")}};

using YearsLibrary::Generated;
using YearsLibrary::library;

// ---- one launch -------------------------------------------------------------------------

// Lets the event loop run for `ms`.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, looking every 5 ms (the loop sleeps meanwhile, so the
// waiting costs no processor time); false after `ms`.
bool waitFor(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer limit;
    limit.start();
    bool held = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || limit.elapsed() > ms)
            loop.quit();
    });
    look.start(5);
    loop.exec();
    return held;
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

void click(QWidget *widget, QPoint at)
{
    const QPointF pos(at);
    const QPointF global = widget->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void type(QWidget *field, const QString &text, int gapMs)
{
    for (const QChar letter : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &release);
        if (gapMs > 0)
            idle(gapMs);
    }
}

// The processor time of the whole process (every thread), in seconds.
double coreSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec / 1e6;
}

// Private dirty memory of the process, in MB.
double privateDirtyMb()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Private_Dirty:"))
            return line.mid(14).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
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

// Tells each paint.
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

// One search followed from its last key: each change of the rows with its time, so that once it
// has answered it tells when the first screen of its rows stood as in the answer, and when the
// answer came; and how long «Ничего не нашлось» stood meanwhile.
class Followed {
public:
    Followed(Sidebar *sidebar, QElapsedTimer &since) : m_sidebar(sidebar), m_since(since)
    {
        m_connection = QObject::connect(sidebar, &Sidebar::hitsChanged, [this] { look(); });
        m_watch.setInterval(5);
        QObject::connect(&m_watch, &QTimer::timeout, [this] { watchNothing(); });
    }
    ~Followed() { QObject::disconnect(m_connection); }

    void typed()
    {
        m_lastKey = now();
        m_changes.clear();
        m_nothing = 0;
        m_watched = -1;
        m_watch.start();
    }
    // Once the search has answered: ms from the last key to the first screen and to the answer.
    struct Figures {
        double screen = -1;
        double whole = -1;
        double nothing = 0;
        qsizetype hits = 0;
    };
    Figures answered()
    {
        m_watch.stop();
        Figures out;
        const QStringList final = rows();
        out.hits = m_sidebar->hits().size();
        out.nothing = m_nothing;
        // The rows a person sees: those in the list's view.
        qsizetype screen = 0;
        const int height = m_sidebar->list()->viewport()->height();
        for (const MeetingList::Item &item : m_sidebar->list()->items())
            if (!item.isHeader() && item.top < height)
                ++screen;
        screen = std::max<qsizetype>(1, std::min(screen, final.size()));
        out.whole = m_changes.isEmpty() ? 0 : m_changes.last().first;
        for (const auto &[at, seen] : std::as_const(m_changes)) {
            if (seen.mid(0, screen) == final.mid(0, screen)) {
                out.screen = at;
                break;
            }
        }
        if (final.isEmpty())
            out.screen = out.whole;
        return out;
    }

private:
    double now() const { return m_since.nsecsElapsed() / 1e6; }
    // The first rows the list shows.
    QStringList rows(qsizetype most = 200) const
    {
        QStringList out;
        const QList<Meeting *> &shown = m_sidebar->list()->meetings();
        for (qsizetype i = 0; i < std::min(most, shown.size()); ++i)
            out << shown.at(i)->folder();
        return out;
    }
    void look()
    {
        if (m_lastKey < 0)
            return;
        m_changes.append({now() - m_lastKey, rows()});
    }
    void watchNothing()
    {
        const double at = now();
        if (m_watched >= 0 && m_sidebar->message() == Sidebar::Message::NothingFound)
            m_nothing += at - m_watched;
        m_watched = at;
    }

    Sidebar *m_sidebar;
    QElapsedTimer &m_since;
    QMetaObject::Connection m_connection;
    QTimer m_watch;
    double m_lastKey = -1;
    double m_watched = -1;
    double m_nothing = 0;
    QList<std::pair<double, QStringList>> m_changes;
};

enum class Launch { First, Warm, Search };

const char *launchName(Launch launch)
{
    switch (launch) {
    case Launch::First:
        return "first";
    case Launch::Warm:
        return "warm";
    case Launch::Search:
        return "search";
    }
    return "";
}

// One launch of the program on `root` with `cache` as its cache folder. Prints
// "figures: name=value ..." last.
int runOnce(int argc, char *argv[], Launch launch, const QString &root, const QString &cache, int withWord, int askedAt)
{
    QElapsedTimer since;
    since.start();
    TempHome home;
    qputenv("TALVOREN_LIBRARY", root.toUtf8());
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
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
    QLineEdit *field = sidebar->searchField();
    paints.painted = [&](QObject *object) {
        if (firstFrameMs < 0 && object->isWidgetType() && static_cast<QWidget *>(object)->window() == &window) {
            firstFrameMs = since.nsecsElapsed() / 1e6;
            lateness.start();
        }
        if (rowsMs < 0 && object == list->viewport() && !list->items().isEmpty())
            rowsMs = since.nsecsElapsed() / 1e6;
    };
    bool meKnown = false;
    double readMs = -1;
    QObject::connect(&library, &Library::meChanged, [&] { meKnown = true; });
    app.launch({QStringLiteral("talvoren")});

    // The search of a launch that types during the load, followed from its last key.
    const QString typedText = askedAt >= 0 ? asked.value(askedAt).text : query;
    Followed followed(sidebar, since);
    double lastKeyMs = -1;
    bool typed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = since.nsecsElapsed();
        if (launch == Launch::Search && !typed && rowsMs > 0 && now / 1e6 > rowsMs + 1000) {
            typed = true;
            field->setFocus();
            type(field, typedText, 60);
            lastKeyMs = since.nsecsElapsed() / 1e6;
            followed.typed();
        }
        if (!library.isLoaded() || !meKnown || readMs >= 0)
            return;
        readMs = now / 1e6;
    });
    watch.start(5);

    // Read: every meeting listed and the own names worked out over the library, which the
    // program does once it has gone through every transcript.
    const bool read = waitFor([&] { return readMs >= 0; }, 600000);
    const double loadStall = lateness.longest();
    const double loadWork = lateness.longestWork();
    // The end of the launch: from the library read until the program is idle.
    lateness.reset();
    // Idle: half a second in which the program used under 5 % of a core.
    double cpu = coreSeconds();
    double idleMs = since.nsecsElapsed() / 1e6;
    for (int rounds = 0; rounds < 600; ++rounds) {
        idle(500);
        const double now = coreSeconds();
        if (now - cpu < 0.025)
            break;
        cpu = now;
        idleMs = since.nsecsElapsed() / 1e6;
    }
    const double dirty = privateDirtyMb();
    const double endStall = lateness.longest();
    Followed::Figures during;
    if (launch == Launch::Search) {
        MeetingSearch *search = sidebar->search();
        waitFor([&] { return typed && !search->isBusy(); }, 60000);
        idle(300);
        during = followed.answered();
    }
    watch.stop();
    paints.painted = nullptr;
    // The screen reader's client tells what it heard while the library loaded.
    const qint64 readerPid = qEnvironmentVariableIntValue("TALVOREN_BENCH_READER");
    if (readerPid > 0)
        ::kill(readerPid, SIGUSR1);
    std::printf("  %s launch, bridge %s: %lld meetings listed, %lld rows; window %.0f ms, first rows %.0f ms after "
                "it, read at %.1f s%s, idle at %.1f s\n",
                launchName(launch), QAccessible::isActive() ? "active" : "inactive", qint64(library.meetings().size()),
                qint64(list->meetings().size()), firstFrameMs, rowsMs - firstFrameMs, readMs / 1000,
                read ? "" : " (not read in time)", idleMs / 1000);
    if (launch == Launch::Search)
        std::printf("  «%s» typed during the load at %.1f s: %lld hits, the first screen %.0f ms and the answer "
                    "%.0f ms after the last key, «Ничего не нашлось» for %.0f ms\n",
                    qPrintable(typedText), lastKeyMs / 1000, qint64(during.hits), during.screen, during.whole,
                    during.nothing);
    std::fflush(stdout);
    QString figures = QStringLiteral("rows=%1 load=%2 loadwork=%3 read=%4 core=%5 idle=%6 dirty=%7 end=%8")
                          .arg(rowsMs - firstFrameMs, 0, 'f', 0)
                          .arg(loadStall, 0, 'f', 1)
                          .arg(loadWork, 0, 'f', 1)
                          .arg(readMs / 1000, 0, 'f', 1)
                          .arg(cpu, 0, 'f', 1)
                          .arg(idleMs / 1000, 0, 'f', 1)
                          .arg(dirty, 0, 'f', 0)
                          .arg(endStall, 0, 'f', 1);
    if (launch == Launch::Search)
        figures += QStringLiteral(" screen=%1 whole=%2 nothing=%3 hits=%4")
                       .arg(during.screen, 0, 'f', 0)
                       .arg(during.whole, 0, 'f', 0)
                       .arg(during.nothing, 0, 'f', 0)
                       .arg(during.hits);
    if (launch == Launch::Warm) {
        // Each query typed into the library a warm launch has read, as a person types (the
        // pause after the last key included), once the last one's answer has settled.
        MeetingSearch *search = sidebar->search();
        field->setFocus();
        for (qsizetype i = 0; i < asked.size(); ++i) {
            field->clear();
            waitFor([&] { return !search->isBusy(); }, 60000);
            idle(500);
            lateness.reset();
            type(field, asked.at(i).text, 60);
            followed.typed();
            waitFor([&] { return !search->isBusy(); }, 60000);
            idle(300);
            const Followed::Figures got = followed.answered();
            const double stall = lateness.longest();
            std::printf("  «%s» (%s): %lld hits, the first screen %.0f ms and the answer %.0f ms after the last key, "
                        "the longest stall %.0f ms\n",
                        qPrintable(asked.at(i).text), asked.at(i).kind, qint64(got.hits), got.screen, got.whole, stall);
            figures += QStringLiteral(" q%1screen=%2 q%1whole=%3 q%1stall=%4 q%1hits=%5")
                           .arg(i)
                           .arg(got.screen, 0, 'f', 0)
                           .arg(got.whole, 0, 'f', 0)
                           .arg(stall, 0, 'f', 1)
                           .arg(got.hits);
        }
        std::fflush(stdout);
    }
    if (launch != Launch::First) {
        lateness.stop();
        if (readerPid > 0)
            ::kill(readerPid, SIGUSR2);
        std::printf("figures: %s\n", qPrintable(figures));
        std::fflush(stdout);
        return 0;
    }

    // The query typed letter by letter into the read library, each result awaited; then the
    // field cleared.
    lateness.reset();
    MeetingSearch *search = sidebar->search();
    field->setFocus();
    double answerMs = -1;
    for (qsizetype k = 0; k < query.size(); ++k) {
        type(field, query.mid(k, 1), 0);
        const double key = since.nsecsElapsed() / 1e6;
        idle(150);
        waitFor([&] { return !search->isBusy(); }, 60000);
        if (k == query.size() - 1) {
            waitFor([&] { return sidebar->hits().size() >= withWord; }, 60000);
            answerMs = since.nsecsElapsed() / 1e6 - key;
        }
    }
    const qsizetype hits = sidebar->hits().size();
    field->clear();
    idle(300);
    waitFor([&] { return !search->isBusy(); }, 20000);
    idle(300);
    const double searchStall = lateness.longest();
    const double searchWork = lateness.longestWork();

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
    QFile::copy(YearsLibrary::cacheFolder() + QStringLiteral("/audio-0.m4a"),
                recording);
    lateness.reset();
    library.add({recording}, std::nullopt, std::nullopt);
    waitFor([&] { return library.meetings().size() > before; }, 20000);
    idle(1000);
    const double addStall = lateness.longest();
    Meeting *added = nullptr;
    for (Meeting *m : library.meetings())
        if (m->meta().source == recording)
            added = m;
    lateness.reset();
    const bool removed = added && library.remove(added);
    idle(1000);
    const double removeStall = lateness.longest();

    // A recording opened through the file panel: Ctrl+O, its path typed in, Return.
    const QString imported = home.file(QStringLiteral("Импорт.m4a"));
    QFile::copy(recording, imported);
    const qsizetype beforeImport = library.meetings().size();
    window.activateWindow();
    idle(300);
    if (qEnvironmentVariableIsSet("TALVOREN_BENCH_SLOW"))
        std::printf("  importing:\n");
    lateness.reset();
    double panelPaintMs = -1;
    const double opening = since.nsecsElapsed() / 1e6;
    paints.painted = [&](QObject *object) {
        if (panelPaintMs < 0 && object->isWidgetType() && qobject_cast<QFileDialog *>(static_cast<QWidget *>(object)->window()))
            panelPaintMs = since.nsecsElapsed() / 1e6 - opening;
    };
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QFileDialog *panel = nullptr;
    waitFor([&] {
        panel = window.findChild<QFileDialog *>();
        return panel && panel->isVisible() && panelPaintMs >= 0;
    }, 20000);
    idle(500);
    const double panelStall = lateness.longest();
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
    const double importStall = std::max(panelStall, lateness.longest());
    lateness.stop();
    paints.painted = nullptr;
    // The library is the next launch's too: the imported meeting goes again.
    for (Meeting *m : library.meetings()) {
        if (m->meta().source == imported) {
            library.remove(m);
            break;
        }
    }
    if (readerPid > 0)
        ::kill(readerPid, SIGUSR2);

    std::printf("  query typed into the read library: %lld hits, the answer %.0f ms after the last key\n",
                qint64(hits), answerMs);
    std::printf("  added and removed: %s; imported: %s; the file panel painted %.0f ms after Ctrl+O\n",
                removed ? "yes" : "no", importedOne ? "yes" : "no", panelPaintMs);
    figures += QStringLiteral(" answer=%1 search=%2 searchwork=%3 scroll=%4 select=%5 add=%6 remove=%7 import=%8 panel=%9")
                   .arg(answerMs, 0, 'f', 0)
                   .arg(searchStall, 0, 'f', 1)
                   .arg(searchWork, 0, 'f', 1)
                   .arg(scrollStall, 0, 'f', 1)
                   .arg(selectStall, 0, 'f', 1)
                   .arg(addStall, 0, 'f', 1)
                   .arg(removeStall, 0, 'f', 1)
                   .arg(importStall, 0, 'f', 1)
                   .arg(panelPaintMs, 0, 'f', 0);
    std::printf("figures: %s\n", qPrintable(figures));
    std::fflush(stdout);
    return 0;
}

// ---- the table --------------------------------------------------------------------------

double folderMegabytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += files.nextFileInfo().size();
    return bytes / 1e6;
}

struct Run {
    int size = 0;
    bool bridge = false;
    bool busy = false;
    Launch launch = Launch::First;
    std::map<QString, double> figures;
    // The query a search launch types (its place in `asked`).
    int asked = -1;
};

// The first `count` processors this process may run on.
QList<int> cores(int count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> out;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return out;
    for (int c = 0; c < CPU_SETSIZE && out.size() < count; ++c)
        if (CPU_ISSET(c, &set))
            out << c;
    return out;
}

// Keeps a child process on `pinned` (all processors when empty).
void pin(QProcess &process, const QList<int> &pinned)
{
    if (pinned.isEmpty())
        return;
    process.setChildProcessModifier([pinned] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : pinned)
            CPU_SET(c, &set);
        sched_setaffinity(0, sizeof set, &set);
    });
}

// Runs this program for one launch and gathers its figures.
bool runChild(const QString &self, Launch launch, const QString &root, const QString &cache, int withWord, bool bridge,
              qint64 reader, const QList<int> &pinned, Run &run)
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
    pin(child, pinned);
    child.start(self, {QStringLiteral("--run"), QString::fromLatin1(launchName(launch)), root, cache, QString::number(withWord),
                       QString::number(run.asked)});
    if (!child.waitForFinished(1200000)) {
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

// Other work keeping the program's processors busy: one spinning process on each, for as long as
// it lives.
class Busy {
public:
    Busy(const QString &self, const QList<int> &pinned)
    {
        for (int c : pinned) {
            auto spinner = std::make_unique<QProcess>();
            pin(*spinner, {c});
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
    if (argc == 7 && QByteArray(argv[1]) == "--run") {
        const QByteArray kind(argv[2]);
        const Launch launch = kind == "warm" ? Launch::Warm : kind == "search" ? Launch::Search : Launch::First;
        return runOnce(argc, argv, launch, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                       QByteArray(argv[5]).toInt(), QByteArray(argv[6]).toInt());
    }

    QCoreApplication application(argc, argv);
    // A part of the table may be asked for (for a profile): sizes, the bridge, the machine's load,
    // the launches.
    bool bridge = false;
    std::optional<bool> onlyBusy;
    QList<Launch> launches{Launch::First, Launch::Warm, Launch::Search};
    QList<Launch> askedLaunches;
    QList<int> sizes;
    for (const QByteArray &size : qgetenv("TALVOREN_BENCH_SIZES").split(','))
        if (size.toInt() > 0)
            sizes << size.toInt();
    QList<int> askedSizes;
    int onlyAsked = -1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "on" || word == "off")
            bridge = word == "on";
        else if (word == "busy" || word == "quiet")
            onlyBusy = word == "busy";
        else if (word == "first")
            askedLaunches << Launch::First;
        else if (word == "warm")
            askedLaunches << Launch::Warm;
        else if (word == "search")
            askedLaunches << Launch::Search;
        else if (word.startsWith("q") && word.size() == 2)
            onlyAsked = word.mid(1).toInt();
        else if (word.toInt() > 0)
            askedSizes << word.toInt();
    }
    if (!askedSizes.isEmpty())
        sizes = askedSizes;
    if (sizes.isEmpty())
        sizes = {1000, 10000, 20000};
    if (!askedLaunches.isEmpty())
        launches = askedLaunches;
    const int coreCount = qEnvironmentVariableIsSet("TALVOREN_BENCH_CORES") ? qEnvironmentVariableIntValue("TALVOREN_BENCH_CORES") : 4;
    const QList<int> busyCores = cores(qMax(1, coreCount));

    QMap<int, Generated> libraries;
    for (int size : sizes) {
        const std::optional<Generated> made = library(size);
        if (!made) {
            std::printf("could not write the library of %d meetings\n", size);
            return 1;
        }
        libraries[size] = *made;
        std::printf("%d meetings, %d of them with «%s», transcripts of %.0f characters on average\n", size,
                    made->withWord, qPrintable(query), made->averageChars);
    }
    std::fflush(stdout);

    std::unique_ptr<AccessibilityBus> bus;
    if (bridge) {
        if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty()) {
            std::printf("no runs with the bridge on: %s\n", qPrintable(missing));
            return 1;
        }
        bus = std::make_unique<AccessibilityBus>();
        if (!bus->start()) {
            std::printf("no runs with the bridge on: the accessibility bus did not start\n");
            return 1;
        }
    }

    const QString self = QCoreApplication::applicationFilePath();
    QList<Run> runs;
    for (bool busy : {false, true}) {
        if (onlyBusy && *onlyBusy != busy)
            continue;
        for (int size : sizes) {
            // The first and the warm launch of a size and load share one cache folder, which starts
            // empty; the search launch reads the library anew, into an empty one of its own.
            TempHome cacheHome;
            const QString shared = cacheHome.file(QStringLiteral("cache"));
            const QString own = cacheHome.file(QStringLiteral("cache-search"));
            QDir().mkpath(shared);
            QDir().mkpath(own);
            // A warm launch asked for alone finds the cache a first launch leaves, on a quiet machine.
            const qsizetype first = launches.indexOf(Launch::First);
            const qsizetype warm = launches.indexOf(Launch::Warm);
            if (warm >= 0 && (first < 0 || first > warm)) {
                std::printf("%d meetings: a first launch fills the cache of the warm one\n", size);
                std::fflush(stdout);
                Run filling{size, false, false, Launch::First, {}};
                if (!runChild(self, Launch::First, libraries[size].root, shared, libraries[size].withWord, false, 0, {},
                              filling))
                    std::printf("  the run gave no figures\n");
            }
            // A search launch for each query, each reading the library anew.
            QList<std::pair<Launch, int>> each;
            for (Launch launch : launches) {
                if (launch != Launch::Search) {
                    each.append({launch, -1});
                    continue;
                }
                for (int i = 0; i < asked.size(); ++i)
                    if (onlyAsked < 0 || onlyAsked == i)
                        each.append({launch, i});
            }
            for (const auto &[launch, askedAt] : std::as_const(each)) {
                if (launch == Launch::Search) {
                    QDir(own).removeRecursively();
                    QDir().mkpath(own);
                }
                const QString &cache = launch == Launch::Search ? own : shared;
                std::printf("%d meetings, %s launch%s, bridge %s, %s machine:\n", size, launchName(launch),
                            askedAt >= 0 ? qPrintable(QStringLiteral(" typing «%1»").arg(asked.at(askedAt).text)) : "",
                            bridge ? "on" : "off", busy ? "busy" : "quiet");
                std::fflush(stdout);
                Run run{size, bridge, busy, launch, {}, askedAt};
                std::unique_ptr<QProcess> reader;
                if (bridge) {
                    // A screen reader's client listening to the program's events, as one runs beside it.
                    reader = AccessibilityBus::launch(QStringLiteral(BENCH_SOURCE_DIR "/screenreader.py"), {});
                    idle(1000);
                }
                {
                    std::optional<Busy> load;
                    if (busy) {
                        load.emplace(self, busyCores);
                        idle(300);
                    }
                    if (!runChild(self, launch, libraries[size].root, cache, libraries[size].withWord, bridge,
                                  reader ? reader->processId() : 0, busy ? busyCores : QList<int>{}, run))
                        std::printf("  the run gave no figures\n");
                }
                // What the launch left in the program's cache folder.
                run.figures[QStringLiteral("cache")] = folderMegabytes(cache);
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
    }

    const auto at = [](const Run &run, const char *key) {
        const auto found = run.figures.find(QString::fromLatin1(key));
        return found != run.figures.end() ? found->second : -1.0;
    };
    std::printf("\nlaunches (busy: %lld cores shared with a spinning process each); rows: ms from the window's first\n"
                "frame to the first rows; read: s until the library was read; core: processor seconds until idle;\n"
                "dirty: private dirty MB then; loading: the GUI thread's longest stall (and its own processor ms in\n"
                "it) until the library was read; end: its longest stall from then until idle; hits: ms from the last\n"
                "key of a search typed 1 s after the first rows to its first screen and its whole answer, and how long\n"
                "«Ничего не нашлось» stood meanwhile; cache: MB the index cache takes on disk after the launch\n",
                qint64(busyCores.size()));
    std::printf("%-8s %-5s %-6s %-6s %6s %6s %6s %6s %13s %6s %15s %7s %6s\n", "meetings", "load", "bridge", "launch", "rows",
                "read", "core", "dirty", "loading", "end", "hits", "nothing", "cache");
    for (const Run &run : runs) {
        const QString stall = QStringLiteral("%1 (%2)").arg(at(run, "load"), 0, 'f', 0).arg(at(run, "loadwork"), 0, 'f', 0);
        const QString hits = run.launch == Launch::Search
                                 ? QStringLiteral("%1 / %2").arg(at(run, "screen"), 0, 'f', 0).arg(at(run, "whole"), 0, 'f', 0)
                                 : QStringLiteral("-");
        const QString nothing = run.launch == Launch::Search ? QString::number(at(run, "nothing"), 'f', 0) : QStringLiteral("-");
        std::printf("%-8d %-5s %-6s %-6s %6.0f %6.1f %6.1f %6.0f %13s %6.0f %15s %7s %6.0f\n", run.size, run.busy ? "busy" : "quiet",
                    run.bridge ? "on" : "off", launchName(run.launch), at(run, "rows"), at(run, "read"), at(run, "core"),
                    at(run, "dirty"), qPrintable(stall), at(run, "end"), qPrintable(hits), qPrintable(nothing),
                    at(run, "cache"));
    }

    std::printf("\nsearches: ms from the last key to the first screen of rows as the answer has them and to the\n"
                "whole answer (the typing pause of %lld ms included), the GUI thread's longest stall (ms) meanwhile,\n"
                "and the hits; warm: typed into a library a warm launch has read; load: typed 1 s after the first\n"
                "rows of a first launch (goal after the pause: first screen < 300, answer < 1000, stall < 50)\n",
                qint64(MeetingSearch::pause.count()));
    std::printf("%-8s %-5s %-6s %-12s %-14s %7s %7s %7s %7s\n", "meetings", "load", "when", "query", "", "screen",
                "whole", "stall", "hits");
    for (const Run &run : runs) {
        if (run.launch == Launch::Warm) {
            for (int i = 0; i < asked.size(); ++i) {
                const QByteArray key = "q" + QByteArray::number(i);
                std::printf("%-8d %-5s %-6s %-12s %-14s %7.0f %7.0f %7.0f %7.0f\n", run.size, run.busy ? "busy" : "quiet",
                            "warm", asked.at(i).kind, qPrintable(QStringLiteral("«%1»").arg(asked.at(i).text)),
                            at(run, key + "screen"), at(run, key + "whole"), at(run, key + "stall"), at(run, key + "hits"));
            }
        } else if (run.launch == Launch::Search && run.asked >= 0) {
            std::printf("%-8d %-5s %-6s %-12s %-14s %7.0f %7.0f %7s %7.0f\n", run.size, run.busy ? "busy" : "quiet", "load",
                        asked.at(run.asked).kind, qPrintable(QStringLiteral("«%1»").arg(asked.at(run.asked).text)),
                        at(run, "screen"), at(run, "whole"), "-", at(run, "hits"));
        }
    }
    std::printf("\nafter the first launch: the search's answer (ms after the last key, once the library is read) and\n"
                "the GUI thread's longest stall (ms) while it is typed (its own processor ms beside it), while\n"
                "scrolling, selecting, adding, removing and importing; panel: ms from Ctrl+O to the file panel's\n"
                "first paint (goal: answer < 300, stalls < 50)\n");
    std::printf("%-8s %-5s %-6s %7s %13s %7s %7s %7s %7s %7s %7s\n", "meetings", "load", "bridge", "answer", "search",
                "scroll", "select", "add", "remove", "import", "panel");
    for (const Run &run : runs) {
        if (run.launch != Launch::First)
            continue;
        const QString search = QStringLiteral("%1 (%2)").arg(at(run, "search"), 0, 'f', 0).arg(at(run, "searchwork"), 0, 'f', 0);
        std::printf("%-8d %-5s %-6s %7.0f %13s %7.1f %7.1f %7.1f %7.1f %7.1f %7.0f\n", run.size,
                    run.busy ? "busy" : "quiet", run.bridge ? "on" : "off", at(run, "answer"), qPrintable(search),
                    at(run, "scroll"), at(run, "select"), at(run, "add"), at(run, "remove"), at(run, "import"),
                    at(run, "panel"));
    }
    return 0;
}
