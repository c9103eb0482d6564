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
//
// Then Tab from the search field into lists of 10,000 and of 20,000 meetings (each a meeting every
// six hours, under its day's heading), each in a run of its own: first with the client, which
// coming into the list from outside asks how many items it has as Orca 43 does (a list walked
// child by child, a table by its count of rows); then, where Debian's orca is installed, with
// Orca 43 itself (orcaspeech.py: what it says, timed; the accessibility bus telling every program
// that a screen reader runs, as the desktop does), keys played on the X server: Tab, then Down
// three times, each once the one before was said. For each key it prints how long after it the
// row was said, and anything said of a row already left.
// Goal: the row said within a second of Tab, as soon at 20,000 meetings as at 10,000.
//   make bench BENCH=meetinglistkeys
//   bench_meetinglistkeys [month|years|tab COUNT] [quiet|busy] [steps]   a part, or the walk that many rows deep (8)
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
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QLineEdit>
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
// The lists Tab comes into.
constexpr int tabCounts[] = {10000, 20000};
constexpr int tabDowns = 3;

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
    client.forget();
    if (!selectInList(app, folder)) {
        std::printf("the list did not take the keyboard\n");
        return false;
    }
    // Coming into the list the client asks how many items it has, as Orca does: the walk starts
    // once that is over.
    const QString name = spokenRow(app.mainWindow().sidebar()->list(), folder);
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 60000 && !client.spoken(name)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        client.read();
    }
    if (!client.spoken(name))
        std::printf("  (the row the list came to was not said within 60 s)\n");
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

// `count` meetings, one every six hours back from now, each processed, of one speaker and no
// words: what Tab into the list meets is the list's length.
bool writeListLibrary(const QString &root, int count)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        MeetingSpec spec;
        spec.folder = QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0'));
        spec.date = now.addSecs(-qint64(i) * 6 * 3600 - 600);
        spec.title = QStringLiteral("Встреча номер %1").arg(i);
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 60}};
        if (!LibraryFixture::write(root, spec))
            return false;
    }
    return true;
}

// That a screen reader runs, as the desktop tells every program when it starts one.
bool tellScreenReaderRuns()
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
        << QVariant::fromValue(QDBusVariant(true));
    return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

// Plays `key` on the X server, as the keyboard does, while the program goes on.
void press(const QString &key)
{
    auto *tool = new QProcess;
    QObject::connect(tool, &QProcess::finished, tool, &QObject::deleteLater);
    tool->start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

// What a reader said, as it prints it: the client's rows ("said list item<tab>NAME<tab>SECONDS")
// or Orca's words ("said SECONDS<tab>TEXT").
class Speech {
public:
    Speech(std::unique_ptr<QProcess> process, bool orca) : m_process(std::move(process)), m_orca(orca) {}
    ~Speech()
    {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    void read()
    {
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            const QList<QByteArray> parts = line.split('\t');
            if (m_orca && line.startsWith("said ") && parts.size() >= 2)
                m_said.append({QString::fromUtf8(line.mid(line.indexOf('\t') + 1)), parts.at(0).mid(5).toDouble()});
            else if (!m_orca && parts.size() == 3 && parts.at(0) == "said list item")
                m_said.append({QString::fromUtf8(parts.at(1)), parts.at(2).toDouble()});
        }
    }
    // The first thing said since `since` that holds `text`.
    std::optional<double> said(const QString &text, double since) const
    {
        for (const auto &[words, at] : m_said)
            if (at >= since && words.contains(text))
                return at;
        return std::nullopt;
    }
    QStringList since(double moment) const
    {
        QStringList out;
        for (const auto &[words, at] : m_said)
            if (at >= moment)
                out << words;
        return out;
    }
    bool anything() const { return !m_said.isEmpty(); }
    bool running() const { return m_process->state() == QProcess::Running; }

private:
    std::unique_ptr<QProcess> m_process;
    bool m_orca;
    QList<std::pair<QString, double>> m_said;
};

// Waits `ms` while taking in what the reader says.
void listen(Speech &speech, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        speech.read();
    }
}

// From the search field, Tab into the list and Down `tabDowns` times, each once the row before
// was said; prints how long after each key its row was said and what was said of a row left.
bool tabIntoList(TalvorenApp &app, Speech &speech, const char *reader)
{
    MainWindow &window = app.mainWindow();
    MeetingList *list = window.sidebar()->list();
    Library &library = app.library();
    QLineEdit *field = window.sidebar()->searchField();
    window.activateWindow();
    XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.winId())});
    for (int i = 0; i < 200 && !field->hasFocus(); ++i) {
        field->setFocus(Qt::TabFocusReason);
        idle(25);
    }
    if (!field->hasFocus()) {
        std::printf("the search field did not take the keyboard\n");
        return false;
    }
    listen(speech, 3000);
    QList<double> downs;
    QString left;
    for (int step = 0; step <= tabDowns; ++step) {
        const qsizetype at =
            step == 0 ? library.meetings().indexOf(library.meeting(library.selection().value_or(QString())))
                      : library.meetings().indexOf(library.meeting(library.selection().value_or(QString()))) + 1;
        if (at < 0 || at >= library.meetings().size()) {
            std::printf("no row to come to\n");
            return false;
        }
        const QString to = spokenRow(list, library.meetings().at(at)->folder());
        const double pressed = monotonicSeconds();
        press(step == 0 ? QStringLiteral("Tab") : QStringLiteral("Down"));
        std::optional<double> said;
        QElapsedTimer limit;
        limit.start();
        while (!said && limit.elapsed() < 60000 && speech.running()) {
            QApplication::processEvents(QEventLoop::AllEvents, 2);
            speech.read();
            said = speech.said(to, pressed);
        }
        // What follows the row, before the next key.
        listen(speech, 1500);
        const QStringList heard = speech.since(pressed);
        int stale = 0;
        for (const QString &words : heard)
            if (!left.isEmpty() && words.contains(left))
                ++stale;
        const char *key = step == 0 ? "Tab" : "↓";
        if (said)
            std::printf("  %s, %s: row said after %.0f ms; said of the row left: %d\n", reader, key,
                        (*said - pressed) * 1000, stale);
        else
            std::printf("  %s, %s: row not said within 60 s; said of the row left: %d\n", reader, key, stale);
        std::printf("    said: %s\n", qPrintable(heard.join(QStringLiteral(" | ")).left(600)));
        std::fflush(stdout);
        if (step > 0 && said)
            downs << (*said - pressed) * 1000;
        if (!said)
            return true;
        left = to;
    }
    std::printf("%s: Down after Tab, row said after the key: median %.0f ms, longest %.0f ms\n", reader,
                ProgramBench::median(downs), longest(downs));

    // Down 300 ms after Tab, as a person goes on before the list is read: the row it comes to
    // is said, and the row it left is not said after it.
    library.setSelection(library.meetings().first()->folder());
    for (int i = 0; i < 200 && !field->hasFocus(); ++i) {
        field->setFocus(Qt::TabFocusReason);
        idle(25);
    }
    listen(speech, 3000);
    const QString first = spokenRow(list, library.meetings().at(0)->folder());
    const QString second = spokenRow(list, library.meetings().at(1)->folder());
    const double tabbed = monotonicSeconds();
    press(QStringLiteral("Tab"));
    listen(speech, 300);
    const double pressed = monotonicSeconds();
    press(QStringLiteral("Down"));
    std::optional<double> said;
    QElapsedTimer limit;
    limit.start();
    while (!said && limit.elapsed() < 60000 && speech.running()) {
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        speech.read();
        said = speech.said(second, pressed);
    }
    listen(speech, 3000);
    // Stale: the row left said after the row come to, or read as not selected (in Orca's words,
    // Russian or English) once the Down has gone.
    int stale = 0;
    if (said)
        for (const QString &words : speech.since(*said + 0.000001))
            if (words.contains(first))
                ++stale;
    for (const QString &words : speech.since(pressed)) {
        const QString bare = words.trimmed().remove(QLatin1Char('.'));
        if (bare == QStringLiteral("не выбрано") || bare == QStringLiteral("not selected"))
            ++stale;
    }
    if (said)
        std::printf("  %s, Tab and Down 300 ms later: row said %.0f ms after the Down; stale words of the row left: %d\n",
                    reader, (*said - pressed) * 1000, stale);
    else
        std::printf("  %s, Tab and Down 300 ms later: row not said within 60 s\n", reader);
    std::printf("    said: %s\n", qPrintable(speech.since(tabbed).join(QStringLiteral(" | ")).left(600)));
    std::fflush(stdout);
    return true;
}

// The Tab into a list of `count` meetings with the client, then with Orca where it is installed.
int tabPart(TempHome &home, int count)
{
    const QString root = home.file(QStringLiteral("Library"));
    if (!QDir().mkpath(root) || !writeListLibrary(root, count)) {
        std::printf("could not write the library\n");
        return 1;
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
    for (int i = 0; i < 24000 && !library.isLoaded(); ++i)
        idle(25);
    idle(2000);
    if (library.meetings().size() != count) {
        std::printf("the library holds %lld meetings\n", qint64(library.meetings().size()));
        return 1;
    }
    const QString top = library.meetings().first()->folder();
    std::printf("%d meetings, %d items in the list\n", count, int(window.sidebar()->list()->items().size()));
    {
        std::unique_ptr<QProcess> process =
            AccessibilityBus::launch(QStringLiteral(BENCH_SOURCE_DIR "/screenreader.py"), {QStringLiteral("--speak")});
        if (!process || !process->waitForReadyRead(30000) || process->readLine().trimmed() != "listening") {
            std::printf("the client did not start\n");
            return 1;
        }
        Speech client(std::move(process), false);
        library.setSelection(top);
        if (!tabIntoList(app, client, "the client"))
            return 1;
    }
    if (!QFile::exists(QStringLiteral("/usr/bin/orca"))) {
        std::printf("Orca is not installed (Debian's orca): the Tab with Orca is left out\n");
        return 0;
    }
    // Orca starts with the keyboard in the search field and the first meeting selected, as after
    // the window opened.
    library.setSelection(top);
    QLineEdit *field = window.sidebar()->searchField();
    for (int i = 0; i < 200 && !field->hasFocus(); ++i) {
        field->setFocus(Qt::TabFocusReason);
        idle(25);
    }
    idle(3000);
    if (!tellScreenReaderRuns())
        std::printf("(the accessibility bus did not take ScreenReaderEnabled)\n");
    std::unique_ptr<QProcess> process = AccessibilityBus::launch(
        QStringLiteral(BENCH_SOURCE_DIR "/orcaspeech.py"), {home.file(QStringLiteral("orca")), QStringLiteral("--replace")});
    if (!process) {
        std::printf("Orca did not start\n");
        return 1;
    }
    Speech orca(std::move(process), true);
    QElapsedTimer limit;
    limit.start();
    while (!orca.anything() && orca.running() && limit.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        orca.read();
    }
    if (!orca.anything()) {
        std::printf("Orca said nothing as it started\n");
        return 1;
    }
    listen(orca, 3000);
    if (!tabIntoList(app, orca, "Orca 43"))
        return 1;
    window.hide();
    return 0;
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
    int tabCount = 0;
    bool quiet = true;
    bool busy = true;
    int steps = 8;
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "month" || word == "years" || word == "tab") {
            part = word;
        } else if (part == "tab" && word.toInt() > 0 && tabCount == 0) {
            tabCount = word.toInt();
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
        for (const int count : tabCounts) {
            std::printf("== Tab into %d meetings\n", count);
            std::fflush(stdout);
            status |= QProcess::execute(core.applicationFilePath(), {QStringLiteral("tab"), QString::number(count)});
        }
        return status;
    }
    const bool years = part == "years";
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    if (part == "tab") {
        TempHome home;
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty()) {
            std::printf("no screen reader's client on this machine: %s\n", qPrintable(missing));
            return 0;
        }
        return tabPart(home, tabCount > 0 ? tabCount : tabCounts[0]);
    }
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
