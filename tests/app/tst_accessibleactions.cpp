// Every control that holds a state or acts, worked as a screen reader works it: over the real
// accessibility bus (fixtures/controlreader.py with pyatspi) against the program running in this
// process, on the main window's meeting page, the settings tabs, the onboarding steps, the tray's
// panel (found among the program's windows) and the clip sheet. Each row names a control as the
// reader meets it: it is read with its role and its checked state, its action is done as Orca does
// it, and then the program holds what a click would have made it hold: the control shows it, the
// reader reads it, and the file it writes (meta.json, the settings file, the autostart entry) says
// so. Keys typed on the X server do the same, and what they choose is told as Orca hears it; words
// of the transcript chosen with the keys make a clip, as a drag's do. Controls are read with what
// names them (a pop-up picker's label, what a button acts on), the focused button is what Return
// and Alt+Down press, and what changes with no control to tell it is said as a notice.
#include "app/talvorenapp.h"
#include "clips/clipframe.h"
#include "clips/cliproute.h"
#include "clips/views/clipsheet.h"
#include "clips/views/clipword.h"
#include "engine/enginesettings.h"
#include "fakesoundoutput.h"
#include "library/formats.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/turns.h"
#include "libraryfixture.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/recordbutton.h"
#include "mainwindow/sheet.h"
#include "mainwindow/sidebar.h"
#include "meeting/meetingdetail.h"
#include "meetingfixture.h"
#include "menubar/menubar.h"
#include "menubar/menupanel.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/onboardingwindow.h"
#include "onboarding/stepscreen.h"
#include "player/player.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/windowhandoff.h"
#include "settings/exportrows.h"
#include "settings/glossaryadding.h"
#include "settings/glossaryfields.h"
#include "settings/glossaryrow.h"
#include "settings/glossarysettings.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "settings/settingssidebar.h"
#include "settings/themepicker.h"
#include "transcript/findbar.h"
#include "transcript/playerbar.h"
#include "transcript/transcriptfind.h"
#include "transcript/transcriptview.h"
#include "accessibilitybus.h"
#include "testaudio.h"
#include "testenv.h"
#include "testmain.h"
#include "typedtext.h"
#include "ui/buttonstyles.h"
#include "ui/segmentedpicker.h"
#include "ui/toggleswitch.h"
#include "xdotool.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

// Named, not anonymous: the folder's tests are compiled together, and these names are common.
namespace ActionsTest {

const QString controlReader = QStringLiteral(TEST_SOURCE_DIR "/fixtures/controlreader.py");
const QString task = QStringLiteral("Собрать сборку к среде");
const QString otherTask = QStringLiteral("Разослать протокол");

enum class Place { Meeting, Settings, Onboarding, Panel, Clip };

// The first word of the clip the rows open: the first turn's first word.
const QString clipWord = QStringLiteral("Доброе");

// One control: where it stands, how the reader meets it, what its action is, and what holds
// once the action is done.
struct Control {
    const char *tag;
    Place place;
    int where = 0; // the settings tab or the onboarding step
    QString role;
    QString name;
    QString within; // a picker's option: the picker's name
    QString action;
    QString nameAfter;
    bool checkedAfter = true;
    // What else shows the change, beside the control's own state; none when nothing does.
    std::function<bool(TalvorenApp &)> shown;
    // The file the change went to.
    std::function<bool()> written;
};

// The line "key=value" of the settings file as the disk holds it, not as this process remembers
// it.
std::optional<QString> stored(const QString &key)
{
    QFile file(Paths::settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
    return std::nullopt;
}

std::function<bool()> storedAs(const QString &key, const QString &value)
{
    return [key, value] { return stored(key) == value; };
}

QString metaOf(const QString &root)
{
    QFile file(root + QStringLiteral("/planning/meta.json"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

MeetingDetail *detailOf(TalvorenApp &app)
{
    return qobject_cast<MeetingDetail *>(app.mainWindow().detailPage());
}

std::function<bool(TalvorenApp &)> panelIs(MeetingDetail::Panel panel)
{
    return [panel](TalvorenApp &app) { return detailOf(app) && detailOf(app)->panel() == panel; };
}

ClipSheet *clipOf(TalvorenApp &app)
{
    return qobject_cast<ClipSheet *>(app.mainWindow().clipSheet()->content());
}

QList<Control> controls(const QString &root)
{
    using Tab = SettingsTab;
    using Step = OnboardingModel::Step;
    const auto tab = [](Tab t) { return int(t); };
    const auto step = [](Step s) { return OnboardingModel::raw(s); };
    return {
        {"task", Place::Meeting, 0, QStringLiteral("check box"), task + QStringLiteral(" — не сделано"), {},
         QStringLiteral("Toggle"), task + QStringLiteral(" — сделано"), true,
         [](TalvorenApp &app) {
             return std::ranges::any_of(app.mainWindow().findChildren<QWidget *>(), [](QWidget *widget) {
                 return widget->isVisible() && widget->accessibleName() == QStringLiteral("Задачи, 1 из 2");
             });
         },
         [root] {
             const QJsonObject meta = QJsonDocument::fromJson(metaOf(root).toUtf8()).object();
             return meta.value(QStringLiteral("doneTasks")).toArray() == QJsonArray{task};
         }},
        {"toolbar Чат", Place::Meeting, 0, QStringLiteral("check box"), QStringLiteral("Чат"), {},
         QStringLiteral("Toggle"), QStringLiteral("Чат"), true, panelIs(MeetingDetail::Panel::Chat),
         storedAs(QStringLiteral("panel"), QStringLiteral("chat"))},
        {"toolbar Заметки", Place::Meeting, 0, QStringLiteral("check box"), QStringLiteral("Заметки"), {},
         QStringLiteral("Toggle"), QStringLiteral("Заметки"), true, panelIs(MeetingDetail::Panel::Notes),
         storedAs(QStringLiteral("panel"), QStringLiteral("notes"))},
        {"general sounds", Place::Settings, tab(Tab::General), QStringLiteral("check box"),
         QStringLiteral("Звуки интерфейса"), {}, QStringLiteral("Toggle"), QStringLiteral("Звуки интерфейса"), false,
         {}, storedAs(QStringLiteral("uiSounds"), QStringLiteral("false"))},
        {"general login", Place::Settings, tab(Tab::General), QStringLiteral("check box"),
         QStringLiteral("Запускать при входе в систему"), {}, QStringLiteral("Toggle"),
         QStringLiteral("Запускать при входе в систему"), true, {},
         [] { return QFile::exists(Paths::autostartFile()); }},
        {"general export part", Place::Settings, tab(Tab::General), QStringLiteral("check box"),
         QStringLiteral("Стенограмма"), {}, QStringLiteral("Toggle"), QStringLiteral("Стенограмма"), false, {},
         storedAs(QStringLiteral("exportParts"), QString::number(7 & ~ExportRows::transcriptPart))},
        {"general export", Place::Settings, tab(Tab::General), QStringLiteral("check box"),
         QStringLiteral("Сохранять заметки в папку"), {}, QStringLiteral("Toggle"),
         QStringLiteral("Сохранять заметки в папку"), false, {},
         [] { return stored(QStringLiteral("exportFolder")).value_or(QString()).isEmpty(); }},
        {"general theme", Place::Settings, tab(Tab::General), QStringLiteral("radio button"),
         QStringLiteral("Тема: Тёмная"), {}, QStringLiteral("Press"), QStringLiteral("Тема: Тёмная"), true, {},
         storedAs(QStringLiteral("appearance"), QStringLiteral("dark"))},
        {"recording auto", Place::Settings, tab(Tab::Recording), QStringLiteral("check box"),
         QStringLiteral("Записывать созвоны автоматически"), {}, QStringLiteral("Toggle"),
         QStringLiteral("Записывать созвоны автоматически"), true,
         // A library of its own (a sandbox) keeps the switch for the run, not in the settings file.
         [](TalvorenApp &app) { return app.recorder().autoRecord(); }, {}},
        {"clip emphasis", Place::Clip, 0, QStringLiteral("check box"), clipWord, QStringLiteral("Ролик"),
         QStringLiteral("Toggle"), clipWord, true,
         [](TalvorenApp &app) { return clipOf(app) && clipOf(app)->clip().words.first().mark; }, {}},
        {"summary provider", Place::Settings, tab(Tab::Summary), QStringLiteral("radio button"),
         QStringLiteral("OpenRouter"), QStringLiteral("Кто пишет"), QStringLiteral("Press"), QStringLiteral("OpenRouter"),
         true, {}, storedAs(QStringLiteral("summaryProvider"), QStringLiteral("openRouter"))},
        {"summary detail", Place::Settings, tab(Tab::Summary), QStringLiteral("radio button"),
         QStringLiteral("Подробно"), QStringLiteral("Подробность"), QStringLiteral("Press"), QStringLiteral("Подробно"),
         true, {}, storedAs(QStringLiteral("summaryDetail"), QStringLiteral("detailed"))},
        {"onboarding service", Place::Onboarding, step(Step::Summary), QStringLiteral("radio button"),
         QStringLiteral("OpenAI"), QStringLiteral("Сервис"), QStringLiteral("Press"), QStringLiteral("OpenAI"), true,
         // Kept by the onboarding until it is done.
         [](TalvorenApp &app) { return app.onboardingModel().provider() == SummaryProvider::OpenAI; }, {}},
        // The entry the settings' switch wrote above is taken away again.
        {"onboarding login", Place::Onboarding, step(Step::Permissions), QStringLiteral("check box"),
         QStringLiteral("Запускать при входе"), {}, QStringLiteral("Toggle"), QStringLiteral("Запускать при входе"),
         false, {}, [] { return !QFile::exists(Paths::autostartFile()); }},
        {"onboarding engine", Place::Onboarding, step(Step::Engine), QStringLiteral("radio button"),
         QStringLiteral("На этом компьютере"), QStringLiteral("Где распознавать"), QStringLiteral("Press"),
         QStringLiteral("На этом компьютере"), true, {}, storedAs(QStringLiteral("recognition"), QStringLiteral("local"))},
        {"onboarding auto", Place::Onboarding, step(Step::Done), QStringLiteral("check box"),
         QStringLiteral("Записывать созвоны автоматически"), {}, QStringLiteral("Toggle"),
         QStringLiteral("Записывать созвоны автоматически"), false, {}, {}},
        // The recorder's switch that the settings turned on above, in the tray's panel, found
        // inside the panel as a window of the program: off again.
        {"panel auto", Place::Panel, 0, QStringLiteral("check box"), QStringLiteral("Автозапись"),
         QStringLiteral("Панель Talvoren"), QStringLiteral("Toggle"), QStringLiteral("Автозапись"), false,
         [](TalvorenApp &app) { return !app.recorder().autoRecord(); }, {}},
    };
}

// Runs the reader with `arguments`; true when it ends with status 0, what it printed in
// `printed`. The reader's every step is a call into this process, answered by its event loop:
// the loop runs until the reader ends, with no pause between events.
bool runReader(const QStringList &arguments, QString *printed = nullptr)
{
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&reader, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(90000, &loop, &QEventLoop::quit);
    reader.start(QStringLiteral("/usr/bin/python3"), QStringList{controlReader} + arguments);
    if (reader.state() != QProcess::NotRunning)
        loop.exec();
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished();
        return false;
    }
    if (printed)
        *printed = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    return reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0;
}

// What a listener on the bus heard, as controlreader.py's log prints it: one line per event.
struct Heard {
    QStringList lines;

    // Where `wanted` begin lines one after another; the first one not heard is named.
    QString inOrder(const QStringList &wanted) const
    {
        qsizetype at = 0;
        for (const QString &one : wanted) {
            while (at < lines.size() && !lines.at(at).startsWith(one))
                ++at;
            if (at == lines.size())
                return one;
            ++at;
        }
        return {};
    }
    qsizetype count(const QString &beginning) const
    {
        return std::ranges::count_if(lines, [&](const QString &line) { return line.startsWith(beginning); });
    }
    // The lines that say `text` as Orca speaks them: a focus with its description, a notice, and a
    // new description of what has the focus then (Orca passes over that of anything else).
    qsizetype saying(const QString &text) const
    {
        // "ROLE:NAME" of a line "KIND ROLE:NAME[=SAID][ — DESCRIPTION][ @ WITHIN]".
        const auto node = [](const QString &line) {
            QString rest = line.mid(line.indexOf(u' ') + 1);
            for (const QString &end : {QStringLiteral("="), QStringLiteral(" — "), QStringLiteral(" @ ")})
                if (const qsizetype at = rest.indexOf(end); at >= 0)
                    rest.truncate(at);
            return rest;
        };
        qsizetype said = 0;
        QString focus;
        for (const QString &line : lines) {
            const bool focused = line.startsWith(QStringLiteral("focus "));
            if (focused)
                focus = node(line);
            const bool described = line.startsWith(QStringLiteral("description ")) && node(line) == focus;
            if ((focused || described || line.startsWith(QStringLiteral("notice "))) && line.contains(text))
                ++said;
        }
        return said;
    }
    QString lastFocus() const
    {
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines.at(i).startsWith(QStringLiteral("focus ")))
                return lines.at(i);
        return {};
    }
};

// What the keyboard did and what a screen reader heard of it: where it starts, the keys typed,
// the lines heard in order (each the beginning of a line the listener heard; "{row}" stands for
// the selected meeting as its row is read), and where the focus ends.
struct Hearing {
    const char *tag;
    Place place;
    int where = 0;
    // What has the keyboard before the keys, as the reader names it; none: what has it once
    // `before` has run.
    QString control;
    QStringList keys;
    QStringList heard;
    // Where the focus is last heard; none: not asked.
    QString last;
    // Each line of `heard` is heard once, not again.
    bool once = false;
    // What is set up once the place is shown, before the control takes the keyboard.
    std::function<void(TalvorenApp &)> before;
    // Beginnings of lines that are not to be heard at all.
    QStringList unheard = {};
    // The first line of `heard` is the first line heard at all: nothing is told before it.
    bool first = false;
    // The selected meeting's page follows the keys.
    bool paged = false;
    // The control that had the keyboard before the keys has it after them.
    bool keeps = false;
    // Beginnings of lines that are heard once, not again.
    QStringList heardOnce = {};
    // Texts each said in one line heard and in no other, wherever in it (with the focus, or as
    // a description told after it).
    QStringList said = {};
};

TranscriptView *transcriptOf(TalvorenApp &app)
{
    // A page on its way out may still be there until its deletion runs: the one shown is meant.
    const QList<TranscriptView *> views = app.mainWindow().findChildren<TranscriptView *>();
    for (TranscriptView *view : views)
        if (view->isVisible())
            return view;
    return views.value(0);
}

// The caret on the first turn's first word.
void caretAtTheStart(TalvorenApp &app)
{
    if (TranscriptView *view = transcriptOf(app))
        view->setCaret(0, 0);
}

// That a screen reader runs, as the desktop tells every program: the accessibility bus's
// ScreenReaderEnabled, which Orca sets as it starts (false: none runs).
bool screenReaderRuns(bool on)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
        << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

// A screen reader runs, and the transcript's caret is on word `word` of its first turn.
std::function<void(TalvorenApp &)> readerAt(qsizetype word)
{
    return [word](TalvorenApp &app) {
        QVERIFY(screenReaderRuns(true));
        // With a reader the page follows the list a moment later: the page of the meeting
        // selected, not one on its way out.
        const std::optional<QString> selection = app.library().selection();
        QTRY_VERIFY(app.mainWindow().detailFolder() == selection);
        QPointer<TranscriptView> view;
        QTRY_VERIFY((view = transcriptOf(app)) && view->isVisible() && view->wordLinks());
        view->setCaret(0, word);
    };
}

// The glossary holds a term whose row nothing has reached yet.
const QString freshTerm = QStringLiteral("Гитлаб");

// Its entry goes first, so its row is the list's first stop.
void freshGlossaryRow(TalvorenApp &app)
{
    const QList<Glossary::Entry> entries = Glossary::entries(app.glossary().text());
    QVERIFY(std::ranges::none_of(entries, [](const Glossary::Entry &entry) { return entry.term == freshTerm; }));
    QVERIFY(app.glossary().store(freshTerm + QStringLiteral(" ← гит лаб\n") + app.glossary().text()));
}

// The search shows only the older meeting, not the one selected.
void selectionSearchedOut(TalvorenApp &app)
{
    Sidebar *sidebar = app.mainWindow().sidebar();
    sidebar->searchField()->setText(QStringLiteral("Ретро"));
    QTRY_COMPARE(sidebar->list()->meetings().size(), 1);
    QVERIFY(sidebar->list()->meetings().first()->folder() != app.library().selection());
}

// Back from a popup, what the keyboard is back on is the one focus heard: nothing of the transcript
// around it (the view, a turn, a turn's text) is read before it.
const QStringList backOnTheWord = {QStringLiteral("focus document frame:Стенограмма"), QStringLiteral("focus section"),
                                   QStringLiteral("focus paragraph")};

QList<Hearing> hearings()
{
    using Step = OnboardingModel::Step;
    const auto step = [](Step s) { return OnboardingModel::raw(s); };
    const QString speed = QStringLiteral("Скорость: ") + Player::speedLabel(1);
    return {
        // The list says which meeting is chosen as the keyboard comes in, after the list itself.
        {"meeting list, Tab", Place::Meeting, 0, QStringLiteral("Поиск по встречам"), {QStringLiteral("Tab")},
         {QStringLiteral("focus table:Встречи"), QStringLiteral("focus list item:{row}")},
         QStringLiteral("focus list item:{row}"), false, {}},
        // With the selected meeting searched out of the list, the keyboard coming in reads the
        // row the arrows go to from there: the first.
        {"meeting list, Tab with the selection searched out", Place::Meeting, 0, QStringLiteral("Поиск по встречам"),
         {QStringLiteral("Tab")},
         {QStringLiteral("focus table:Встречи"), QStringLiteral("focus list item:Ретро спринта")},
         QStringLiteral("focus list item:Ретро спринта"), false, selectionSearchedOut},
        // The row the keys come to is told first, before anything of its page, and once; the
        // page follows.
        {"meeting list, Down", Place::Meeting, 0, QStringLiteral("Встречи"), {QStringLiteral("Down")},
         {QStringLiteral("focus list item:{row}")}, QStringLiteral("focus list item:{row}"), true, {}, {}, true,
         true},
        // Whatever key moves the caret within a turn, the word it comes to is heard, once; none
        // is read as the one letter a move of a caret would be.
        {"transcript, Right", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("Right"), QStringLiteral("Right")},
         {QStringLiteral("focus link:утро"), QStringLiteral("focus link:Давайте")}, QStringLiteral("focus link:Давайте"),
         true, readerAt(0), {QStringLiteral("caret ")}},
        {"transcript, Left", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("Left"), QStringLiteral("Left")},
         {QStringLiteral("focus link:утро"), QStringLiteral("focus link:Доброе")}, QStringLiteral("focus link:Доброе"),
         true, readerAt(2), {QStringLiteral("caret ")}},
        {"transcript, Ctrl+Right", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("ctrl+Right"), QStringLiteral("ctrl+Right")},
         {QStringLiteral("focus link:утро"), QStringLiteral("focus link:Давайте")}, QStringLiteral("focus link:Давайте"),
         true, readerAt(0), {QStringLiteral("caret ")}},
        {"transcript, Ctrl+Left", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("ctrl+Left"), QStringLiteral("ctrl+Left")},
         {QStringLiteral("focus link:утро"), QStringLiteral("focus link:Доброе")}, QStringLiteral("focus link:Доброе"),
         true, readerAt(2), {QStringLiteral("caret ")}},
        // End goes to the turn's last word.
        {"transcript, End", Place::Meeting, 0, QStringLiteral("Стенограмма"), {QStringLiteral("End")},
         {QStringLiteral("focus link:Kubernetes")}, QStringLiteral("focus link:Kubernetes"), true, readerAt(0),
         {QStringLiteral("caret ")}},
        // The next turn is heard by who spoke and when, once, then its words; nothing else of it
        // names them again.
        {"transcript, Down", Place::Meeting, 0, QStringLiteral("Стенограмма"), {QStringLiteral("Down")},
         {QStringLiteral("focus paragraph:Спикер 2, 00:06=Переезд идёт по плану")},
         QStringLiteral("focus paragraph:Спикер 2, 00:06=Переезд идёт по плану"), true, readerAt(0),
         {QStringLiteral("focus section"), QStringLiteral("focus link"), QStringLiteral("caret paragraph:Спикер 2, 00:06=")}},
        // A move that lets go of a selection says that it went and the word it came to.
        {"transcript, Right after Shift+Right", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("shift+Right"), QStringLiteral("shift+Right"), QStringLiteral("Right")},
         {QStringLiteral("focus link:Давайте")}, QStringLiteral("focus link:Давайте"), true, readerAt(0)},
        {"transcript, Left after Shift+Right", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("shift+Right"), QStringLiteral("shift+Right"), QStringLiteral("Left")},
         {QStringLiteral("focus link:утро")}, QStringLiteral("focus link:утро"), true, readerAt(1)},
        // Return on a word opens its correction, heard as the field with the word in it (no move
        // of its caret first, which would be read in its place); Escape there takes the keyboard
        // back to the word.
        {"transcript, Return on a word", Place::Meeting, 0, QStringLiteral("Стенограмма"), {QStringLiteral("Return")},
         {QStringLiteral("focus text:Как правильно=утро")}, QStringLiteral("focus text:Как правильно=утро"), true,
         readerAt(1), {QStringLiteral("caret text:Как правильно")}},
        // The correction's field says what it will reach, in the switches' words, each once: with
        // the field, or the whole meeting's right after it as the word is counted.
        {"transcript, Return on a word said twice", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("Return")}, {QStringLiteral("focus text:Как правильно=нас")},
         QStringLiteral("focus text:Как правильно=нас"), true, readerAt(8), {QStringLiteral("caret text:Как правильно")},
         false, false, false, {}, {QStringLiteral("Везде в этой встрече (2)."), QStringLiteral("Запомнить в словаре.")}},
        // Back from the correction, the word is the one focus heard: neither the transcript nor
        // the turn around the word is read before it.
        {"transcript, Escape in a word's correction", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("Return"), QStringLiteral("Escape")}, {QStringLiteral("focus link:утро")},
         QStringLiteral("focus link:утро"), false, readerAt(1), backOnTheWord},
        {"transcript, Return in a word's correction", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("Return"), QStringLiteral("Return")}, {QStringLiteral("focus link:утро")},
         QStringLiteral("focus link:утро"), false, readerAt(1), backOnTheWord},
        // Space in the transcript plays and pauses, and says which.
        {"transcript, Space to play", Place::Meeting, 0, QStringLiteral("Стенограмма"), {QStringLiteral("space")},
         {QStringLiteral("notice notification:") + PlayerKeys::stateText(true)}, {}, true, readerAt(0)},
        {"transcript, Space to pause", Place::Meeting, 0, QStringLiteral("Стенограмма"), {QStringLiteral("space")},
         {QStringLiteral("notice notification:") + PlayerKeys::stateText(false)}, {}, true,
         [](TalvorenApp &app) {
             readerAt(0)(app);
             Player *player = detailOf(app) ? detailOf(app)->player() : nullptr;
             QVERIFY(player);
             player->play();
             QTRY_VERIFY(player->isPlaying());
         }},
        // A turn's time pressed from the keys plays from it, and says so.
        {"transcript, Return on a turn's time", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")},
         {QStringLiteral("notice notification:") + PlayerKeys::stateText(true)}, {}, true, readerAt(0)},
        {"transcript, Space on a turn's time", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")},
         {QStringLiteral("notice notification:") + PlayerKeys::stateText(true)}, {}, true, readerAt(0)},
        // A copy is said.
        {"transcript, Ctrl+C", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("shift+Right"), QStringLiteral("ctrl+c")}, {QStringLiteral("notice notification:Скопировано")},
         {}, true, readerAt(0)},
        // A menu opened from the keyboard says its first item; on a word, its correction; with
        // nothing to choose (on a turn's speaker, nothing selected), the greyed item it holds.
        {"transcript menu on a word, Shift+F10", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("shift+F10")}, {QStringLiteral("focus menu item:Исправить слово…")},
         QStringLiteral("focus menu item:Исправить слово…"), false, readerAt(1)},
        // Escape takes the keyboard back to the word the menu was opened on, heard alone.
        {"transcript menu on a word, Escape", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("shift+F10"), QStringLiteral("Escape")},
         {QStringLiteral("focus link:утро")}, QStringLiteral("focus link:утро"), false, readerAt(1), backOnTheWord},
        {"transcript menu on a speaker, Shift+F10", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("Tab"), QStringLiteral("shift+F10")}, {QStringLiteral("focus menu item:Копировать")},
         QStringLiteral("focus menu item:Копировать"), false, readerAt(0)},
        {"transcript menu, Shift+F10", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("shift+Right"), QStringLiteral("shift+Right"), QStringLiteral("shift+F10")},
         {QStringLiteral("focus menu item:Сделать ролик…")}, QStringLiteral("focus menu item:Сделать ролик…"), false,
         caretAtTheStart},
        {"meeting menu, Menu", Place::Meeting, 0, QStringLiteral("Встречи"), {QStringLiteral("Menu")},
         {QStringLiteral("focus menu item:Экспорт в Markdown…")}, QStringLiteral("focus menu item:Экспорт в Markdown…"), false,
         {}},
        {"meeting actions, Alt+Down", Place::Meeting, 0, QStringLiteral("Действия со встречей"),
         {QStringLiteral("alt+Down")}, {QStringLiteral("focus menu item:Пересобрать резюме")},
         QStringLiteral("focus menu item:Пересобрать резюме"), false, {}},
        {"record, Alt+Down", Place::Meeting, 0, QStringLiteral("Записать"), {QStringLiteral("alt+Down")},
         {QStringLiteral("focus menu item:Открыть запись…")}, QStringLiteral("focus menu item:Открыть запись…"), false,
         {}},
        {"speed, Space", Place::Meeting, 0, speed, {QStringLiteral("space")},
         {QStringLiteral("focus menu item:") + Player::speedLabel(Player::speeds.first())},
         QStringLiteral("focus menu item:") + Player::speedLabel(Player::speeds.first()), false, {}},
        // The speaker's popover is told by its field, as the keyboard lands there.
        // No move of its caret comes first, which a screen reader would read in place of the name.
        {"speaker, Return", Place::Meeting, 0, QStringLiteral("Стенограмма"), {QStringLiteral("Tab"), QStringLiteral("Return")},
         {QStringLiteral("focus text:Имя спикера")}, QStringLiteral("focus text:Имя спикера"), false, caretAtTheStart,
         {QStringLiteral("caret text:Имя спикера")}},
        // The naming box closed, the keyboard is back on the speaker, heard alone.
        {"speaker, Escape in the naming box", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("Tab"), QStringLiteral("Return"), QStringLiteral("Escape")},
         {QStringLiteral("focus push button:Анна Петрова"), QStringLiteral("focus push button:Анна Петрова")},
         QStringLiteral("focus push button:Анна Петрова"), false, caretAtTheStart, backOnTheWord},
        // Opened, the notes have the keyboard.
        {"notes, Space", Place::Meeting, 0, QStringLiteral("Заметки"), {QStringLiteral("space")},
         {QStringLiteral("focus text:Заметки")}, QStringLiteral("focus text:Заметки"), false,
         [](TalvorenApp &app) {
             if (MeetingDetail *detail = detailOf(app); detail && detail->panel() != MeetingDetail::Panel::Hidden)
                 detail->tab(detail->panel());
         }},
        // A new step is read as a page is, by its title and explanation.
        {"onboarding, Начать", Place::Onboarding, step(Step::Welcome), QStringLiteral("Начать"), {QStringLiteral("space")},
         {QStringLiteral("focus panel:Как это работает — Включаешь созвон")},
         QStringLiteral("focus panel:Как это работает — Включаешь созвон"), false, {}},
        {"onboarding, Return on the recognition", Place::Onboarding, step(Step::Engine),
         QStringLiteral("Где распознавать"), {QStringLiteral("End"), QStringLiteral("Return")},
         {QStringLiteral("focus panel:Резюме и чат")},
         QStringLiteral("focus panel:Резюме и чат"), false, {}},
        {"onboarding warning, Tab", Place::Onboarding, step(Step::How), {}, {QStringLiteral("Tab")},
         {QStringLiteral("focus label:Предупреждай собеседников. Они не видят")},
         QStringLiteral("focus label:Предупреждай собеседников. Они не видят"), false,
         [](TalvorenApp &app) { app.onboardingWindow().screen()->setFocus(Qt::OtherFocusReason); }},
        // A meeting opened from the panel is where the keyboard lands.
        {"recent meeting from the panel", Place::Panel, 0, QStringLiteral("Планёрка по релизу"),
         {QStringLiteral("Return")}, {QStringLiteral("focus list item:{row}")}, QStringLiteral("focus list item:{row}"),
         false, {}},
        // The panel opens with the keyboard on its first control, heard after the panel itself,
        // also after a meeting row had the keyboard as it closed (the row above).
        {"panel from the menu bar", Place::Meeting, 0, QStringLiteral("Поиск по встречам"),
         {QStringLiteral("F10"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Return")},
         {QStringLiteral("window frame:Панель Talvoren"), QStringLiteral("focus push button:Записать созвон")},
         QStringLiteral("focus push button:Записать созвон"), false, {}},
        // «Свернуть» read by the state it comes to and said by what it does now, once; then
        // «Показать полностью» (the summary stays collapsed from the row before) the same way. The
        // button keeps the keyboard: the tasks it brings in above itself are a Shift+Tab away.
        {"summary, Space on «Свернуть»", Place::Meeting, 0, QStringLiteral("Свернуть"), {QStringLiteral("space")},
         {QStringLiteral("name push button:Показать полностью=collapsed"),
          QStringLiteral("notice notification:Показать полностью")},
         {}, false, {}, {QStringLiteral("focus ")}, false, false, true,
         {QStringLiteral("notice notification:Показать полностью")}},
        {"summary, Space on «Показать полностью»", Place::Meeting, 0, QStringLiteral("Показать полностью"),
         {QStringLiteral("space")},
         {QStringLiteral("name push button:Свернуть=expanded"), QStringLiteral("notice notification:Свернуть")}, {},
         false, {}, {QStringLiteral("focus ")}, false, false, true, {QStringLiteral("notice notification:Свернуть")}},
        // A text field reached for the first time is told by its name and role, and nothing of its
        // caret or its selection comes before, which a screen reader would read in their place:
        // the find field as Ctrl+F opens it, empty or with the words looked for last (chosen),
        // and the glossary's add row reached by Tab.
        {"find field, Ctrl+F", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("ctrl+f"), QStringLiteral("Escape")}, {QStringLiteral("focus text:Найти в стенограмме")}, {},
         true, caretAtTheStart,
         {QStringLiteral("caret text:Найти в стенограмме"), QStringLiteral("selection text:Найти в стенограмме")}},
        {"find field with the last words, Ctrl+F", Place::Meeting, 0, QStringLiteral("Стенограмма"),
         {QStringLiteral("ctrl+f"), QStringLiteral("Escape")},
         {QStringLiteral("focus text:Найти в стенограмме=Kubernetes")}, {}, true,
         [](TalvorenApp &app) {
             caretAtTheStart(app);
             if (MeetingDetail *detail = detailOf(app))
                 detail->find()->setQuery(QStringLiteral("Kubernetes"));
         },
         {QStringLiteral("caret text:Найти в стенограмме"), QStringLiteral("selection text:Найти в стенограмме")}},
        {"glossary term, Tab", Place::Settings, int(SettingsTab::Glossary), QStringLiteral("Вставить списком…"),
         {QStringLiteral("Tab")}, {QStringLiteral("focus text:Новый термин")}, QStringLiteral("focus text:Новый термин"),
         true, {}, {QStringLiteral("caret text:Новый термин"), QStringLiteral("selection text:Новый термин")}},
        // An entry's row reached for the first time is its term's field, as it is every time
        // after: not the row that holds the field.
        {"glossary row, Tab", Place::Settings, int(SettingsTab::Glossary), QStringLiteral("Открыть файл"),
         {QStringLiteral("Tab")}, {QStringLiteral("focus text:Термин=") + freshTerm},
         QStringLiteral("focus text:Термин=") + freshTerm, true, freshGlossaryRow,
         {QStringLiteral("caret text:Термин"), QStringLiteral("selection text:Термин")}},
        {"glossary variants, Tab", Place::Settings, int(SettingsTab::Glossary), QStringLiteral("Вставить списком…"),
         {QStringLiteral("Tab"), QStringLiteral("Tab")}, {QStringLiteral("focus text:Как слышится неверно")},
         QStringLiteral("focus text:Как слышится неверно"), true, {},
         {QStringLiteral("caret text:Как слышится неверно"), QStringLiteral("selection text:Как слышится неверно")}},
        // A term added is said alone, not after the settings' dialog and all its texts.
        {"glossary term added, Return", Place::Settings, int(SettingsTab::Glossary), QStringLiteral("Новый термин"),
         {QStringLiteral("x"), QStringLiteral("Return")}, {QStringLiteral("notice notification:Добавлено в словарь: x")},
         {}, true, {}, {QStringLiteral("notice notification:Добавлено в словарь: x @")}},
        // Home and End in the settings' sections go to the first and the last, each told as the
        // arrows' steps are.
        {"settings sections, End and Home", Place::Settings, int(SettingsTab::Glossary),
         QStringLiteral("Разделы настроек"), {QStringLiteral("End"), QStringLiteral("Home")},
         {QStringLiteral("focus page tab:О программе"), QStringLiteral("focus page tab:Основные")},
         QStringLiteral("focus page tab:Основные"), true, {}, {}, false, false, true},
        // The clip sheet's buttons are read without a holder of theirs that has no name.
        {"clip sheet, Shift+Tab", Place::Clip, 0, QStringLiteral("Сохранить…"), {QStringLiteral("shift+Tab")},
         {QStringLiteral("focus push button:Скопировать")}, QStringLiteral("focus push button:Скопировать"), false, {},
         {QStringLiteral("focus push button:Скопировать @ layered pane:")}},
    };
}

// Counts the key releases that reach the program's windows.
class KeyReleases : public QObject {
public:
    KeyReleases() { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && watched->isWindowType())
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// A node as the reader read it.
struct Read {
    QJsonObject json;
    bool has(const QString &state) const { return json.value(QStringLiteral("states")).toArray().contains(state); }
};

class TestAccessibleActions : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TalvorenApp> m_app;
    KeyReleases m_releases;
    QString m_root;

    std::optional<Read> read(const QString &role, const QString &name, const QString &within)
    {
        const QString pid = QString::number(QCoreApplication::applicationPid());
        QString printed;
        if (runReader({QStringLiteral("read"), pid, role, name, within}, &printed))
            return Read{QJsonDocument::fromJson(printed.toUtf8()).object()};
        // What the reader found instead.
        if (runReader({QStringLiteral("dump"), pid}, &printed))
            qWarning().noquote() << printed;
        return std::nullopt;
    }

    void go(const Control &control) { go(control.place, control.where); }

    // A listener on the bus for `event` of a node of `role` named `name`, listening once it
    // returns; none when it does not start.
    std::unique_ptr<QProcess> listen(const QString &event, const QString &role, const QString &name)
    {
        return listening({QStringLiteral("hear"), QString::number(QCoreApplication::applicationPid()), event, role, name});
    }

    // Starts a listener that logs what it hears for at most `seconds` (less once it has heard a
    // line that begins with `until`, when given); none when it did not start listening.
    std::unique_ptr<QProcess> startLog(int seconds, const QString &until = {})
    {
        QStringList arguments{QStringLiteral("log"), QString::number(QCoreApplication::applicationPid()),
                              QString::number(seconds)};
        if (!until.isEmpty())
            arguments << until;
        return listening(arguments);
    }

    // controlreader.py run with `arguments`, once it says it listens; none when it does not.
    static std::unique_ptr<QProcess> listening(const QStringList &arguments)
    {
        std::unique_ptr<QProcess> listener = AccessibilityBus::launch(controlReader, arguments);
        if (!listener)
            return nullptr;
        if (!QTest::qWaitFor([&] { return listener->canReadLine() || listener->state() == QProcess::NotRunning; },
                             30000)
            || listener->readLine().trimmed() != QByteArray("listening"))
            return nullptr;
        return listener;
    }

    // What `listener` heard once it ends; none when it heard nothing.
    static std::optional<Read> heard(QProcess &listener)
    {
        if (!QTest::qWaitFor([&] { return listener.state() == QProcess::NotRunning; }, 45000)
            || listener.exitCode() != 0)
            return std::nullopt;
        return Read{QJsonDocument::fromJson(listener.readAll().trimmed()).object()};
    }

    // `target`'s window is the X server's active one and `target` has the keyboard in it; asked
    // again while a page that has just come lets go of a text field.
    static bool giveKeys(QWidget *target)
    {
        target->window()->activateWindow();
        XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(target->window()->winId())});
        return QTest::qWaitFor([target] {
            target->setFocus(Qt::TabFocusReason);
            return target->hasFocus();
        });
    }

    // Types `keys` on the X server into the window that has the keyboard, each taken before the
    // next comes: a menu opens on the one before. The window has taken a key, and what its press
    // did, once the key's release has come (each key of a chord, such as "shift+F10", is
    // released): a press that a shortcut takes is acted on as soon as it arrives, ahead of a key
    // pressed before it that is still on its way.
    void type(const QStringList &keys)
    {
        for (const QString &key : keys) {
            const int released = m_releases.count();
            XDoTool::run({QStringLiteral("key"), key});
            QVERIFY2(QTest::qWaitFor([&] { return m_releases.count() >= released + key.count(u'+') + 1; }, 30000),
                     qPrintable(key + QStringLiteral(" did not reach the program")));
            settle();
        }
    }

    // This process has taken every event the X server has sent it so far, and what they posted.
    static void settle()
    {
        QGuiApplication::sync();
        QCoreApplication::sendPostedEvents();
    }

    void go(Place place, int where)
    {
        OnboardingWindow &onboarding = m_app->onboardingWindow();
        if (MenuPanel *panel = m_app->menuBar().panel())
            panel->hide();
        if (place != Place::Clip)
            ClipRoute::shared().setDraft(std::nullopt);
        switch (place) {
        case Place::Meeting:
            onboarding.hide();
            SettingsRoute::shared().setShown(false);
            m_app->mainWindow().show();
            break;
        case Place::Panel:
            onboarding.hide();
            SettingsRoute::shared().setShown(false);
            m_app->mainWindow().show();
            // The window taking over from the one hidden would close a panel opened before.
            m_app->mainWindow().activateWindow();
            static_cast<void>(QTest::qWaitForWindowActive(&m_app->mainWindow(), 3000));
            m_app->menuBar().showPanel();
            QTRY_VERIFY(m_app->menuBar().panel() && m_app->menuBar().panel()->isVisible());
            break;
        case Place::Clip: {
            onboarding.hide();
            SettingsRoute::shared().setShown(false);
            m_app->mainWindow().show();
            // A fresh clip of the first turn's first words, as the transcript opens one.
            Meeting *meeting = m_app->library().meetings().first();
            QVERIFY(!meeting->turns().isEmpty());
            ClipRoute::open(*meeting, meeting->turns().first(), {0, 3}, true);
            // The sheet's first frame is cut from the recording off the GUI thread.
            QTRY_VERIFY_WITH_TIMEOUT(clipOf(*m_app) && clipOf(*m_app)->isVisible(), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(clipOf(*m_app)->frame(), 30000);
            break;
        }
        case Place::Settings:
            onboarding.hide();
            m_app->mainWindow().show();
            SettingsView::open(SettingsTab(where));
            QTRY_VERIFY(SettingsRoute::shared().shown());
            // With a screen reader listening, the page comes a moment after its tab.
            QTRY_VERIFY(std::ranges::any_of(QApplication::allWidgets(), [](QWidget *widget) {
                auto *screen = qobject_cast<SettingsScreen *>(widget);
                return screen && screen->isVisible() && !screen->pageDue();
            }));
            break;
        case Place::Onboarding:
            SettingsRoute::shared().setShown(false);
            onboarding.open();
            m_app->onboardingModel().go(*OnboardingModel::step(where));
            // The step changes once the call that asked for it has returned.
            QTRY_COMPARE(OnboardingModel::raw(m_app->onboardingModel().step()), where);
            QTRY_VERIFY(onboarding.screen());
            onboarding.settle();
            break;
        }
    }

    // The shown widget that takes the keyboard and that the reader meets named `name` (in the
    // window `within`, when given).
    static QWidget *readAs(const QString &name, const QWidget *within = nullptr)
    {
        const QList<QWidget *> widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus || (within && widget->window() != within))
                continue;
            const QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            if (face && face->text(QAccessible::Name) == name)
                return widget;
        }
        return nullptr;
    }

    template<typename T>
    T *shown(const QString &name)
    {
        const QList<QWidget *> widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets)
            if (auto *found = qobject_cast<T *>(widget); found && found->isVisible() && found->accessibleName() == name)
                return found;
        return nullptr;
    }

    // What the control itself shows now: checked or not, or the option its picker shows chosen.
    bool showsChecked(const Control &control, bool checked)
    {
        const QList<QWidget *> widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            if (!widget->isVisible())
                continue;
            if (auto *picker = qobject_cast<SegmentedPicker *>(widget); picker && picker->accessibleName() == control.within)
                return (picker->current() == picker->segments().indexOf(control.nameAfter)) == checked;
            if (auto *theme = qobject_cast<ThemeItem *>(widget); theme && theme->accessibleName() == control.nameAfter)
                return theme->isSelected() == checked;
            if (auto *word = qobject_cast<ClipWord *>(widget); word && word->text() == control.nameAfter)
                return word->isMarked() == checked;
            auto *button = qobject_cast<QAbstractButton *>(widget);
            if (button && button->accessibleName() == control.nameAfter
                && (control.within.isEmpty() || button->window()->accessibleName() == control.within))
                return button->isChecked() == checked;
        }
        return false;
    }

public:
    static void initMain() { qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay() && TestSession::hasSessionBus(), "an X server and a session bus");
        if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        m_bus = std::make_unique<AccessibilityBus>();
        if (!m_bus->start())
            QSKIP("the accessibility bus did not start on the session bus");

        m_home = std::make_unique<TempHome>();
        m_root = m_home->file(QStringLiteral("Library"));
        qputenv("TALVOREN_LIBRARY", m_root.toUtf8());
        qunsetenv("XCTestConfigurationFilePath");
        Defaults::setLaunchArguments({});
        MeetingSpec spec;
        spec.folder = QStringLiteral("planning");
        spec.date = QDateTime::currentDateTime().addDays(-1);
        spec.title = QStringLiteral("Планёрка по релизу");
        spec.names = {{QStringLiteral("SPEAKER_00"), QStringLiteral("Анна Петрова")}};
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 40}, {QStringLiteral("SPEAKER_01"), 20}};
        spec.shortPoints = {QStringLiteral("Релиз переносим на четверг")};
        spec.tasks = {task, otherTask};
        QVERIFY(LibraryFixture::write(m_root, spec));
        // Words with their times and the sound they were spoken in: what a clip is cut from.
        QVERIFY(MeetingFixture::write(m_root + QStringLiteral("/planning"), MeetingFixture::conversation()));
        QVERIFY(TestAudio::make(m_root + QStringLiteral("/planning/audio.m4a"),
                                QStringLiteral("sine=frequency=440:sample_rate=16000"), 90));
        // An older meeting under it in the list, with a page of its own for the keys to come to.
        MeetingSpec older = spec;
        older.folder = QStringLiteral("retro");
        older.date = QDateTime::currentDateTime().addDays(-3);
        older.title = QStringLiteral("Ретро спринта");
        QVERIFY(LibraryFixture::write(m_root, older));
        QVERIFY(MeetingFixture::write(m_root + QStringLiteral("/retro"), MeetingFixture::conversation()));
        QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("Notes"))));
        QVERIFY(Settings::setRecognition(Recognition::Cloud));
        QVERIFY(Settings::setExportFolder(m_home->file(QStringLiteral("Notes"))));
        QVERIFY(Settings::setPanel(QStringLiteral("notes")));
        QVERIFY(Defaults::standard().setBoolean(QStringLiteral("summaryExpanded"), true));
        QVERIFY(Defaults::standard().setBoolean(QStringLiteral("onboarded"), true));

        PlatformLayers layers = PlatformLayers::linuxDesktop();
        layers.sound = std::make_shared<FakeSoundOutput>();
        m_app = std::make_unique<TalvorenApp>(layers);
        m_app->launch({QStringLiteral("talvoren")});
        QTRY_VERIFY(m_app->library().isLoaded());
        WindowHandOff::setPending(MainWindow::id);
        QVERIFY(m_app->mainWindow().isVisible());
        m_app->library().setSelection(m_app->library().meetings().first()->folder());
        QTRY_VERIFY(detailOf(*m_app) && detailOf(*m_app)->isVisible());
    }

    void init()
    {
        // Every event the program tells has what a screen reader needs to read it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ValueChanged event and no ValueInterface")));
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_bus.reset();
        qunsetenv("TALVOREN_LIBRARY");
        Defaults::resetStandard();
        m_home.reset();
    }

    void theActionDoesWhatTheClickDoes_data()
    {
        QTest::addColumn<int>("row");
        const QList<Control> all = controls(QString());
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).tag) << i;
    }

    void theActionDoesWhatTheClickDoes()
    {
        QFETCH(int, row);
        const Control control = controls(m_root).at(row);
        go(control);
        if (QTest::currentTestFailed())
            return;

        // The reader meets it by its role, with its state; does its action; and reads it again,
        // named and checked as it is now.
        const QString pid = QString::number(QCoreApplication::applicationPid());
        QString printed;
        const bool worked = runReader({QStringLiteral("work"), pid, control.role, control.name, control.within,
                                       control.action, control.nameAfter,
                                       control.checkedAfter ? QStringLiteral("true") : QStringLiteral("false")},
                                      &printed);
        const QStringList lines = printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty() && runReader({QStringLiteral("dump"), pid}, &printed))
            qWarning().noquote() << printed;
        QVERIFY2(!lines.isEmpty(), "the reader did not find the control");
        const Read before{QJsonDocument::fromJson(lines.first().toUtf8()).object()};
        QCOMPARE(before.has(QStringLiteral("checked")), !control.checkedAfter);
        QVERIFY2(worked, "the reader did not read the control as the action left it");

        // On screen: the control, and what else shows the change.
        QTRY_VERIFY_WITH_TIMEOUT(showsChecked(control, control.checkedAfter), 10000);
        if (control.shown)
            QTRY_VERIFY_WITH_TIMEOUT(control.shown(*m_app), 10000);
        // On disk.
        if (control.written)
            QTRY_VERIFY_WITH_TIMEOUT(control.written(), 10000);
    }

    // A switch and a picker worked from the keyboard, typed on the X server into the window that
    // has them: Space and Return ask the switch for the other position, an arrow, Home and End
    // move the picker's choice, and the reader reads the choice that has the keyboard.
    void theKeysDoWhatTheClickDoes_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("switch, Space") << int(SettingsTab::General) << QStringLiteral("Звуки интерфейса")
                                       << QStringLiteral("space");
        QTest::newRow("switch, Return") << int(SettingsTab::General) << QStringLiteral("Звуки интерфейса")
                                        << QStringLiteral("Return");
        QTest::newRow("switch, Enter") << int(SettingsTab::General) << QStringLiteral("Звуки интерфейса")
                                       << QStringLiteral("KP_Enter");
        QTest::newRow("picker, Left") << int(SettingsTab::Summary) << QStringLiteral("Подробность")
                                      << QStringLiteral("Left");
        QTest::newRow("picker, Right") << int(SettingsTab::Summary) << QStringLiteral("Подробность")
                                       << QStringLiteral("Right");
        QTest::newRow("picker, Home") << int(SettingsTab::Summary) << QStringLiteral("Подробность")
                                      << QStringLiteral("Home");
        QTest::newRow("picker, End") << int(SettingsTab::Summary) << QStringLiteral("Подробность")
                                     << QStringLiteral("End");
    }

    void theKeysDoWhatTheClickDoes()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        QFETCH(int, tab);
        QFETCH(QString, name);
        QFETCH(QString, key);
        go(Place::Settings, tab);
        if (QTest::currentTestFailed())
            return;
        QWidget *control = shown<QWidget>(name);
        QVERIFY(control);
        control->window()->activateWindow();
        XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(control->window()->winId())});
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());

        if (auto *toggle = qobject_cast<ToggleSwitch *>(control)) {
            const bool was = toggle->isOn();
            XDoTool::run({QStringLiteral("key"), key});
            QTRY_COMPARE(toggle->isOn(), !was);
            QTRY_COMPARE(stored(QStringLiteral("uiSounds")), was ? QStringLiteral("false") : QStringLiteral("true"));
            const std::optional<Read> read = this->read(QStringLiteral("check box"), name, {});
            QVERIFY(read);
            QCOMPARE(read->has(QStringLiteral("checked")), !was);
            return;
        }
        auto *picker = qobject_cast<SegmentedPicker *>(control);
        QVERIFY(picker);
        const int was = picker->current();
        const int last = int(picker->segments().size()) - 1;
        const int wanted = key == QLatin1String("Right") ? was + 1
            : key == QLatin1String("Left")               ? was - 1
            : key == QLatin1String("Home")               ? 0
                                                         : last;
        QVERIFY2(wanted >= 0 && wanted <= last && wanted != was, "the rows move the choice there and back");
        XDoTool::run({QStringLiteral("key"), key});
        QTRY_COMPARE(picker->current(), wanted);
        const std::optional<Read> read =
            this->read(QStringLiteral("radio button"), picker->segments().at(wanted), name);
        QVERIFY(read);
        QVERIFY(read->has(QStringLiteral("checked")));
        QVERIFY(read->has(QStringLiteral("focused")));
    }

    // Words of the transcript chosen with the keys, typed on the X server as a person without a
    // mouse types them: Shift with the arrows, Shift+End or Ctrl+A, then the menu by the Menu key
    // or Shift+F10, and «Сделать ролик…» in it. The clip sheet opens on those words.
    void theKeysMakeAClip_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last"); // -1: to the turn's end
        QTest::newRow("Shift+Right, Menu") << "shift+Right shift+Right shift+Right Menu" << 0 << 3;
        QTest::newRow("Shift+Left, Shift+F10") << "Right Right Right shift+Left shift+Left shift+F10" << 1 << 3;
        QTest::newRow("Shift+End, Menu") << "Right shift+End Menu" << 1 << -1;
        QTest::newRow("Ctrl+A, Shift+F10") << "ctrl+a shift+F10" << 0 << -1;
    }

    void theKeysMakeAClip()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        QFETCH(QString, keys);
        QFETCH(int, first);
        QFETCH(int, last);
        m_app->onboardingWindow().hide();
        SettingsRoute::shared().setShown(false);
        m_app->mainWindow().show();
        ClipRoute::shared().setDraft(std::nullopt);
        TranscriptView *view = nullptr;
        QTRY_VERIFY((view = m_app->mainWindow().findChild<TranscriptView *>()) && view->isVisible());
        QTRY_VERIFY(view->rowCount() > 0);
        m_app->mainWindow().activateWindow();
        XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_app->mainWindow().winId())});
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        view->setCaret(0, 0);

        XDoTool::run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")}
                     + keys.split(QLatin1Char(' ')));
        QMenu *menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), 10000);
        QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("Сделать ролик…"));
        // Opened from the keyboard, the menu stands on its first item: Return takes it.
        QTRY_COMPARE(menu->activeAction(), menu->actions().constFirst());
        XDoTool::run({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(ClipRoute::shared().draft().has_value(), 10000);
        const qsizetype count = Turns::words(m_app->library().meetings().first()->turns().first().text).size();
        QCOMPARE(ClipRoute::shared().draft()->asked, (Clip::Range{first, last < 0 ? count : last}));
        Sheet *sheet = m_app->mainWindow().clipSheet();
        QTRY_VERIFY(sheet->dialog() && sheet->dialog()->isVisible());
        sheet->dismiss();
        ClipRoute::shared().setDraft(std::nullopt);
        QTRY_VERIFY(!sheet->dialog() || !sheet->dialog()->isVisible());
    }

    // The clip sheet opened from the transcript with the keys gives the keyboard back to the
    // transcript however it closes: Esc or Ctrl+W typed on the X server, its «Закрыть» pressed
    // as a reader presses it, or the clip saved. A listener hears the focus come back there.
    void theClosedClipSheetGivesTheKeysBack_data()
    {
        QTest::addColumn<QString>("close");
        QTest::newRow("Esc") << "Escape";
        QTest::newRow("Ctrl+W") << "ctrl+w";
        QTest::newRow("«Закрыть» pressed") << "press";
        QTest::newRow("saved") << "save";
    }

    void theClosedClipSheetGivesTheKeysBack()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        QFETCH(QString, close);
        go(Place::Meeting, 0);
        TranscriptView *view = nullptr;
        QTRY_VERIFY((view = transcriptOf(*m_app)) && view->isVisible());
        QTRY_VERIFY(view->rowCount() > 0);
        QVERIFY(giveKeys(view));
        view->setCaret(0, 0);
        settle();
        type({QStringLiteral("shift+Right"), QStringLiteral("shift+Right"), QStringLiteral("Menu")});
        QMenu *menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), 10000);
        QTRY_COMPARE(menu->activeAction(), menu->actions().constFirst());
        type({QStringLiteral("Return")});
        Sheet *sheet = m_app->mainWindow().clipSheet();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->dialog() && sheet->dialog()->isActiveWindow() && clipOf(*m_app), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(clipOf(*m_app)->frame(), 30000);
        QTRY_VERIFY(sheet->dialog()->isAncestorOf(QApplication::focusWidget()));

        const QStringList wanted{QStringLiteral("focus document frame:Стенограмма"),
                                 QStringLiteral("focus paragraph:Анна Петрова, 00:01=")};
        const std::optional<Heard> heard = hearWhile(wanted, [&] {
            if (close == QStringLiteral("press"))
                QVERIFY(runReader({QStringLiteral("act"), QString::number(QCoreApplication::applicationPid()),
                                   QStringLiteral("push button"), QStringLiteral("Закрыть"), QStringLiteral("Ролик"),
                                   QStringLiteral("Press")}));
            else if (close == QStringLiteral("save"))
                clipOf(*m_app)->saveTo(m_home->file(QStringLiteral("ролик из стенограммы.mp4")));
            else
                // The key's release goes to whatever window has the keyboard once the sheet is gone.
                XDoTool::run({QStringLiteral("key"), close});
            QTRY_VERIFY_WITH_TIMEOUT(!sheet->dialog(), 60000);
            QTRY_VERIFY(m_app->mainWindow().isActiveWindow());
            QTRY_COMPARE(QApplication::focusWidget(), view);
        });
        QVERIFY(heard);
        const QString all = heard->lines.join(u'\n');
        QVERIFY2(heard->inOrder(wanted).isEmpty(), qPrintable(all));
        QVERIFY2(heard->lastFocus().startsWith(wanted.last()), qPrintable(all));
    }

    // A choice made with the keys is told as Orca hears it, heard by a listener on the bus while
    // the keys are typed on the X server into the window that has the control: the settings
    // section chosen with ↓ is the focused, selected tab; a segmented picker entered with the
    // keys leaves the focus on its chosen option, not on the group; a theme chosen with Space is
    // a radio button that becomes checked, an emphasised word of the clip a check box that does; the
    // tray's panel opened from the main window's menu (F10 to the menu bar, ↓ three times,
    // Return) is a window that becomes the active one.
    void theChoiceIsTold_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("states");
        // A setting stored before the window is shown, "key=value"; none for most rows.
        QTest::addColumn<QString>("stored");
        const QString checked = QStringLiteral("object:state-changed:checked");
        QTest::newRow("settings section, Down")
            << int(Place::Settings) << int(SettingsTab::General) << QStringLiteral("Разделы настроек")
            << QStringList{QStringLiteral("Down")} << QStringLiteral("focus:") << QStringLiteral("page tab")
            << QStringLiteral("Запись") << QStringList{QStringLiteral("selected"), QStringLiteral("focused")} << QString();
        QTest::newRow("theme, Space") << int(Place::Settings) << int(SettingsTab::General)
                                      << QStringLiteral("Тема: Светлая") << QStringList{QStringLiteral("space")}
                                      << checked << QStringLiteral("radio button") << QStringLiteral("Тема: Светлая")
                                      << QStringList{QStringLiteral("checked"), QStringLiteral("focused")} << QString();
        // Shift+Tab into a segmented picker: the reader goes on from the group to the option
        // chosen, and that option is the focus it is left with.
        QTest::newRow("picker option, Shift+Tab into it")
            << int(Place::Settings) << int(SettingsTab::Summary) << QStringLiteral("Свои указания")
            << QStringList{QStringLiteral("shift+Tab")} << QStringLiteral("focus:") << QStringLiteral("radio button")
            << QStringLiteral("Обычно") << QStringList{QStringLiteral("checked"), QStringLiteral("focused")}
            << QStringLiteral("summaryDetail=normal");
        QTest::newRow("emphasis, Space") << int(Place::Clip) << 0 << clipWord << QStringList{QStringLiteral("space")}
                                         << checked << QStringLiteral("check box") << clipWord
                                         << QStringList{QStringLiteral("checked"), QStringLiteral("focused")}
                                         << QString();
        QTest::newRow("panel, from the menu bar")
            << int(Place::Meeting) << 0 << QStringLiteral("Поиск по встречам")
            << QStringList{QStringLiteral("F10"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                           QStringLiteral("Return")}
            << QStringLiteral("window:activate") << QStringLiteral("frame") << QStringLiteral("Панель Talvoren")
            << QStringList{} << QString();
    }

    void theChoiceIsTold()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        QFETCH(int, place);
        QFETCH(int, where);
        QFETCH(QString, control);
        QFETCH(QStringList, keys);
        QFETCH(QString, event);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QStringList, states);
        QFETCH(QString, stored);
        if (!stored.isEmpty())
            QVERIFY(Defaults::standard().set(stored.section(u'=', 0, 0), stored.section(u'=', 1)));
        go(Place(place), where);
        if (QTest::currentTestFailed())
            return;
        QWidget *target = readAs(control);
        QVERIFY(target);
        QVERIFY(giveKeys(target));

        const std::unique_ptr<QProcess> listener = listen(event, role, name);
        QVERIFY(listener);
        type(keys);
        const std::optional<Read> told = heard(*listener);
        QVERIFY(told);
        QCOMPARE(told->json.value(QStringLiteral("name")).toString(), name);
        for (const QString &state : std::as_const(states))
            QVERIFY2(told->has(state), qPrintable(state));
    }

    // What a screen reader reads of a control where it meets it: a pop-up picker of the settings
    // by the title of its row, which labels it, and by the option it shows, which Orca finds
    // where a value is looked for (its name is the option shown, which Orca takes for the
    // label's and does not read); the help buttons of
    // «О программе» by what they act on, with the row's second line as their description; the
    // transcript's tip with a close button the keyboard reaches; the extension step's install step
    // that names a key, by the key in words.
    void theControlIsReadAsItIs_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("states");
        const auto settings = [](SettingsTab tab) { return int(tab); };
        const QString combo = QStringLiteral("combo box");
        const QString button = QStringLiteral("push button");
        const QStringList focusable{QStringLiteral("focusable")};
        QTest::newRow("combo box, «Хранить звук»")
            << int(Place::Settings) << settings(SettingsTab::General) << combo << QStringLiteral("label=Хранить звук")
            << QStringLiteral("Хранить звук") << QString() << focusable;
        QTest::newRow("combo box, «Язык созвонов»")
            << int(Place::Settings) << settings(SettingsTab::Summary) << combo << QStringLiteral("label=Язык созвонов")
            << QStringLiteral("Язык созвонов") << QString() << focusable;
        QTest::newRow("combo box, «Где распознавать»")
            << int(Place::Settings) << settings(SettingsTab::Summary) << combo
            << QStringLiteral("label=Где распознавать") << QStringLiteral("Где распознавать") << QString() << focusable;
        QTest::newRow("combo box, «Язык резюме»")
            << int(Place::Settings) << settings(SettingsTab::Summary) << combo << QStringLiteral("label=Язык резюме")
            << QStringLiteral("Язык резюме") << QString() << focusable;
        QTest::newRow("«Написать»") << int(Place::Settings) << settings(SettingsTab::About) << button
                                   << QStringLiteral("Написать в поддержку") << QString() << QString() << focusable;
        QTest::newRow("«Открыть»")
            << int(Place::Settings) << settings(SettingsTab::About) << button << QStringLiteral("Открыть журнал записи")
            << QString()
            << QStringLiteral("Когда начался и кончился созвон, кто держал микрофон — приложи к письму, если что-то "
                              "не записалось")
            << focusable;
        QTest::newRow("«Скопировать» the report")
            << int(Place::Settings) << settings(SettingsTab::About) << button
            << QStringLiteral("Скопировать отчёт для поддержки") << QString()
            << QStringLiteral("Версия, система и настройки распознавания — без содержимого встреч и без ключей. "
                              "Вставь в письмо.")
            << focusable;
        QTest::newRow("«Показать»") << int(Place::Settings) << settings(SettingsTab::About) << button
                                   << QStringLiteral("Показать знакомство с Talvoren") << QString()
                                   << QStringLiteral("Онбординг с первого шага: разрешения, распознавание, расширение")
                                   << focusable;
        // The player bar's jumps are read by what they jump to, without their keys' symbols.
        QTest::newRow("«Следующий спикер»") << int(Place::Meeting) << 0 << button << QStringLiteral("Следующий спикер")
                                           << QString() << QString() << focusable;
        QTest::newRow("«Предыдущий спикер»") << int(Place::Meeting) << 0 << button << QStringLiteral("Предыдущий спикер")
                                            << QString() << QString() << focusable;
        QTest::newRow("the tip's «Закрыть подсказку»") << int(Place::Meeting) << 0 << button
                                                      << QStringLiteral("Закрыть подсказку") << QString() << QString()
                                                      << focusable;
        // The extension step's last install step: the key and the arrow that leads to it in words.
        QTest::newRow("the extension step's «Загрузить распакованное»")
            << int(Place::Onboarding) << OnboardingModel::raw(OnboardingModel::Step::Browser) << QStringLiteral("label")
            << QStringLiteral("«Загрузить распакованное», затем Контрол+L") << QString() << QString() << QStringList{};
    }

    void theControlIsReadAsItIs()
    {
        QFETCH(int, place);
        QFETCH(int, where);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, description);
        QFETCH(QStringList, states);
        go(Place(place), where);
        if (QTest::currentTestFailed())
            return;
        const std::optional<Read> read = this->read(role, name, {});
        QVERIFY2(read, "the reader did not find the control");
        // A key's symbols in a name are spelled out one by one; they belong in the tooltip.
        static const QRegularExpression keys(QStringLiteral("[⇧⌘←→↑↓↩⌫]|Ctrl\\+|Alt\\+|Esc\\b"));
        const QString heard = read->json.value(QStringLiteral("name")).toString();
        QVERIFY2(!heard.contains(keys), qPrintable(heard));
        if (!label.isEmpty()) {
            QCOMPARE(read->json.value(QStringLiteral("labels")).toArray(), QJsonArray{label});
            // Its name is the option it shows, never empty.
            QVERIFY(!read->json.value(QStringLiteral("name")).toString().isEmpty());
            // Its value, heard after the label, is the option it shows.
            const auto *picker = shown<QComboBox>(label);
            QVERIFY(picker);
            QVERIFY(!picker->currentText().isEmpty());
            QCOMPARE(read->json.value(QStringLiteral("value")).toString(), picker->currentText());
        }
        if (!description.isEmpty())
            QCOMPARE(read->json.value(QStringLiteral("description")).toString(), description);
        else
            QVERIFY(read->json.value(QStringLiteral("description")).toString() != name);
        for (const QString &state : std::as_const(states))
            QVERIFY2(read->has(state), qPrintable(state));
    }

    // The focused button is what Return presses, as Space does, and Alt+Down opens a button's
    // menu, typed on the X server: Return on «Играть» plays, and a screen reader hears the button
    // named «Пауза»; Alt+Down on «Скорость» opens the speed menu; in the clip sheet, Return on
    // «Скопировать» copies and does not ask where to save, as the sheet's default would; in the
    // onboarding, Return on «Назад» goes back, not on as the window's default would.
    void theFocusedButtonTakesTheKey_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::newRow("Return on «Играть»") << int(Place::Meeting) << 0 << QStringLiteral("Играть")
                                           << QStringLiteral("Return");
        QTest::newRow("Alt+Down on «Скорость»")
            << int(Place::Meeting) << 0 << QStringLiteral("Скорость: 1×") << QStringLiteral("alt+Down");
        QTest::newRow("Return on «Скопировать» in the clip sheet")
            << int(Place::Clip) << 0 << QStringLiteral("Скопировать") << QStringLiteral("Return");
        QTest::newRow("Return on «Назад» in the onboarding")
            << int(Place::Onboarding) << OnboardingModel::raw(OnboardingModel::Step::How) << QStringLiteral("Назад")
            << QStringLiteral("Return");
    }

    void theFocusedButtonTakesTheKey()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        QFETCH(int, place);
        QFETCH(int, where);
        QFETCH(QString, control);
        QFETCH(QString, key);
        go(Place(place), where);
        if (QTest::currentTestFailed())
            return;
        auto *button = qobject_cast<QAbstractButton *>(readAs(control));
        QVERIFY(button);
        QVERIFY(giveKeys(button));
        QSignalSpy clicked(button, &QAbstractButton::clicked);

        if (control == u"Играть") {
            Player *player = detailOf(*m_app)->player();
            QVERIFY(player && !player->isPlaying());
            const int seconds = 8;
            const std::unique_ptr<QProcess> listener = startLog(seconds, QStringLiteral("notice notification:Пауза"));
            QVERIFY(listener);
            type({key});
            QTRY_VERIFY(player->isPlaying());
            const std::optional<Heard> told = heardBy(*listener, seconds);
            player->pause();
            QVERIFY(told);
            // Renamed while it keeps the keyboard, which Orca does not read out for a button: the
            // new name is said as well.
            const QString missing = told->inOrder({QStringLiteral("name push button:Пауза"),
                                                   QStringLiteral("notice notification:Пауза")});
            QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" not heard in:\n") + told->lines.join(u'\n')));
            QCOMPARE(clicked.size(), 1);
        } else if (control.startsWith(u"Скорость")) {
            // The menu runs a loop of its own while it shows: it is seen, and closed, from there.
            QString opened;
            QTimer watch;
            watch.setInterval(50);
            connect(&watch, &QTimer::timeout, this, [&opened] {
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    opened = menu->title();
                    menu->close();
                }
            });
            watch.start();
            type({key});
            QTRY_COMPARE_WITH_TIMEOUT(opened, QStringLiteral("Скорость"), 10000);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        } else if (control == u"Назад") {
            OnboardingModel &model = m_app->onboardingModel();
            const std::unique_ptr<QProcess> listener =
                listen(QStringLiteral("focus:"), QStringLiteral("panel"), QStringLiteral("Talvoren"));
            QVERIFY(listener);
            type({key});
            QTRY_COMPARE(model.step(), OnboardingModel::Step::Welcome);
            QCOMPARE(clicked.size(), 1);
            // The step it went back to is read as it comes.
            QVERIFY2(heard(*listener), "the step gone back to was not heard");
        } else {
            ClipSheet *sheet = clipOf(*m_app);
            QVERIFY(sheet);
            QCOMPARE(button, static_cast<QAbstractButton *>(sheet->copyButton()));
            type({key});
            QTRY_COMPARE(clicked.size(), 1);
            // Once the copy is on the clipboard, all that the key set going has ended.
            QTRY_COMPARE_WITH_TIMEOUT(sheet->copyButton()->text(), QStringLiteral("Скопировано"), 30000);
            QVERIFY2(!sheet->findChild<QFileDialog *>(), "Return asked where to save");
        }
    }

    // What changes where no control of its own tells it is said to a screen reader as a notice,
    // heard on the bus as Orca hears a notification: a term added to the glossary and deleted
    // again, a text copied, the count of a search in the transcript, the timeline moved a step
    // with the keys (as the time it shows, not a bare number of seconds).
    void theChangeIsSaid_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("said");
        QTest::newRow("a term added") << "add" << QStringLiteral("Добавлено в словарь: Kubernetes");
        QTest::newRow("a term deleted") << "delete" << QStringLiteral("Удалено из словаря: Kubernetes");
        QTest::newRow("a text copied") << "copy" << QStringLiteral("Скопировано");
        QTest::newRow("the count of a search") << "find" << QStringLiteral("1 из 1");
        QTest::newRow("the timeline, a step") << "step" << QStringLiteral("00:05 из 01:30");
    }

    void theChangeIsSaid()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        QFETCH(QString, what);
        QFETCH(QString, said);
        const bool meeting = what == QLatin1String("find") || what == QLatin1String("step");
        go(meeting ? Place::Meeting : Place::Settings,
           int(what == QLatin1String("copy") ? SettingsTab::About : SettingsTab::Glossary));
        if (QTest::currentTestFailed())
            return;
        GlossarySettings *glossary = nullptr;
        if (!meeting) {
            const QList<QWidget *> widgets = QApplication::allWidgets();
            for (QWidget *widget : widgets)
                if (auto *page = qobject_cast<GlossarySettings *>(widget); page && page->isVisible())
                    glossary = page;
        }
        TranscriptView *view = m_app->mainWindow().findChild<TranscriptView *>();
        if (what == QLatin1String("step")) {
            // From the start: the step lands on five seconds.
            QVERIFY(view);
            QWidget *timeline = readAs(QStringLiteral("Таймлайн по спикерам"));
            QVERIFY(timeline);
            QVERIFY(giveKeys(timeline));
            Player *player = detailOf(*m_app)->player();
            QVERIFY(player);
            type({QStringLiteral("Home")});
            QTRY_COMPARE(player->time(), 0.0);
        }

        const auto addTerm = [glossary] {
            QLineEdit *field = glossary->addRow()->termField();
            field->setFocus(Qt::OtherFocusReason);
            field->setText(QStringLiteral("Kubernetes"));
            QTest::keyClick(field, Qt::Key_Return);
        };
        const auto termRow = [glossary]() -> GlossaryRow * {
            for (GlossaryRow *shown : glossary->shownRows())
                if (shown->entry().term == QLatin1String("Kubernetes"))
                    return shown;
            return nullptr;
        };
        if (what == QLatin1String("delete")) {
            QVERIFY(glossary);
            if (!termRow())
                addTerm();
            QTRY_VERIFY(termRow());
        }

        const std::unique_ptr<QProcess> listener =
            listen(QStringLiteral("object:state-changed:showing"), QStringLiteral("notification"), said);
        QVERIFY(listener);
        if (what == QLatin1String("add")) {
            QVERIFY(glossary);
            addTerm();
        } else if (what == QLatin1String("delete")) {
            termRow()->deleteButton()->click();
        } else if (what == QLatin1String("copy")) {
            auto *copy = qobject_cast<QAbstractButton *>(readAs(QStringLiteral("Скопировать отчёт для поддержки")));
            QVERIFY(copy);
            copy->click();
        } else if (what == QLatin1String("find")) {
            QVERIFY(view && view->find());
            view->find()->setOpen(true);
            QTRY_VERIFY(view->findBar() && view->findBar()->isVisible());
            view->find()->setQuery(QStringLiteral("план"));
        } else {
            type({QStringLiteral("Right")});
        }
        const std::optional<Read> told = heard(*listener);
        if (what == QLatin1String("find"))
            view->find()->setOpen(false);
        QVERIFY2(told, "not said");
        QCOMPARE(told->json.value(QStringLiteral("name")).toString(), said);
    }

    // What the listener heard, once it has ended.
    static std::optional<Heard> heardBy(QProcess &listener, int seconds)
    {
        if (!QTest::qWaitFor([&] { return listener.state() == QProcess::NotRunning; }, (seconds + 30) * 1000)
            || listener.exitCode() != 0)
            return std::nullopt;
        Heard heard;
        for (const QByteArray &line : listener.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                heard.lines << QJsonDocument::fromJson(line).object().value(QStringLiteral("line")).toString();
        return heard;
    }

    // What a listener on the bus hears while `act` runs and until this process has taken all that
    // came of it: once `wanted` is heard in order (or after a while, when it is not), every event
    // the X server and the event queue still hold is taken, and then a mark is told. The bus
    // brings the program's events in the order they were told, so the mark comes behind all of
    // them; the lines up to it are what was heard. A button's menu runs a loop of its own until it
    // closes: it is closed once the mark is heard, and not by a later row. None when the listener
    // did not start or did not end.
    std::optional<Heard> hearWhile(const QStringList &wanted, const std::function<void()> &act)
    {
        return hearWhile(std::function<QStringList()>([wanted] { return wanted; }), act);
    }

    // `wanted` is asked again as the lines come: what it holds may follow what the keys change.
    // Each of `said` is heard too, inside some line, before the mark is told.
    std::optional<Heard> hearWhile(const std::function<QStringList()> &wanted, const std::function<void()> &act,
                                   const QStringList &said = {})
    {
        const int seconds = 20;
        const std::unique_ptr<QProcess> listener = startLog(seconds + 30);
        if (!listener)
            return std::nullopt;
        // Never shown: a name given to it is told all the same.
        QWidget mark;
        const QString markName = QStringLiteral("Всё услышано");
        Heard heard;
        bool marked = false;
        bool reached = false;
        bool busy = false;
        const auto read = [&] {
            while (!reached && listener->canReadLine()) {
                const QString line =
                    QJsonDocument::fromJson(listener->readLine()).object().value(QStringLiteral("line")).toString();
                if (line.startsWith(QStringLiteral("name ")) && line.endsWith(u':' + markName))
                    reached = true;
                else
                    heard.lines << line;
            }
        };
        const auto setMark = [&] {
            settle();
            marked = true;
            mark.setAccessibleName(markName);
        };
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (busy || reached)
                return;
            busy = true;
            read();
            if (!marked && heard.inOrder(wanted()).isEmpty()
                && std::ranges::all_of(said, [&](const QString &text) { return heard.saying(text) > 0; }))
                setMark();
            if (reached)
                closePopups();
            busy = false;
        });
        watch.start();
        QObject scope;
        QTimer::singleShot(seconds * 1000, &scope, [&] {
            if (!marked)
                setMark();
        });
        // A listener that ends before its mark leaves no menu open.
        QTimer::singleShot((seconds + 30) * 1000, &scope, [] { closePopups(); });
        act();
        const bool ended = QTest::qWaitFor([&] { return reached; }, (seconds + 30) * 1000);
        watch.stop();
        listener->closeWriteChannel();
        if (!ended || !QTest::qWaitFor([&] { return listener->state() == QProcess::NotRunning; }, 30000)
            || listener->exitCode() != 0)
            return std::nullopt;
        return heard;
    }

    // The selected meeting as its row in the list is read.
    QString selectedRow() const
    {
        MeetingList *list = m_app->mainWindow().sidebar()->list();
        const std::optional<QString> selection = m_app->library().selection();
        for (int i = 0; selection && i < list->items().size(); ++i)
            if (!list->items().at(i).isHeader() && list->items().at(i).meeting->folder() == *selection)
                return list->spoken(i);
        return {};
    }

    static void closePopups()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    // Keys typed on the X server as a person without a mouse types them, and what a listener on
    // the bus hears meanwhile, as Orca hears it: the meeting list says which meeting is chosen
    // as the keyboard comes into it; a move by a word reads the word, also the move that ends a
    // selection; the next turn says who spoke and when, once; Return on a word is heard as the
    // correction's field holding it, and Escape there as the word again; Space in the transcript
    // says that it plays and that it paused, as Return or Space on a turn's time that it plays,
    // and Ctrl+C that it copied; a menu opened from the keyboard (in the transcript, on the list,
    // on a button) says its first item, a greyed one when nothing in it can be chosen; the
    // speaker's popover is told by its field; the notes have the keyboard once opened; a new
    // onboarding step is read by its title and explanation, and the step's warning is reached by
    // Tab; a meeting opened from the panel is where the keyboard lands in the main window.
    void whatTheReaderHears_data()
    {
        QTest::addColumn<int>("row");
        const QList<Hearing> all = hearings();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).tag) << i;
    }

    void whatTheReaderHears()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        QFETCH(int, row);
        const Hearing hearing = hearings().at(row);
        const auto cleanUp = qScopeGuard([this] {
            closePopups();
            screenReaderRuns(false);
            // Nothing a row opened or started is left to the next: a word's correction, playback.
            if (TranscriptView *view = transcriptOf(*m_app))
                view->setFixing(std::nullopt);
            if (MeetingDetail *detail = detailOf(*m_app); detail && detail->player())
                detail->player()->pause();
            Sidebar *sidebar = m_app->mainWindow().sidebar();
            if (!sidebar->searchField()->text().isEmpty()) {
                sidebar->searchField()->clear();
                QTRY_COMPARE(sidebar->list()->meetings().size(), m_app->library().meetings().size());
            }
        });
        m_app->library().setSelection(m_app->library().meetings().first()->folder());
        go(hearing.place, hearing.where);
        if (QTest::currentTestFailed())
            return;
        if (hearing.before)
            hearing.before(*m_app);
        // A meeting's title stands in the main window as well as in the panel.
        const QWidget *within = hearing.place == Place::Panel ? m_app->menuBar().panel() : nullptr;
        QWidget *target = hearing.control.isEmpty() ? QApplication::focusWidget() : nullptr;
        if (!hearing.control.isEmpty())
            QTRY_VERIFY2((target = readAs(hearing.control, within)), qPrintable(hearing.control));
        QVERIFY(target);
        QVERIFY(giveKeys(target));
        // What giving the keys told is over before the listener starts.
        settle();

        // The listener is told the keys that move the caret, which Orca hears from the desktop.
        qputenv("CONTROLREADER_KEYS", hearing.keys.join(u' ').toUtf8());
        const auto keysTold = qScopeGuard([] { qunsetenv("CONTROLREADER_KEYS"); });
        // {row} is the meeting selected once the keys are typed, which they may change.
        const auto withRow = [&](QStringList lines) {
            lines.replaceInStrings(QStringLiteral("{row}"), selectedRow());
            return lines;
        };
        const std::optional<Heard> heard =
            hearWhile([&] { return withRow(hearing.heard); }, [&] { type(hearing.keys); }, hearing.said);
        QVERIFY(heard);
        const QString selected = selectedRow();
        const QStringList wanted = withRow(hearing.heard);
        QString last = hearing.last;
        last.replace(QStringLiteral("{row}"), selected);
        const QString missing = heard->inOrder(wanted);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" not heard in:\n") + heard->lines.join(u'\n')));
        if (!last.isEmpty())
            QVERIFY2(heard->lastFocus().startsWith(last), qPrintable(heard->lines.join(u'\n')));
        if (hearing.once)
            for (const QString &line : std::as_const(wanted))
                QVERIFY2(heard->count(line) == 1, qPrintable(heard->lines.join(u'\n')));
        for (const QString &line : hearing.heardOnce)
            QVERIFY2(heard->count(line) == 1,
                     qPrintable(line + QStringLiteral(" not heard once in:\n") + heard->lines.join(u'\n')));
        for (const QString &text : hearing.said)
            QVERIFY2(heard->saying(text) == 1,
                     qPrintable(text + QStringLiteral(" not said once in:\n") + heard->lines.join(u'\n')));
        for (const QString &line : hearing.unheard)
            QVERIFY2(heard->count(line) == 0, qPrintable(line + QStringLiteral(" heard in:\n") + heard->lines.join(u'\n')));
        if (hearing.first)
            QVERIFY2(!heard->lines.isEmpty() && heard->lines.first().startsWith(wanted.first()),
                     qPrintable(heard->lines.join(u'\n')));
        if (hearing.keeps)
            QVERIFY(target->hasFocus());
        if (hearing.paged) {
            const std::optional<QString> selection = m_app->library().selection();
            QVERIFY(selection);
            QTRY_COMPARE(m_app->mainWindow().detailFolder(), selection);
            QVERIFY(m_app->mainWindow().detailPage() && m_app->mainWindow().detailPage()->isVisible());
        }
    }

    // A word corrected as a screen reader's user does it: the «Correct» action of its link (named
    // as shown, with the full stop after it) done over the bus opens the correction with the
    // word chosen in its field; the new word typed and Return write it into segments.json, and
    // the keyboard is back on the corrected word. Done twice, there and back, so the meeting is
    // as the other tests expect it.
    void aWordIsCorrectedThroughItsAction()
    {
        Meeting *meeting = m_app->library().meetings().first();
        const auto cleanUp = qScopeGuard([this] {
            closePopups();
            screenReaderRuns(false);
            if (TranscriptView *view = transcriptOf(*m_app))
                view->setFixing(std::nullopt);
        });
        m_app->library().setSelection(meeting->folder());
        go(Place::Meeting, 0);
        if (QTest::currentTestFailed())
            return;
        readerAt(1)(*m_app);
        if (QTest::currentTestFailed())
            return;
        TranscriptView *view = transcriptOf(*m_app);
        QVERIFY(view);
        // The reader works in the window that has the keyboard.
        QVERIFY(giveKeys(view));
        settle();
        const QString segments = QDir(meeting->folder()).filePath(QStringLiteral("segments.json"));
        const auto firstText = [&] {
            const std::optional<QList<Segment>> read = Segment::read(segments);
            return read && !read->isEmpty() ? read->first().text : QString();
        };
        const QString before = firstText();
        QVERIFY(before.startsWith(QStringLiteral("Доброе утро.")));
        for (const auto &[from, to] : {std::pair{QStringLiteral("утро"), QStringLiteral("вечер")},
                                       std::pair{QStringLiteral("вечер"), QStringLiteral("утро")}}) {
            QVERIFY(runReader({QStringLiteral("act"), QString::number(QCoreApplication::applicationPid()),
                               QStringLiteral("link"), from + u'.', {}, QStringLiteral("Correct")}));
            QTRY_VERIFY(view->fixing() && view->fixing()->text == from);
            QLineEdit *field = nullptr;
            QTRY_VERIFY((field = qobject_cast<QLineEdit *>(QApplication::focusWidget())));
            QTRY_COMPARE(field->selectedText(), from);
            typeText(field, to);
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_COMPARE(firstText(), QStringLiteral("Доброе ") + to + before.mid(QStringLiteral("Доброе утро").size()));
            QTRY_COMPARE(QApplication::focusWidget(), view);
            QCOMPARE(view->keyPart(), TranscriptView::KeyPart::Text);
            QCOMPARE(view->caret()->row, 0);
            QCOMPARE(view->caretWord(), std::optional<qsizetype>(1));
        }
    }

    // Work that moves faster than anyone listens is told without repeating itself, and the notice
    // that ends it is heard among it, as a listener on the bus hears them: a clip saved from its
    // sheet tells its progress from the bar that holds the keyboard meanwhile, then «Сохранено: …»;
    // a recording with the panel open tells its levels, nothing twice alike, and «Идёт запись» is
    // heard. How often they are told (at most once a second) is a figure of bench_toldpace.
    void workIsToldAtAPace_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("clip saved") << false;
        QTest::newRow("recording with the panel open") << true;
    }

    void workIsToldAtAPace()
    {
        QFETCH(bool, recording);
        const QString notice = recording ? QStringLiteral("notice notification:Идёт запись")
                                         : QStringLiteral("notice notification:Сохранено: ролик.mp4");
        go(recording ? Place::Panel : Place::Clip, 0);
        if (QTest::currentTestFailed())
            return;
        const int seconds = recording ? 8 : 60;
        // A voice that swells and fades in the microphone: the meters move all the time.
        QProcess voice;
        const QString sound = m_home->file(QStringLiteral("voice.wav"));
        if (recording)
            QVERIFY(TestAudio::make(sound,
                                    QStringLiteral("sine=frequency=300:sample_rate=48000,"
                                                   "volume='0.1+0.8*abs(sin(3*t))':eval=frame"),
                                    seconds + 4));
        const std::unique_ptr<QProcess> listener = startLog(seconds, recording ? QString() : notice);
        QVERIFY(listener);
        if (recording) {
            voice.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_feed"), sound});
            m_app->recorder().start();
        } else {
            ClipSheet *sheet = clipOf(*m_app);
            sheet->saveButton()->setFocus(Qt::TabFocusReason);
            sheet->saveTo(m_home->file(QStringLiteral("ролик.mp4")));
        }
        const std::optional<Heard> heard = heardBy(*listener, seconds);
        if (voice.state() != QProcess::NotRunning) {
            voice.kill();
            voice.waitForFinished();
        }
        if (recording) {
            const bool recorded = m_app->recorder().startedAt().has_value();
            m_app->recorder().discard();
            QTRY_VERIFY_WITH_TIMEOUT(!m_app->recorder().startedAt() && !m_app->recorder().starting(), 10000);
            m_app->recorder().dismissError();
            if (!recorded)
                QSKIP("nothing records on this desktop");
        }
        QVERIFY(heard);
        const QString all = heard->lines.join(u'\n');
        QVERIFY2(heard->count(notice) == 1, qPrintable(all));
        // Each node (the bar, or the two meters and the source) never tells the same thing twice
        // running.
        const QString told = recording ? QStringLiteral("description ") : QStringLiteral("value ");
        QHash<QString, QStringList> byNode;
        for (const QString &line : heard->lines)
            if (line.startsWith(told))
                byNode[line.section(u'=', 0, 0).section(QStringLiteral(" — "), 0, 0)] << line;
        for (auto it = byNode.cbegin(); it != byNode.cend(); ++it)
            for (qsizetype i = 1; i < it->size(); ++i)
                QVERIFY2(it->at(i) != it->at(i - 1), qPrintable(all));
        if (!recording) {
            // The keyboard waits on the bar, never on a part that says nothing.
            QVERIFY2(heard->count(QStringLiteral("focus progress bar:") + ClipSheet::renderingText) == 1, qPrintable(all));
            QCOMPARE(heard->count(QStringLiteral("focus filler:")), 0);
        }
    }

    // Ctrl+R typed on the X server in the tray's panel, whose keyboard is on «Записать созвон»,
    // starts a recording as a listener on the bus hears it: the keyboard lands on the button that
    // stops it, never on the auto-record switch below, and «Идёт запись» is heard once.
    void aRecordingFromThePanelIsHeard()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        const auto cleanUp = qScopeGuard([this] {
            Recorder &recorder = m_app->recorder();
            QTest::qWaitFor([&] { return !recorder.starting(); }, 10000);
            if (recorder.startedAt())
                recorder.discard();
            QTest::qWaitFor([&] { return !recorder.startedAt() && !recorder.starting(); }, 10000);
            recorder.dismissError();
            closePopups();
        });
        go(Place::Panel, 0);
        if (QTest::currentTestFailed())
            return;
        MenuPanel *panel = m_app->menuBar().panel();
        QWidget *record = nullptr;
        QTRY_VERIFY((record = readAs(QStringLiteral("Записать созвон"), panel)));
        QVERIFY(giveKeys(record));
        settle();
        const QString stop = QStringLiteral("focus push button:Остановить и расшифровать");
        const QString started = QStringLiteral("notice notification:") + RecordButton::startedText;
        const std::optional<Heard> heard = hearWhile({stop, started}, [&] { type({QStringLiteral("ctrl+r")}); });
        QVERIFY(heard);
        const QString all = heard->lines.join(u'\n');
        QVERIFY2(heard->inOrder({stop, started}).isEmpty(), qPrintable(all));
        QVERIFY2(heard->count(started) == 1, qPrintable(all));
        QVERIFY2(heard->count(QStringLiteral("focus check box:Автозапись")) == 0, qPrintable(all));
        QVERIFY2(heard->lastFocus().startsWith(stop), qPrintable(all));
        QVERIFY(m_app->recorder().startedAt());
    }

    // What the reader could not reach or name before: a failed row's «Повторить», pressed, processes
    // the meeting again; the search field's clear button is named and empties the field; a settings
    // tab that needs attention says so in its own description, with no unnamed child beside it, and
    // is never told as a value that changed.
    void theOtherNodes()
    {
        SettingsRoute::shared().setShown(false);
        m_app->onboardingWindow().hide();
        m_app->mainWindow().show();
        Meeting *meeting = m_app->library().meetings().first();
        meeting->setState(Meeting::State::failed(QStringLiteral("boom")));
        QSignalSpy states(meeting, &Meeting::stateChanged);
        MeetingList *list = m_app->mainWindow().sidebar()->list();
        QString row;
        for (int i = 0; i < list->items().size(); ++i)
            if (list->items().at(i).meeting == meeting)
                row = list->spoken(i);
        QVERIFY(!row.isEmpty());
        const std::optional<Read> retry = read(QStringLiteral("push button"), QStringLiteral("Повторить"), row);
        QVERIFY2(retry, "no «Повторить» inside the failed row");
        QVERIFY(runReader({QStringLiteral("act"), QString::number(QCoreApplication::applicationPid()),
                                               QStringLiteral("push button"), QStringLiteral("Повторить"), row,
                                               QStringLiteral("Press")}));
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 10000);

        QLineEdit *search = m_app->mainWindow().sidebar()->searchField();
        search->setText(QStringLiteral("Планёрка"));
        QVERIFY(runReader({QStringLiteral("act"), QString::number(QCoreApplication::applicationPid()),
                                               QStringLiteral("push button"), QStringLiteral("Очистить поиск"), {},
                                               QStringLiteral("Press")}));
        QTRY_COMPARE(search->text(), QString());

        // Built while a client listens to values, as Orca does: a tab's mark is no value it
        // could read, and is not told as one (Qt would warn of a value change with no value).
        SettingsRoute::shared().setShown(false);
        QTRY_VERIFY(!std::ranges::any_of(QApplication::allWidgets(), [](QWidget *widget) {
            return qobject_cast<SettingsScreen *>(widget) && widget->isVisible();
        }));
        const std::unique_ptr<QProcess> values = listen(QStringLiteral("object:property-change:accessible-value"),
                                                        QStringLiteral("page tab"), QStringLiteral("—"));
        QVERIFY(values);
        SettingsView::open(SettingsTab::General);
        QTRY_VERIFY(SettingsRoute::shared().shown());
        // The page has come after its tab, and the marks show what the permissions read says.
        QTRY_VERIFY(std::ranges::any_of(QApplication::allWidgets(), [](QWidget *widget) {
            auto *screen = qobject_cast<SettingsScreen *>(widget);
            return screen && screen->isVisible() && !screen->pageDue();
        }));
        QTRY_VERIFY(m_app->permissions().isLoaded());
        SidebarRow *attention = nullptr;
        for (SidebarRow *tab : m_app->mainWindow().findChildren<SidebarRow *>())
            if (tab->isVisible() && tab->needsAttention())
                attention = tab;
        if (!attention)
            QSKIP("no settings tab needs attention on this desktop");
        const std::optional<Read> tab = read(QStringLiteral("page tab"), attention->accessibleName(), {});
        QVERIFY(tab);
        QCOMPARE(tab->json.value(QStringLiteral("description")).toString(), QStringLiteral("Здесь что-то не настроено"));
        QCOMPARE(tab->json.value(QStringLiteral("children")).toArray(), QJsonArray());
    }
};

} // namespace ActionsTest

QTEST_MAIN(ActionsTest::TestAccessibleActions)
#include "tst_accessibleactions.moc"
