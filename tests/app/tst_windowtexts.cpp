// Every window the program shows, walked as assistive technology walks it (the accessibility
// tree of the running program, in its own process): the main window on a meeting's page with its
// header, summary, tasks and transcript and a refused recording beside the record button, each
// tab of the settings screen, each step of the onboarding, the tray's panel and a meeting's
// context menu. No name or description anywhere holds markup, a tag or an entity, which a screen
// reader would read aloud, nor a description a key's symbol or a key named in English, which it
// would spell or say in English (tool tips show them; what is heard says the key in words); and
// each window is read as a window by its title.
#include "app/talvorenapp.h"
#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/sidebar.h"
#include "menubar/menubar.h"
#include "menubar/menupanel.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/onboardingwindow.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "services/windowhandoff.h"
#include "settings/settingsroute.h"
#include "fakesoundoutput.h"
#include "libraryfixture.h"
#include "testenv.h"
#include "testmain.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// A tag, or an entity of escaped text.
const QRegularExpression markup(QStringLiteral(R"(<\s*/?\s*[A-Za-z][^>]*>|&(?:[A-Za-z]+|#[0-9]+|#x[0-9A-Fa-f]+);)"));

// A key's symbol, or a key named as written on it.
const QRegularExpression keys(QStringLiteral(R"([⇧⌘⌥↩⌫]|\b(?:Ctrl|Alt|Shift|Super|Return|Enter|Esc|Escape)\b)"));

// A name that shows on screen is read as it shows; a description is what a tool tip has to say
// in words.
bool unspoken(const QString &name, const QString &description)
{
    return markup.match(name).hasMatch() || markup.match(description).hasMatch() || keys.match(description).hasMatch();
}

// Every node under `node` whose name or description holds markup or whose description holds keys
// as written, as
// "role: name | description".
void collect(QAccessibleInterface *node, QStringList &found, QSet<QAccessibleInterface *> &seen, int depth = 0)
{
    if (!node || !node->isValid() || depth > 80 || seen.contains(node))
        return;
    seen.insert(node);
    const QString name = node->text(QAccessible::Name);
    const QString description = node->text(QAccessible::Description);
    if (unspoken(name, description))
        found << QStringLiteral("%1: %2 | %3").arg(node->role(), 0, 16).arg(name, description);
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), found, seen, depth + 1);
}

// Each such node on a line of its own; empty when there is none.
QString unspokenIn(QObject *window)
{
    QStringList found;
    QSet<QAccessibleInterface *> seen;
    collect(QAccessible::queryAccessibleInterface(window), found, seen);
    return found.join(QLatin1Char('\n'));
}

// How many nodes a walk from `window` reaches: a walk that stops at the window finds nothing.
int reached(QObject *window)
{
    QStringList found;
    QSet<QAccessibleInterface *> seen;
    collect(QAccessible::queryAccessibleInterface(window), found, seen);
    return int(seen.size());
}

} // namespace

class TestWindowTexts : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TalvorenApp> m_app;

    MainWindow &window() { return m_app->mainWindow(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<TempHome>();
        const QString root = m_home->file(QStringLiteral("Library"));
        qputenv("TALVOREN_LIBRARY", root.toUtf8());
        qunsetenv("XCTestConfigurationFilePath");
        Defaults::setLaunchArguments({});
        // Texts as a person would have them: nothing in them looks like markup, so whatever does
        // was made so by the program.
        MeetingSpec spec;
        spec.folder = QStringLiteral("planning");
        spec.date = QDateTime::currentDateTime().addDays(-1);
        spec.title = QStringLiteral("Планёрка по релизу");
        spec.link = QStringLiteral("https://meet.example.org/abc-defg-hij");
        spec.names = {{QStringLiteral("SPEAKER_00"), QStringLiteral("Анна Петрова")}};
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 40}, {QStringLiteral("SPEAKER_01"), 20}};
        spec.shortPoints = {QStringLiteral("Релиз переносим на четверг")};
        spec.tasks = {QStringLiteral("Собрать сборку к среде")};
        spec.notes = QStringLiteral("Спросить про бюджет");
        QVERIFY(LibraryFixture::write(root, spec));
        Defaults::standard().setBoolean(QStringLiteral("onboarded"), false);
        Defaults::standard().setBoolean(QStringLiteral("summaryExpanded"), true);

        // The onboarding's last step plays its sound: nothing is to outlive the run.
        PlatformLayers layers = PlatformLayers::linuxDesktop();
        layers.sound = std::make_shared<FakeSoundOutput>();
        m_app = std::make_unique<TalvorenApp>(layers);
        m_app->launch({QStringLiteral("talvoren")});
        QTRY_VERIFY(m_app->library().isLoaded());
        QCOMPARE(m_app->library().meetings().size(), 1);
        WindowHandOff::setPending(MainWindow::id);
        QVERIFY(window().isVisible());
        m_app->library().setSelection(m_app->library().meetings().first()->folder());
    }

    void cleanupTestCase()
    {
        m_app.reset();
        qunsetenv("TALVOREN_LIBRARY");
        Defaults::resetStandard();
        m_home.reset();
    }

    void theMainWindowOnAMeeting()
    {
        SettingsRoute::shared().setShown(false);
        // A recording asked for and refused (no sound server offscreen, or no microphone) says so
        // beside the button, in words.
        m_app->recorder().start();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->recorder().starting(), 10000);
        QTRY_VERIFY(window().detailPage() && window().detailPage()->isVisible());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&window());
        QCOMPARE(face->role(), QAccessible::Window);
        QVERIFY(reached(&window()) > 100);
        QCOMPARE(unspokenIn(&window()), QString());
        m_app->recorder().dismissError();
    }

    void eachSettingsTab_data()
    {
        QTest::addColumn<int>("tab");
        for (SettingsTab tab : {SettingsTab::General, SettingsTab::Recording, SettingsTab::Summary, SettingsTab::Glossary,
                                SettingsTab::Extension, SettingsTab::Permissions, SettingsTab::About})
            QTest::newRow(qPrintable(SettingsTabInfo::storedName(tab))) << int(tab);
    }

    void eachSettingsTab()
    {
        QFETCH(int, tab);
        SettingsView::open(SettingsTab(tab));
        QTRY_VERIFY(SettingsRoute::shared().shown());
        QApplication::processEvents();
        QVERIFY(reached(&window()) > 100);
        QCOMPARE(unspokenIn(&window()), QString());
    }

    void eachOnboardingStep_data()
    {
        QTest::addColumn<int>("step");
        for (OnboardingModel::Step step : OnboardingModel::allSteps())
            QTest::newRow(qPrintable(QString::number(OnboardingModel::raw(step)))) << OnboardingModel::raw(step);
    }

    void eachOnboardingStep()
    {
        QFETCH(int, step);
        OnboardingWindow &onboarding = m_app->onboardingWindow();
        onboarding.open();
        m_app->onboardingModel().go(*OnboardingModel::step(step));
        QTRY_VERIFY(onboarding.screen());
        QApplication::processEvents();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&onboarding);
        QCOMPARE(face->role(), QAccessible::Window);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Добро пожаловать в Talvoren"));
        QVERIFY(reached(&onboarding) > 10);
        QCOMPARE(unspokenIn(&onboarding), QString());
    }

    void theTrayPanel()
    {
        m_app->menuBar().showPanel();
        MenuPanel *panel = m_app->menuBar().panel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(reached(panel) > 20);
        QCOMPARE(unspokenIn(panel), QString());
        panel->hide();
    }

    void aMeetingsContextMenu()
    {
        SettingsRoute::shared().setShown(false);
        window().show();
        window().activateWindow();
        MeetingList *list = window().sidebar()->list();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = static_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(reached(menu) > 4);
        QCOMPARE(unspokenIn(menu), QString());
        menu->close();
    }
};

QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
