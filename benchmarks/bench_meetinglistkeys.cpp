// The meeting list walked with ↓ and ↑ while a screen reader listens: the program with the
// accessibility bridge on (the accessibility bus running, the bridge forced on) and a client that
// works through the program's events as Orca does (screenreader.py --speak: every event read as it
// comes, each a call into the program, for a row also what Orca asks of its list: the list's
// focused item and the row's place; presented once no more wait). For every single press down the
// list and back up it prints how long after the key the client is told of the row it came to (the
// program's event), how long after the key it speaks the row, how long after the key that row's
// page is shown, and how many events the client was told for the press; then the median and the
// longest of each.
//
// Two libraries, each in a run of its own. A month of work (24 processed meetings of 20 to 60
// minutes with their words, summaries, tasks, named speakers, notes on some and their sound),
// walked on a quiet machine, then on a busy one, where a spinning process on each of the program's
// processors competes with it (run it under `taskset -c 2,3` for two cores). And years of work
// (10,000 meetings, tests/support/yearslibrary.h), walked at its top and around row 5,000, on a
// quiet machine and on a busy one; then, on the quiet machine, around row 5,000 again with a
// client that finds the list's focused item as Orca does in a list that does not offer its
// selection (by walking the list's children from the first): what each key cost there before the
// list answered for its selection.
// Goal: every row spoken within 100 ms of its key, as soon around row 5,000 as at the top.
//   make bench BENCH=meetinglistkeys
//   bench_meetinglistkeys [month|years] [quiet|busy] [steps]      a part, or the walk that many rows deep (8)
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
#include "yearslibrary.h"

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
// The years, and the row the walk there starts from.
constexpr int yearsCount = 10000;
constexpr int deepRow = 5000;
// The walk of a client that walks the list for its focused item: each key costs seconds there.
constexpr int walkingSteps = 2;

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

// What the client heard, said and counted, read as it prints it.
class Client {
public:
    explicit Client(std::unique_ptr<QProcess> process) : m_process(std::move(process)) {}
    ~Client()
    {
        m_process->terminate();
        m_process->waitForFinished(10000);
    }

    // The client started (with --walk: one that walks the list for its focused item), once it
    // listens and what it reads of the window as it comes is over; none when it did not start.
    static std::unique_ptr<Client> start(bool walking)
    {
        QStringList arguments{QStringLiteral("--speak")};
        if (walking)
            arguments << QStringLiteral("--walk");
        std::unique_ptr<QProcess> process =
            AccessibilityBus::launch(QStringLiteral(BENCH_SOURCE_DIR "/screenreader.py"), arguments);
        if (!process || !process->waitForReadyRead(30000) || process->readLine().trimmed() != "listening")
            return nullptr;
        auto client = std::make_unique<Client>(std::move(process));
        idle(2000);
        client->read();
        return client;
    }

    // Takes in what the client printed: the moments it was told of a list item and spoke it.
    void read()
    {
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            const QList<QByteArray> said = line.split('\t');
            if (said.size() == 3 && said.at(0) == "said list item")
                m_said.append({QString::fromUtf8(said.at(1)), said.at(2).toDouble()});
            else if (said.size() == 3 && said.at(0) == "came list item")
                m_came.append({QString::fromUtf8(said.at(1)), said.at(2).toDouble()});
            else if (line.startsWith("heard after the phases:"))
                m_counted = total(line);
        }
    }
    std::optional<double> spoken(const QString &name) const { return find(m_said, name); }
    std::optional<double> told(const QString &name) const { return find(m_came, name); }
    void forget()
    {
        m_said.clear();
        m_came.clear();
    }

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
    static std::optional<double> find(const QList<std::pair<QString, double>> &moments, const QString &name)
    {
        for (const auto &[said, at] : moments)
            if (said == name)
                return at;
        return std::nullopt;
    }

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
    QList<std::pair<QString, double>> m_came;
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
    QList<double> told;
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
        std::optional<double> told;
        std::optional<double> spoken;
        std::optional<double> shown;
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 60000 && !(spoken && shown)) {
            client.read();
            if (!told)
                told = client.told(name);
            if (!spoken)
                spoken = client.spoken(name);
            if (!shown && window.detailFolder() == to && window.detailPage() && window.detailPage()->isVisible())
                shown = monotonicSeconds();
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        // Whatever the page still tells is over before the next key.
        idle(1500);
        const std::optional<long> after = client.counted();
        const double toldMs = told ? (*told - pressed) * 1000 : -1;
        const double shownMs = shown ? (*shown - pressed) * 1000 : -1;
        const long events = before && after ? *after - *before : -1;
        if (told)
            out.told << toldMs;
        if (shown)
            out.shown << shownMs;
        if (events >= 0)
            out.events << double(events);
        if (spoken) {
            const double ms = (*spoken - pressed) * 1000;
            out.spoken << ms;
            std::printf("  %s: %.0f, %.0f, %.0f, %ld\n", step > 0 ? "↓" : "↑", toldMs, ms, shownMs, events);
        } else {
            ++out.missed;
            std::printf("  %s: told %.0f, not spoken within 60 s, page %.0f, %ld\n", step > 0 ? "↓" : "↑", toldMs,
                        shownMs, events);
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
    std::printf("%s: the program's event after the key: median %.0f ms, longest %.0f ms\n", label,
                ProgramBench::median(walk.told), longest(walk.told));
    std::printf("%s: row spoken after the key: median %.0f ms, longest %.0f ms (goal: under 100 ms); not spoken: %d\n",
                label, ProgramBench::median(walk.spoken), longest(walk.spoken), walk.missed);
    std::printf("%s: page shown after the key: median %.0f ms, longest %.0f ms\n", label,
                ProgramBench::median(walk.shown), longest(walk.shown));
    std::printf("%s: events per press: median %.0f, most %.0f\n", label, ProgramBench::median(walk.events),
                longest(walk.events));
}

// Gives the list the keyboard with `folder`'s row selected, and lets its page come.
bool selectInList(TalvorenApp &app, const QString &folder)
{
    MainWindow &window = app.mainWindow();
    MeetingList *list = window.sidebar()->list();
    app.library().setSelection(folder);
    window.activateWindow();
    XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.winId())});
    for (int i = 0; i < 200 && !list->hasFocus(); ++i) {
        list->setFocus(Qt::TabFocusReason);
        idle(25);
    }
    idle(1500);
    return list->hasFocus();
}

// The walk from `folder` on a quiet machine and on a busy one, as asked.
bool walks(TalvorenApp &app, Client &client, const QString &folder, const char *place, int steps, bool quiet,
           bool busy)
{
    if (!selectInList(app, folder)) {
        std::printf("the list did not take the keyboard\n");
        return false;
    }
    const QByteArray label = QByteArray(place) + ", ";
    if (quiet) {
        std::printf("%s, quiet:\n", place);
        report((label + "quiet").constData(), walk(app, client, steps));
    }
    if (busy) {
        const Busy load(QCoreApplication::applicationFilePath());
        std::printf("%s, busy (%lld spinning processes beside it):\n", place, qint64(load.count()));
        report((label + "busy").constData(), walk(app, client, steps));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && QByteArray(argv[1]) == "--spin") {
        volatile unsigned long long n = 0;
        for (;;)
            n = n + 1;
    }
    QByteArray part;
    bool quiet = true;
    bool busy = true;
    int steps = 8;
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "month" || word == "years") {
            part = word;
        } else if (word == "quiet" || word == "busy") {
            quiet = word == "quiet";
            busy = word == "busy";
        } else if (word.toInt() > 0) {
            steps = std::min(word.toInt(), meetingCount - 1);
        }
    }
    // Each library in a run of its own: one program, one library.
    if (part.isEmpty()) {
        QCoreApplication core(argc, argv);
        const QStringList rest = core.arguments().mid(1);
        int status = 0;
        for (const QString &one : {QStringLiteral("month"), QStringLiteral("years")}) {
            std::printf("== %s\n", qPrintable(one));
            std::fflush(stdout);
            status |= QProcess::execute(core.applicationFilePath(), QStringList{one} + rest);
        }
        return status;
    }
    const bool years = part == "years";
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    TempHome home;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty()) {
        std::printf("no screen reader's client on this machine: %s\n", qPrintable(missing));
        return 0;
    }
    QString root = home.file(QStringLiteral("Library"));
    if (years) {
        const std::optional<YearsLibrary::Generated> made = YearsLibrary::library(yearsCount);
        if (!made) {
            std::printf("could not write the library\n");
            return 1;
        }
        root = made->root;
        // The index the program keeps of the years is kept between runs, as the years are.
        qputenv("XDG_CACHE_HOME", QDir(YearsLibrary::cacheFolder()).filePath(QStringLiteral("meetinglistkeys-cache")).toUtf8());
    } else {
        const QString sound = home.file(QStringLiteral("sound.m4a"));
        if (!QDir().mkpath(root)
            || !TestAudio::make(sound, QStringLiteral("sine=frequency=220:sample_rate=16000"), 60)
            || !writeLibrary(root, sound)) {
            std::printf("could not write the library\n");
            return 1;
        }
    }
    qputenv("TALVOREN_LIBRARY", root.toUtf8());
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
    Library &library = app.library();
    // The years are read, their durations and speakers too, before the keys.
    for (int i = 0; i < 24000 && !(library.isLoaded() && (!years || library.isIndexed())); ++i)
        idle(25);
    idle(years ? 3000 : 1000);
    const qsizetype count = library.meetings().size();
    if (count < (years ? deepRow + steps : steps + 1)) {
        std::printf("the library holds %lld meetings\n", qint64(count));
        return 1;
    }

    std::unique_ptr<Client> client = Client::start(false);
    if (!client) {
        std::printf("the client did not start\n");
        return 1;
    }
    std::printf("%lld meetings on %lld processors; each press: the program's event after the key (ms), row spoken "
                "after the key (ms), its page shown after the key (ms), events told\n",
                qint64(count), qint64(ownCores().size()));
    const QString top = library.meetings().first()->folder();
    if (!years) {
        if (!walks(app, *client, top, "a month", steps, quiet, busy))
            return 1;
        window.hide();
        return 0;
    }
    const QString deep = library.meetings().at(deepRow - 1)->folder();
    if (!walks(app, *client, top, "the top", steps, quiet, busy)
        || !walks(app, *client, deep, "row 5,000", steps, quiet, busy))
        return 1;
    // The same keys with a client that walks the list for its focused item, as Orca did before
    // the list answered for its selection.
    client.reset();
    client = Client::start(true);
    if (!client) {
        std::printf("the client did not start\n");
        return 1;
    }
    if (!walks(app, *client, deep, "row 5,000, the list walked for its focused item", std::min(steps, walkingSteps),
               true, false))
        return 1;
    window.hide();
    return 0;
}
