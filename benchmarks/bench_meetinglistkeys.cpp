// The meeting list walked with ↓ and ↑ while a screen reader listens: the program with the
// accessibility bridge on (the accessibility bus running, the bridge forced on) on a library like
// a user's after a month (24 processed meetings of 20 to 60 minutes with their words, summaries,
// tasks, named speakers, notes on some and their sound), and a client that works through the
// program's events as Orca does (screenreader.py --speak: every event read as it comes, each a
// call into the program, and presented once no more wait). For every single press down the list
// and back up it prints how long after the key the client speaks the row it came to, how long
// after the key that row's page is shown, and how many events the client was told for the press;
// then the median and the longest of each. The walk runs on a quiet machine, then on a busy one,
// where a spinning process on each of the program's processors competes with it (run it under
// `taskset -c 2,3` for two cores). Goal: every row spoken within 100 ms of its key.
//   make bench BENCH=meetinglistkeys
//   bench_meetinglistkeys [quiet|busy] [steps]      one half, or the walk that many rows deep (8)
#include "accessibilitybus.h"
#include "app/talvorenapp.h"
#include "library/library.h"
#include "library/meeting.h"
#include "libraryfixture.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/sidebar.h"
#include "meetingfixture.h"
#include "programbench.h"
#include "services/defaults.h"
#include "testaudio.h"
#include "testenv.h"
#include "xdotool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <sched.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int meetingCount = 24;

const QStringList names{"Анна Петрова", "Борис Орлов", "Мария Смирнова", "Дмитрий Иванов", "Елена Кузнецова",
                        "Игорь Белов"};
const QStringList titles{"Планёрка", "Синхронизация с дизайном", "Разбор инцидента", "Ретро спринта",
                         "Созвон с клиентом по интеграции платёжного шлюза", "Демо", "1:1",
                         "Планирование квартала"};

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Three weeks of work: a meeting or two a working day, newest first, each processed with its
// words, summary, tasks and sound.
bool writeLibrary(const QString &root, const QString &sound)
{
    QRandomGenerator random(81);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < meetingCount; ++i) {
        MeetingSpec spec;
        spec.folder = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        spec.date = now.addSecs(-qint64(i) * 19 * 3600 - 3600);
        spec.title = titles.at(random.bounded(titles.size()));
        spec.app = QStringLiteral("Zoom");
        const int speakers = 2 + random.bounded(3);
        for (int s = 0; s < speakers; ++s) {
            const QString label = QStringLiteral("SPEAKER_%1").arg(s, 2, 10, QLatin1Char('0'));
            spec.speakers.append({label, 600});
            spec.names.insert(label, names.at((i + s) % names.size()));
        }
        spec.shortPoints = {QStringLiteral("Релиз переносим на четверг"),
                            QStringLiteral("SPEAKER_00 проверит миграцию базы до среды"),
                            QStringLiteral("Дизайн экрана оплаты согласован")};
        spec.tasks = {QStringLiteral("Собрать сборку к среде"), QStringLiteral("Разослать протокол"),
                      QStringLiteral("Обновить документацию по API")};
        if (i % 3 == 0)
            spec.notes = QStringLiteral("Проверить сроки по договору\nСпросить про доступы к стенду");
        if (!LibraryFixture::write(root, spec))
            return false;
        // 20 to 60 minutes of talk, a word every 0.36 s, in turns of about 25 words.
        const QString folder = root + QLatin1Char('/') + spec.folder;
        const int turns = 130 + random.bounded(270);
        if (!MeetingFixture::write(folder, MeetingFixture::generated(turns, 25, speakers, 7 + i))
            || !QFile::copy(sound, folder + QStringLiteral("/audio.m4a")))
            return false;
    }
    return true;
}

QList<int> ownCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> out;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return out;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            out << c;
    return out;
}

// Other work keeping the program's processors busy: one spinning process pinned to each, for as
// long as it lives.
class Busy {
public:
    explicit Busy(const QString &self)
    {
        for (int c : ownCores()) {
            auto spinner = std::make_unique<QProcess>();
            spinner->setChildProcessModifier([c] {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(c, &set);
                sched_setaffinity(0, sizeof set, &set);
            });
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
    qsizetype count() const { return qsizetype(m_spinners.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_spinners;
};

// What the client said and counted, read as it prints it.
class Client {
public:
    explicit Client(std::unique_ptr<QProcess> process) : m_process(std::move(process)) {}
    ~Client()
    {
        m_process->terminate();
        m_process->waitForFinished(10000);
    }

    // Takes in what the client printed; when it spoke a list item named `name`, the moment.
    void read()
    {
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            const QList<QByteArray> said = line.split('\t');
            if (said.size() == 3 && said.at(0) == "said list item")
                m_said.append({QString::fromUtf8(said.at(1)), said.at(2).toDouble()});
            else if (line.startsWith("heard after the phases:"))
                m_counted = total(line);
        }
    }
    std::optional<double> spoken(const QString &name) const
    {
        for (const auto &[said, at] : m_said)
            if (said == name)
                return at;
        return std::nullopt;
    }
    void forget() { m_said.clear(); }

    // Every event the client was told so far, once it has counted them.
    std::optional<long> counted()
    {
        m_counted.reset();
        ::kill(pid_t(m_process->processId()), SIGUSR2);
        QElapsedTimer limit;
        limit.start();
        while (!m_counted && limit.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            read();
        }
        return m_counted;
    }

private:
    static long total(const QByteArray &line)
    {
        long sum = 0;
        for (const QByteArray &word : line.mid(line.indexOf(':') + 1).trimmed().split(' '))
            if (const qsizetype at = word.indexOf('='); at > 0)
                sum += word.mid(at + 1).toLong();
        return sum;
    }

    std::unique_ptr<QProcess> m_process;
    QList<std::pair<QString, double>> m_said;
    std::optional<long> m_counted;
};

QString spokenRow(MeetingList *list, const QString &folder)
{
    for (int i = 0; i < list->items().size(); ++i)
        if (!list->items().at(i).isHeader() && list->items().at(i).meeting->folder() == folder)
            return list->spoken(i);
    return {};
}

struct Walk {
    QList<double> spoken;
    QList<double> shown;
    QList<double> events;
    int missed = 0;
};

// Down `steps` rows one press at a time and back up, each press once what the one before told is
// over.
Walk walk(TalvorenApp &app, Client &client, int steps)
{
    MainWindow &window = app.mainWindow();
    MeetingList *list = window.sidebar()->list();
    Library &library = app.library();
    Walk out;
    QList<int> moves;
    for (int i = 0; i < steps; ++i)
        moves << 1;
    for (int i = 0; i < steps; ++i)
        moves << -1;
    for (const int step : moves) {
        const qsizetype at = library.meetings().indexOf(library.meeting(library.selection().value_or(QString())));
        const QString to = library.meetings().at(at + step)->folder();
        const QString name = spokenRow(list, to);
        if (!list->hasFocus())
            std::printf("  (the list lost the keyboard)\n");
        const std::optional<long> before = client.counted();
        client.forget();
        const double pressed = monotonicSeconds();
        QTest::keyClick(list, step > 0 ? Qt::Key_Down : Qt::Key_Up);
        std::optional<double> spoken;
        std::optional<double> shown;
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 10000 && !(spoken && shown)) {
            client.read();
            if (!spoken)
                spoken = client.spoken(name);
            if (!shown && window.detailFolder() == to && window.detailPage() && window.detailPage()->isVisible())
                shown = monotonicSeconds();
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        // Whatever the page still tells is over before the next key.
        idle(1500);
        const std::optional<long> after = client.counted();
        const double shownMs = shown ? (*shown - pressed) * 1000 : -1;
        const long told = before && after ? *after - *before : -1;
        if (shown)
            out.shown << shownMs;
        if (told >= 0)
            out.events << double(told);
        if (spoken) {
            const double ms = (*spoken - pressed) * 1000;
            out.spoken << ms;
            std::printf("  %s: %.0f, %.0f, %ld\n", step > 0 ? "↓" : "↑", ms, shownMs, told);
        } else {
            ++out.missed;
            std::printf("  %s: not spoken within 10 s, page %.0f, %ld\n", step > 0 ? "↓" : "↑", shownMs, told);
        }
        std::fflush(stdout);
    }
    return out;
}

double longest(const QList<double> &values)
{
    return values.isEmpty() ? -1 : *std::max_element(values.cbegin(), values.cend());
}

void report(const char *label, const Walk &walk)
{
    std::printf("%s: row spoken after the key: median %.0f ms, longest %.0f ms (goal: under 100 ms); not spoken: %d\n",
                label, ProgramBench::median(walk.spoken), longest(walk.spoken), walk.missed);
    std::printf("%s: page shown after the key: median %.0f ms, longest %.0f ms\n", label,
                ProgramBench::median(walk.shown), longest(walk.shown));
    std::printf("%s: events per press: median %.0f, most %.0f\n", label, ProgramBench::median(walk.events),
                longest(walk.events));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && QByteArray(argv[1]) == "--spin") {
        volatile unsigned long long n = 0;
        for (;;)
            n = n + 1;
    }
    bool quiet = true;
    bool busy = true;
    int steps = 8;
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "quiet" || word == "busy") {
            quiet = word == "quiet";
            busy = word == "busy";
        } else if (word.toInt() > 0) {
            steps = std::min(word.toInt(), meetingCount - 1);
        }
    }
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    TempHome home;
    const QString root = home.file(QStringLiteral("Library"));
    qputenv("TALVOREN_LIBRARY", root.toUtf8());
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty()) {
        std::printf("no screen reader's client on this machine: %s\n", qPrintable(missing));
        return 0;
    }
    const QString sound = home.file(QStringLiteral("sound.m4a"));
    if (!QDir().mkpath(root) || !TestAudio::make(sound, QStringLiteral("sine=frequency=220:sample_rate=16000"), 60)
        || !writeLibrary(root, sound)) {
        std::printf("could not write the library\n");
        return 1;
    }
    AccessibilityBus bus;
    if (!bus.start()) {
        std::printf("the accessibility bus did not start\n");
        return 0;
    }
    Defaults::standard().setBoolean(QStringLiteral("onboarded"), true);

    TalvorenApp app;
    app.launch({QStringLiteral("talvoren")});
    MainWindow &window = app.mainWindow();
    window.show();
    for (int i = 0; i < 400 && !app.library().isLoaded(); ++i)
        idle(25);
    idle(1000);
    MeetingList *list = window.sidebar()->list();
    app.library().setSelection(app.library().meetings().first()->folder());
    window.activateWindow();
    XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.winId())});
    for (int i = 0; i < 200 && !list->hasFocus(); ++i) {
        list->setFocus(Qt::TabFocusReason);
        idle(25);
    }
    if (!list->hasFocus()) {
        std::printf("the list did not take the keyboard\n");
        return 1;
    }
    idle(1000);

    std::unique_ptr<QProcess> process =
        AccessibilityBus::launch(QStringLiteral(BENCH_SOURCE_DIR "/screenreader.py"), {QStringLiteral("--speak")});
    if (!process || !process->waitForReadyRead(30000) || process->readLine().trimmed() != "listening") {
        std::printf("the client did not start\n");
        return 1;
    }
    Client client(std::move(process));
    // What the client reads of the window as it comes is over before the keys.
    idle(2000);
    client.read();

    std::printf("%d meetings on %lld processors; each press: row spoken after the key (ms), its page shown after "
                "the key (ms), events told\n",
                meetingCount, qint64(ownCores().size()));
    if (quiet) {
        std::printf("quiet:\n");
        report("quiet", walk(app, client, steps));
    }
    if (busy) {
        const Busy load(QCoreApplication::applicationFilePath());
        std::printf("busy (%lld spinning processes beside it):\n", qint64(load.count()));
        report("busy", walk(app, client, steps));
    }
    window.hide();
    return 0;
}
