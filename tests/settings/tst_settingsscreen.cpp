// The settings screen offscreen, over a permission model of stand-ins and hand-set setup
// statuses: which tabs carry the warning mark, the sidebar's keys, a fresh page for every tab,
// the first permission reading, and where the keyboard focus goes when a page appears.
#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "permissionsbench.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "settings/providerrows.h"
#include "settings/recognitionsection.h"
#include "settings/settingscontrols.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "settings/settingssidebar.h"
#include "settings/summarysettings.h"
#include "loglines.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/unsavedsettingline.h"
#include "unwritablefile.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Tabs = QList<SettingsTab>;
Q_DECLARE_METATYPE(SettingsTab)

namespace {

const Tabs allTabs{SettingsTab::General,   SettingsTab::Recording,   SettingsTab::Summary, SettingsTab::Glossary,
                   SettingsTab::Extension, SettingsTab::Permissions, SettingsTab::About};

} // namespace

class TestSettingsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<PermissionsBench> m_bench;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<SettingsScreen> m_screen;

    void build()
    {
        m_screen = std::make_unique<SettingsScreen>(SettingsModels{*m_setup, m_bench->permissions()});
    }

    void show()
    {
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        QApplication::setActiveWindow(m_screen.get());
    }

    Tabs marked() const
    {
        Tabs out;
        for (SettingsTab tab : allTabs)
            if (m_screen->sidebar()->row(tab)->needsAttention())
                out << tab;
        return out;
    }

    bool press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_screen->sidebar(), &event);
        return event.isAccepted();
    }

private Q_SLOTS:
    void initTestCase()
    {
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_bench = std::make_unique<PermissionsBench>(m_home->path());
        m_setup = std::make_unique<Setup>();
        // The summary key counts only for a provider of the user's own.
        Settings::setSummaryProvider(SummaryProvider::OpenAI);
        SettingsRoute::shared().setTab(SettingsTab::General);
        SettingsRoute::shared().setShown(false);
    }

    void cleanup()
    {
        m_screen.reset();
        m_setup.reset();
        m_bench.reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void marksFollowProblemsAndPermissions_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("systemAudio");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<int>("summaryProblems");
        QTest::addColumn<bool>("engineProblem");
        QTest::addColumn<Tabs>("expected");

        QTest::newRow("nothing wrong") << true << true << true << true << 0 << false << Tabs{};
        QTest::newRow("not read yet: no mark, though nothing is granted")
            << false << false << false << true << 0 << false << Tabs{};
        QTest::newRow("microphone missing") << true << false << true << true << 0 << false << Tabs{SettingsTab::Permissions};
        QTest::newRow("system sound missing") << true << true << false << true << 0 << false << Tabs{SettingsTab::Permissions};
        QTest::newRow("only notifications refused") << true << true << true << false << 0 << false << Tabs{};
        QTest::newRow("two summary problems give one mark")
            << true << true << true << true << 2 << false << Tabs{SettingsTab::Summary};
        QTest::newRow("engine problem marks the about tab")
            << true << true << true << true << 0 << true << Tabs{SettingsTab::About};
        QTest::newRow("everything at once") << true << false << true << true << 1 << true
                                            << Tabs{SettingsTab::Summary, SettingsTab::Permissions, SettingsTab::About};
    }

    void marksFollowProblemsAndPermissions()
    {
        QFETCH(bool, read);
        QFETCH(bool, microphone);
        QFETCH(bool, systemAudio);
        QFETCH(bool, notifications);
        QFETCH(int, summaryProblems);
        QFETCH(bool, engineProblem);
        QFETCH(Tabs, expected);

        m_bench->setMicrophone(microphone);
        m_bench->setSystemAudio(systemAudio);
        m_bench->notifications().granted = notifications;
        if (read) {
            QVERIFY(m_bench->refresh());
            QCOMPARE(m_bench->permissions().notifications().kind == PermissionStatus::Kind::Granted, notifications);
        }
        const auto ok = Setup::Status::ok(QStringLiteral("хорошо"));
        m_setup->setEngine(engineProblem ? Setup::Status::problem(QStringLiteral("Нет uv")) : ok);
        m_setup->setSummary(summaryProblems >= 1 ? Setup::Status::problem(QStringLiteral("Ключ OpenAI не подошёл")) : ok);
        m_setup->setHuggingFace(summaryProblems >= 2 ? Setup::Status::problem(QStringLiteral("Токен не подошёл")) : ok);

        Tabs rule;
        for (SettingsTab tab : allTabs)
            if (SettingsView::needsAttention(tab, *m_setup, m_bench->permissions()))
                rule << tab;
        QCOMPARE(rule, expected);

        build();
        QCOMPARE(marked(), expected);
    }

    // The marks change while the screen is shown, with the mark's colour and what assistive
    // technologies read.
    void marksFollowLiveChanges()
    {
        m_bench->setMicrophone(false);
        m_setup->setSummary(Setup::Status::ok(QStringLiteral("Ключ OpenAI работает")));
        SettingsRoute::shared().setTab(SettingsTab::Summary);
        build();
        QCOMPARE(marked(), Tabs{});

        // The screen reads the permissions once when it comes.
        QVERIFY(!m_bench->permissions().isLoaded());
        show();
        QTRY_VERIFY(m_bench->permissions().isLoaded());
        QTRY_COMPARE(marked(), Tabs{SettingsTab::Permissions});

        m_setup->setSummary(Setup::Status::problem(QStringLiteral("Ключ OpenAI не подошёл")));
        QCOMPARE(marked(), (Tabs{SettingsTab::Summary, SettingsTab::Permissions}));

        SidebarRow *selected = m_screen->sidebar()->row(SettingsTab::Summary);
        SidebarRow *other = m_screen->sidebar()->row(SettingsTab::Permissions);
        QVERIFY(selected->isSelected());
        QVERIFY(selected->mark()->isSelected());
        QVERIFY(!other->mark()->isSelected());
        QCOMPARE(other->mark()->toolTip(), QString("Здесь что-то не настроено"));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(other);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Value), QString("Нужно внимание"));
        QCOMPARE(face->role(), QAccessible::PageTab);
        QVERIFY(QAccessible::queryAccessibleInterface(selected)->state().selected);
        QCOMPARE(QAccessible::queryAccessibleInterface(m_screen->sidebar()->row(SettingsTab::General))->text(QAccessible::Value),
                 QString());

        m_setup->setSummary(Setup::Status::ok(QStringLiteral("Ключ OpenAI работает")));
        QCOMPARE(marked(), Tabs{SettingsTab::Permissions});
    }

    void theKeysWalkTheTabs_data()
    {
        QTest::addColumn<SettingsTab>("from");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<Tabs>("visited");

        QTest::newRow("up on the first tab stays") << SettingsTab::General << QList<int>{Qt::Key_Up}
                                                   << Tabs{SettingsTab::General};
        QTest::newRow("six downs reach the about tab")
            << SettingsTab::General << QList<int>(6, Qt::Key_Down)
            << Tabs{SettingsTab::Recording, SettingsTab::Summary, SettingsTab::Glossary, SettingsTab::Extension,
                    SettingsTab::Permissions, SettingsTab::About};
        QTest::newRow("down on the last tab stays") << SettingsTab::About << QList<int>{Qt::Key_Down}
                                                    << Tabs{SettingsTab::About};
        QTest::newRow("down from the glossary crosses the group gap")
            << SettingsTab::Glossary << QList<int>{Qt::Key_Down} << Tabs{SettingsTab::Extension};
        QTest::newRow("up from the extension crosses it back")
            << SettingsTab::Extension << QList<int>{Qt::Key_Up} << Tabs{SettingsTab::Glossary};
        QTest::newRow("End goes to the last tab") << SettingsTab::Summary << QList<int>{Qt::Key_End}
                                                  << Tabs{SettingsTab::About};
        QTest::newRow("Home goes to the first tab") << SettingsTab::Permissions << QList<int>{Qt::Key_Home}
                                                    << Tabs{SettingsTab::General};
        QTest::newRow("End on the last tab stays, Home from it")
            << SettingsTab::About << QList<int>{Qt::Key_End, Qt::Key_Home, Qt::Key_Home}
            << Tabs{SettingsTab::About, SettingsTab::General, SettingsTab::General};
    }

    void theKeysWalkTheTabs()
    {
        QFETCH(SettingsTab, from);
        QFETCH(QList<int>, keys);
        QFETCH(Tabs, visited);

        SettingsRoute::shared().setTab(from);
        build();
        show();
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->sidebar());
        QCOMPARE(m_screen->sidebar()->focusPolicy(), Qt::StrongFocus);
        Tabs seen;
        for (int key : keys) {
            // Every arrow is spent on the sidebar, at the ends too.
            QVERIFY(press(key));
            seen << SettingsRoute::shared().tab();
            QCOMPARE(m_screen->tab(), SettingsRoute::shared().tab());
            QCOMPARE(m_screen->title()->text(), m_screen->sidebar()->row(m_screen->tab())->text());
        }
        QCOMPARE(seen, visited);
        // Other keys go on to whoever wants them.
        QVERIFY(!press(Qt::Key_Left));
    }

    void clickingARowSelectsItsTab()
    {
        build();
        show();
        QTest::mouseClick(m_screen->sidebar()->row(SettingsTab::About), Qt::LeftButton);
        QCOMPARE(SettingsRoute::shared().tab(), SettingsTab::About);
        QCOMPARE(m_screen->title()->text(), QString("О программе"));
        QVERIFY(m_screen->sidebar()->row(SettingsTab::About)->isSelected());
        QVERIFY(!m_screen->sidebar()->row(SettingsTab::General)->isSelected());
    }

    // What the user was in the middle of on a page is gone after a change of tab and back.
    void everyTabBuildsAFreshPage()
    {
        SettingsRoute::shared().setTab(SettingsTab::Summary);
        build();
        show();
        auto *page = qobject_cast<SummarySettings *>(m_screen->page());
        QVERIFY(page);
        QVERIFY(page->provider()->modelNameRow()->isHidden());
        page->provider()->modelPicker()->pick(QStringLiteral("custom"));
        QVERIFY(!page->provider()->modelNameRow()->isHidden());

        QPointer<QWidget> old = page;
        SettingsRoute::shared().setTab(SettingsTab::Glossary);
        // The page before leaves the screen at once and is gone once the event loop turns.
        QVERIFY(!old || (old->isHidden() && m_screen->page() != old));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        QCOMPARE(m_screen->title()->text(), QString("Словарь"));
        SettingsRoute::shared().setTab(SettingsTab::Summary);
        page = qobject_cast<SummarySettings *>(m_screen->page());
        QVERIFY(page);
        // "Другая…" with no name was the page's own state: the new page starts from the stored model.
        QVERIFY(page->provider()->modelNameRow()->isHidden());
        QCOMPARE(page->provider()->modelPicker()->value(), QString("default"));
    }

    // A full or read-only home: a choice the settings file does not take is told once, under
    // the title of the page it was made on, the control shows what is kept, and the log has
    // one line. Another tab starts without it.
    void aChoiceTheFileDoesNotTakeIsToldOnce()
    {
        LogLines log(m_home->file("Talvoren.log"));
        SettingsRoute::shared().setTab(SettingsTab::Summary);
        build();
        show();
        auto *page = qobject_cast<SummarySettings *>(m_screen->page());
        QVERIFY(page);
        SettingsCombo *where = page->recognition()->wherePicker();
        const QString shown = where->value();
        QVERIFY(m_screen->unsaved()->isHidden());
        UnwritableFile stuck(m_home->file(".config/Talvoren/Talvoren.conf"));
        if (!stuck.held())
            QSKIP("this file system cannot make a file immutable");

        where->setFocus(Qt::TabFocusReason);
        // The arrow key that picks the other place, as a user of the keyboard does.
        const Qt::Key other = where->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up;
        QTest::keyClick(where, other);
        QVERIFY(m_screen->unsaved()->isVisible());
        QCOMPARE(m_screen->unsaved()->text(), QString("Настройка не сохранилась — файл настроек не записывается"));
        QVERIFY(!Settings::recognition());
        QCOMPARE(where->value(), shown);
        QTest::keyClick(where, other);
        QVERIFY(m_screen->unsaved()->isVisible());
        QCOMPARE(log.take().filter("не сохранилась"), QStringList{"настройка «recognition» не сохранилась: файл "
                                         + m_home->file(".config/Talvoren/Talvoren.conf") + " не записывается"});

        SettingsRoute::shared().setTab(SettingsTab::Glossary);
        QVERIFY(m_screen->unsaved()->isHidden());
    }

    void titlesAndSizeOfTheScreen()
    {
        build();
        QCOMPARE(m_screen->size(), QSize(880, 620));
        QCOMPARE(m_screen->sidebar()->width(), 228);
        QStringList titles;
        for (SettingsTab tab : allTabs) {
            SettingsRoute::shared().setTab(tab);
            titles << m_screen->title()->text();
            QCOMPARE(m_screen->sidebar()->row(tab)->text(), m_screen->title()->text());
        }
        QCOMPARE(titles, (QStringList{"Основные", "Запись", "Расшифровка", "Словарь", "Расширение", "Разрешения",
                                      "О программе"}));
        QCOMPARE(QAccessible::queryAccessibleInterface(m_screen->title())->role(), QAccessible::Heading);
    }

    // The heading is named by the tab shown, whichever came first.
    void theHeadingNamesTheTabShown()
    {
        SettingsRoute::shared().setTab(SettingsTab::Recording);
        build();
        QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(m_screen->title());
        QCOMPARE(heading->role(), QAccessible::Heading);
        QCOMPARE(heading->text(QAccessible::Name), QString("Запись"));
        for (SettingsTab tab : {SettingsTab::Glossary, SettingsTab::General, SettingsTab::About}) {
            SettingsRoute::shared().setTab(tab);
            QCOMPARE(heading->text(QAccessible::Name), m_screen->title()->text());
            QCOMPARE(heading->text(QAccessible::Name), m_screen->sidebar()->row(tab)->text());
        }
        QCOMPARE(heading->text(QAccessible::Name), QString("О программе"));
    }

    // A page never opens with the caret in one of its fields, even when the window had put it
    // there.
    void noTextFieldKeepsTheFocusWhenAPageAppears()
    {
        SettingsRoute::shared().setTab(SettingsTab::Summary);
        build();
        show();
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->sidebar());
        SettingsRoute::shared().setTab(SettingsTab::General);
        SettingsRoute::shared().setTab(SettingsTab::Summary);
        auto *page = qobject_cast<SummarySettings *>(m_screen->page());
        page->provider()->keyField()->setFocus();
        QCOMPARE(QApplication::focusWidget(), page->provider()->keyField());
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->sidebar());
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
