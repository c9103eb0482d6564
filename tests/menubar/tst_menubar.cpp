// The tray scene's start-up wiring and its panel, without a tray host.
#include "fakenotificationcenter.h"
#include "faketraysources.h"
#include "library/library.h"
#include "library/notifier.h"
#include "menubar/menubar.h"
#include "menubar/menupanel.h"
#include "services/windowhandoff.h"
#include "testenv.h"
#include "testmain.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

// Drives a MenuBar built on fake recorder, permission and notification objects, and watches what
// comes out as window ids, recorder calls and signals. start() gives the bar an opener, which
// receives an id left in WindowHandOff beforehand as well as ids set later. That hand-off is
// static and outlives each bar, so cleanup() resets it between tests. Window openings are checked
// straight after the call, while recorder calls are awaited through the event loop.
class TestMenuBar : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

private Q_SLOTS:
    void init() { m_home = std::make_unique<TempHome>(); }

    void cleanup()
    {
        // The hand-off is static, and the openers given to it capture local lists by reference:
        // one left behind would write to a list that no longer exists.
        WindowHandOff::reset();
        m_home.reset();
    }

    void aWindowAskedForEarlyOpensOnceStarted()
    {
        MenuBar bar;
        WindowHandOff::setPending(QStringLiteral("onboarding"));
        QStringList opened;
        bar.start([&](const QString &id) { opened << id; });
        QCOMPARE(opened, QStringList{"onboarding"});
        // Delivery empties the slot, so the same id is not delivered twice.
        QVERIFY(!WindowHandOff::pending());
        // A second start changes nothing.
        bar.start([&](const QString &id) { opened << "second " + id; });
        // Had the second opener taken over, this would add "second main".
        WindowHandOff::setPending(QStringLiteral("main"));
        QCOMPARE(opened, (QStringList{"onboarding", "main"}));
    }

    void theHotKeyStartsByHandThenStops()
    {
        FakeTrayRecorder recorder;
        MenuBarModels models;
        models.recorder = &recorder;
        MenuBar bar(models);
        std::function<void()> action;
        QStringList order;
        MenuBar::HotKey hotKey;
        hotKey.setAction = [&](std::function<void()> given) {
            order << "action";
            action = std::move(given);
        };
        hotKey.registerStored = [&] { order << "register"; };
        bar.start([&](const QString &) { order << "opener"; }, hotKey);
        WindowHandOff::setPending(QStringLiteral("main"));
        // The action is set before the key is registered, so a press cannot arrive with nothing to
        // run. The opener comes last because it is setPending(), after start(), that calls it.
        QCOMPARE(order, (QStringList{"action", "register", "opener"}));
        QVERIFY(action);

        // Each press runs in a task of its own, after the press has returned.
        action();
        QVERIFY(recorder.calls.isEmpty());
        QTRY_COMPARE(recorder.calls, QStringList{"start"});
        QVERIFY(recorder.startedAt());
        // The same action finishes this time, because startedAt() now holds a value.
        action();
        QTRY_COMPARE(recorder.calls, (QStringList{"start", "finish"}));
        QVERIFY(!recorder.startedAt());
    }

    void aNotificationOfAGoneMeetingClearsTheSelection()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + "/Есть"));
        Meta meta;
        meta.source = root.path() + "/Есть/a.m4a";
        meta.addedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        QVERIFY(meta.write(root.path() + "/Есть/meta.json"));
        LibraryOptions options;
        options.root = root.path();
        options.fullUserName = QStringLiteral("Тест Тестов");
        Library library(options);
        QTRY_VERIFY(library.isLoaded());
        // Selected beforehand, so that the empty selection checked below shows a clearing and not
        // just the initial state.
        library.setSelection(root.path() + "/Есть");

        Notifier notifier(std::make_shared<FakeNotificationCenter>());
        MenuBarModels models;
        models.library = &library;
        models.notifier = &notifier;
        MenuBar bar(models);
        QStringList opened;
        bar.start([&](const QString &id) { opened << id; });
        // This folder was never created, so no meeting matches it: the old selection is dropped
        // and the main window opens instead of the meeting.
        Q_EMIT notifier.openMeetingRequested(root.path() + "/Удалена");
        QCOMPARE(library.selection(), std::nullopt);
        QCOMPARE(opened, QStringList{"main"});
        Q_EMIT notifier.openMeetingRequested(root.path() + "/Есть");
        QCOMPARE(library.selection(), std::optional(root.path() + "/Есть"));
        // A meeting found is opened with the keyboard on it.
        QCOMPARE(opened, (QStringList{"main", "meeting"}));
    }

    void thePanelIsBuiltOnItsFirstOpening()
    {
        FakeTrayRecorder recorder;
        FakeTrayPermissions permissions;
        MenuBarModels models;
        models.recorder = &recorder;
        models.permissions = &permissions;
        MenuBar bar(models);
        QVERIFY(!bar.panel());
        bar.togglePanel();
        QVERIFY(bar.panel());
        QTRY_VERIFY(bar.panel()->isVisible());
        QCOMPARE(permissions.refreshes, 1);
        // Closing hides the panel but keeps the object, so panel() can still be dereferenced on
        // the next line.
        bar.togglePanel();
        QVERIFY(!bar.panel()->isVisible());
        QSignalSpy quit(&bar, &MenuBar::quitRequested);
        bar.showPanel();
        QVERIFY(bar.panel()->isVisible());
        Q_EMIT bar.panel()->quitRequested();
        QCOMPARE(quit.count(), 1);
    }
};

static int run(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestMenuBar test;
    return QTest::qExec(&test, argc, argv);
}
TALVOREN_TEST_RUNNER(run)
#include "tst_menubar.moc"
