/*
 * Builds the whole application object inside the test process and checks which windows, dialogs,
 * notifications and quit requests come of it. A test sets the environment and the stored defaults
 * first, then constructs TalvorenApp, usually calls launch() with a command line, and acts through
 * menu actions, key events, window closes or WindowHandOff. Settings, the settings route, the quit
 * request and environment variables are shared by the whole process, so they are put back between
 * tests, by init() and cleanup() or by the test that changed them.
 */
#include "app/appdelegate.h"
#include "app/talvorenapp.h"
#include "engine/engine.h"
#include "services/paths.h"
#include "library/library.h"
#include "mainwindow/mainwindow.h"
#include "fakenotificationcenter.h"
#include "menubar/backgroundnotice.h"
#include "menubar/menubar.h"
#include "onboarding/onboardingwindow.h"
#include "services/defaults.h"
#include "services/quitrequest.h"
#include "services/windowhandoff.h"
#include "settings/settingsroute.h"
#include "mainwindow/sheet.h"
#include "menubar/menupanel.h"
#include "testenv.h"
#include "testmain.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

// Qt Test calls init() and cleanup() around every test function and also around each data row, so
// every row of startWindow() begins with a home of its own.
class TestTalvorenApp : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

    // Searches one level deep, the direct entries of each top-level menu, and compares the full
    // text, so an entry inside a submenu is not found. Each entry of the menu bar is expected to
    // carry a menu. Returns null when no text matches.
    static QAction *action(QMainWindow &w, const QString &text)
    {
        for (QAction *menu : w.menuBar()->actions())
            for (QAction *a : menu->menu()->actions())
                if (a->text() == text)
                    return a;
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::setLaunchArguments({});
        // The route outlives each TalvorenApp. Without this, a test that ended on the About tab
        // with the settings shown would hand that state to the next one.
        SettingsRoute::shared().setShown(false);
        SettingsRoute::shared().setTab(SettingsTab::General);
        // Several tests set this variable and leave it set; startWindow() and others depend on it
        // being absent.
        qunsetenv("XCTestConfigurationFilePath");
    }

    void cleanup()
    {
        // Reset while the temporary home still exists; the home is let go only afterwards.
        Defaults::resetStandard();
        m_home.reset();
    }

    void testRunOpensNothingButWiresTheHandOff()
    {
        // With this variable set, launch() shows no window, so whatever appears later was opened
        // by the test's own step.
        qputenv("XCTestConfigurationFilePath", "/dev/null");
        TalvorenApp app;
        app.launch({"talvoren"});
        QVERIFY(!app.hasVisibleWindow());
        QVERIFY(app.menuBar().started());
        QVERIFY(WindowHandOff::hasOpener());
        // The opener runs within this call: the next check does not spin the event loop first.
        WindowHandOff::setPending(QStringLiteral("main"));
        QVERIFY(app.mainWindow().isVisible());
    }

    void startWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<QString>("visible");
        // An empty `visible` means neither window, as both comparisons then expect false. The last
        // two rows differ only in --autostart, so that argument alone accounts for the missing
        // main window.
        QTest::newRow("first launch") << QStringList{"talvoren"} << false << "onboarding";
        QTest::newRow("onboarded") << QStringList{"talvoren"} << true << "main";
        QTest::newRow("login item") << QStringList{"talvoren", "--autostart"} << true << "";
    }

    void startWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, onboarded);
        QFETCH(QString, visible);
        Defaults::standard().setBoolean("onboarded", onboarded);
        TalvorenApp app;
        app.launch(arguments);
        QCOMPARE(app.mainWindow().isVisible(), visible == "main");
        QCOMPARE(app.onboardingWindow().isVisible(), visible == "onboarding");
        if (visible == "main") {
            QCOMPARE(app.mainWindow().windowTitle(), QString("Talvoren"));
            QCOMPARE(app.mainWindow().objectName(), QString("main"));
        }
    }

    // Offscreen there is no tray host: the first closing of the last window is told, once.
    void closingTheLastWindowWithoutATrayIsToldOnce()
    {
        Defaults::standard().setBoolean("onboarded", true);
        // Held by the test as well as by the layers, so the test can read what the application
        // posted.
        auto center = std::make_shared<FakeNotificationCenter>();
        PlatformLayers layers = PlatformLayers::linuxDesktop();
        layers.notifications = center;
        TalvorenApp app(layers);
        app.launch({"talvoren"});
        QVERIFY(app.mainWindow().isVisible());
        // windowHandle() is null until the native window has been created, hence the visibility
        // check before it.
        app.mainWindow().windowHandle()->close();
        QTRY_COMPARE(center->added.size(), 1);
        QCOMPARE(center->added.first().identifier, BackgroundNotice::identifier);
        app.reopen();
        QVERIFY(app.mainWindow().isVisible());
        app.mainWindow().windowHandle()->close();
        // QTRY_COMPARE would pass at once here, since the count is already 1. The wait gives a
        // second notice time to arrive before the count is compared.
        QTest::qWait(50);
        QCOMPARE(center->added.size(), 1);
    }

    void reopenWithoutAVisibleWindowShowsTheStartWindow()
    {
        Defaults::standard().setBoolean("onboarded", true);
        TalvorenApp app;
        app.launch({"talvoren", "--autostart"});
        QVERIFY(!app.hasVisibleWindow());
        app.reopen();
        QVERIFY(app.mainWindow().isVisible());
    }

    void settingsCommandsOpenTheMainWindow()
    {
        qputenv("XCTestConfigurationFilePath", "/dev/null");
        TalvorenApp app;
        app.launch({"talvoren"});
        QAction *about = action(app.mainWindow(), "О программе Talvoren");
        QAction *settings = action(app.mainWindow(), "Настройки…");
        QVERIFY(about && settings);
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

        // No window is open yet, so the command has to show the main window as well as choose the
        // tab.
        about->trigger();
        QVERIFY(app.mainWindow().isVisible());
        QVERIFY(SettingsRoute::shared().shown());
        QCOMPARE(SettingsRoute::shared().tab(), SettingsTab::About);

        // Closing the main window hides the settings screen; "Настройки…" brings both
        // back on the tab last shown.
        app.mainWindow().close();
        QVERIFY(!SettingsRoute::shared().shown());
        settings->trigger();
        QVERIFY(app.mainWindow().isVisible());
        QVERIFY(SettingsRoute::shared().shown());
        QCOMPARE(SettingsRoute::shared().tab(), SettingsTab::About);
    }

    void theQuitKeyAsksToQuitFromEveryWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("the main window") << QStringLiteral("main");
        QTest::newRow("the settings over it") << QStringLiteral("settings");
        QTest::newRow("the onboarding window") << QStringLiteral("onboarding");
        QTest::newRow("the tray's panel") << QStringLiteral("panel");
    }

    void theQuitKeyAsksToQuitFromEveryWindow()
    {
        QFETCH(QString, window);
        qputenv("XCTestConfigurationFilePath", "/dev/null");
        TalvorenApp app;
        app.launch({"talvoren"});
        int asked = 0;
        // Counts the requests in place of quitting, so the test process lives through the key
        // press.
        QuitRequest::shared().decideBy([&asked] { ++asked; });
        QWidget *target = nullptr;
        if (window == QStringLiteral("main")) {
            app.openWindow(MainWindow::id);
            target = &app.mainWindow();
        } else if (window == QStringLiteral("settings")) {
            SettingsView::open(SettingsTab::General);
            QTRY_VERIFY(app.mainWindow().settingsSheet()->dialog());
            target = app.mainWindow().settingsSheet()->dialog();
        } else if (window == QStringLiteral("onboarding")) {
            app.openWindow(OnboardingWindow::id);
            target = &app.onboardingWindow();
        } else {
            app.menuBar().showPanel();
            QTRY_VERIFY(app.menuBar().panel());
            target = app.menuBar().panel();
        }
        QVERIFY(target);
        QTRY_VERIFY(target->isVisible());
        // The panel is a popup, which takes the keys without becoming the active window.
        if (window == QStringLiteral("panel")) {
            QTRY_COMPARE(QApplication::activePopupWidget(), target);
        } else {
            target->activateWindow();
            // activeWindow() is a top-level widget. window() gives the target itself if it is one,
            // and otherwise the window that contains it.
            QTRY_COMPARE(QApplication::activeWindow(), target->window());
        }
        // The key goes where a typed one would, to the focused widget, or to the target when
        // nothing has focus.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : target;
        QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
        // keyClick() delivers the event before it returns, so no waiting is needed. 0 means the
        // window ignored the key, 2 that it was handled twice.
        QCOMPARE(asked, 1);
        // The request's decider belongs to the application object, which is going.
        QuitRequest::shared().decideBy(nullptr);
    }

    void qtsOwnTextsSpeakRussian()
    {
        qputenv("XCTestConfigurationFilePath", "/dev/null");
        // Never launched: the translations must be in place once the constructor is done.
        TalvorenApp app;

        QFileDialog dialog(nullptr, "Открыть запись…");
        // A native dialog would have no QDialogButtonBox child to look at.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Open)->text().remove(u'&'), QString("Открыть"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'), QString("Отмена"));

        QLineEdit field;
        field.setText("текст");
        // createStandardContextMenu() leaves the menu to the caller to delete.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        // Looks for a part of the text, since an entry can also carry a mnemonic mark and, after a
        // tab, its shortcut.
        QVERIFY2(texts.join('|').contains("Копировать"), qPrintable(texts.join('|')));
        QVERIFY(!texts.join('|').contains("Copy"));
    }

    void quittingLetsTheEngineStopOnItsOwn()
    {
        // A real library with a stand-in engine that ends only when asked, and takes its time.
        const QString library = m_home->file("library");
        qputenv("TALVOREN_LIBRARY", library.toUtf8());
        const QString tools = Paths::toolsFolder();
        QVERIFY(QDir().mkpath(tools));
        Engine::resetPlaces();
        QFile uv(tools + "/uv");
        QVERIFY(uv.open(QIODevice::WriteOnly));
        // $0 is the script's own path, so the marks appear beside it as uv.running and uv.stopped.
        // The trap is set before uv.running is touched: once the test sees that file, a TERM is
        // sure to be caught. A shell runs a trap only after its current command ends, so the short
        // sleeps keep the reaction within about 0.05 s. 143 is 128 + 15, the usual status for an
        // end by SIGTERM.
        uv.write("#!/bin/sh\n"
                 "trap 'sleep 0.5; touch \"$0.stopped\"; exit 143' TERM\n"
                 "touch \"$0.running\"\n"
                 "echo '{\"stage\":\"audio\",\"progress\":0}'\n"
                 "while :; do sleep 0.05; done\n");
        // Closed before it is run: the text has to reach the disk, and Linux refuses to execute a
        // file still open for writing.
        uv.close();
        uv.setPermissions(uv.permissions() | QFileDevice::ExeOwner);
        const QString audio = m_home->file("import/a.m4a");
        QVERIFY(QDir().mkpath(QFileInfo(audio).path()));
        QFile(audio).open(QIODevice::WriteOnly);

        {
            TalvorenApp app;
            app.library().add({audio});
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tools + "/uv.running"), 10000);
        }
        // Nothing waited after the application object went: its exit did.
        QVERIFY(QFile::exists(tools + "/uv.stopped"));
        qunsetenv("TALVOREN_LIBRARY");
        Engine::resetPlaces();
    }

    void openRecordingAsksForTheImportPanel()
    {
        qputenv("XCTestConfigurationFilePath", "/dev/null");
        const QString calls = m_home->file("calls-march");
        {
            // The first application object must be gone before the second is built below, so the
            // folder has to survive the object that learned it.
            TalvorenApp app;
            app.launch({"talvoren"});
            WindowHandOff::setPending(QStringLiteral("main"));
            QAction *open = action(app.mainWindow(), "Открыть запись…");
            QVERIFY(open);
            QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
            open->trigger();
            // trigger() returns with the panel still open, so the panel does not block its caller.
            QVERIFY(app.importing());
            QFileDialog *dialog = app.mainWindow().findChild<QFileDialog *>();
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->isVisible());
            // The home folder at first, never the folder the program was started in.
            QVERIFY(QDir::currentPath() != QDir::homePath());
            QCOMPARE(dialog->directory().absolutePath(), QDir::homePath());
            dialog->reject();
            QVERIFY(!app.importing());

            // Then the folder the last recordings came from.
            QVERIFY(QDir().mkpath(calls));
            QFile recording(calls + "/standup.m4a");
            QVERIFY(recording.open(QIODevice::WriteOnly));
            recording.close();
            open->trigger();
            // The pointer is fetched anew on every try, as each opening may bring a new dialog and
            // the earlier one may be deleted; isVisible() is reached only once one is found.
            QTRY_VERIFY((dialog = app.mainWindow().findChild<QFileDialog *>()) && dialog->isVisible());
            // The path typed into the panel's name field, as a person pastes one.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            QTest::keyClicks(name, recording.fileName());
            QTest::keyClick(name, Qt::Key_Return);
            // Waits until the dialog is gone as a child, not merely hidden, so that the next
            // search cannot return the old one.
            QTRY_VERIFY(!app.mainWindow().findChild<QFileDialog *>());
            open->trigger();
            QTRY_VERIFY((dialog = app.mainWindow().findChild<QFileDialog *>()) && dialog->isVisible());
            // The folder is taken from the typed path, /standup.m4a under `calls`; the panel was
            // never browsed there.
            QCOMPARE(dialog->directory().absolutePath(), calls);
            dialog->reject();
        }
        // The next run, too, opens where the last recordings came from.
        TalvorenApp app;
        app.launch({"talvoren"});
        WindowHandOff::setPending(QStringLiteral("main"));
        action(app.mainWindow(), "Открыть запись…")->trigger();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = app.mainWindow().findChild<QFileDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->directory().absolutePath(), calls);
        dialog->reject();
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// slots to be found and linked.
QTEST_MAIN(TestTalvorenApp)
#include "tst_talvorenapp.moc"
