// The record button against a stand-in recorder: its form, label, help and name in each state
// of the recorder, what a click does, the stop icon, the pulse and the clock; and the window's
// two places for it.
#include "engine/setup.h"
#include "faketraysources.h"
#include "libraryfixture.h"
#include "library/library.h"
#include "mainwindow/detailcolumn.h"
#include "mainwindow/mainwindow.h"
#include "permissions/permissions.h"
#include "mainwindow/recordbutton.h"
#include "mainwindow/sidebar.h"
#include "services/reducemotion.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/tooltip.h"

#include <QMenu>
#include <QSignalSpy>
#include <QAccessible>
#include <QTest>
#include <QTimer>
#include <QTextDocument>
#include <QToolButton>

#include <memory>

namespace {

const QDateTime started = QDateTime(QDate(2025, 3, 12), QTime(14, 0), Qt::UTC);

// What a tooltip reads as once drawn.
QString rendered(const QString &tip)
{
    QTextDocument document;
    document.setHtml(tip);
    // A tip wrapped in a table has empty lines around it.
    return document.toPlainText().trimmed();
}

void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace

class TestRecordButton : public QObject {
    Q_OBJECT

    std::shared_ptr<FixedReduceMotion> m_motion;
    std::unique_ptr<FakeTrayRecorder> m_recorder;
    std::unique_ptr<QWidget> m_host;
    RecordButton *m_button = nullptr;

    void make()
    {
        m_host = std::make_unique<QWidget>();
        m_button = new RecordButton(m_recorder.get(), m_host.get());
        m_button->setNow([] { return started.addSecs(7); });
        m_host->resize(300, 60);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void setState(const QString &state)
    {
        if (state == "starting")
            m_recorder->setStarting(true);
        else if (state == "recording")
            m_recorder->setStartedAt(started);
        else if (state == "error")
            m_recorder->setError(QStringLiteral("Нет доступа к <b>микрофону</b>"));
    }

private Q_SLOTS:
    void init()
    {
        m_motion = std::make_shared<FixedReduceMotion>(true);
        ReduceMotion::install(m_motion);
        m_recorder = std::make_unique<FakeTrayRecorder>();
    }

    void cleanup()
    {
        m_host.reset();
        m_recorder.reset();
    }

    void formFollowsTheRecorder_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("plate");
        QTest::newRow("idle") << "idle" << false << "Записать" << RecordButton::idleTip << true;
        QTest::newRow("error") << "error" << false << "Записать" << "Нет доступа к <b>микрофону</b>" << true;
        QTest::newRow("starting") << "starting" << true << "Запускаю…" << RecordButton::busyTip << true;
        QTest::newRow("recording") << "recording" << true << "0:07" << RecordButton::busyTip << false;
    }

    void formFollowsTheRecorder()
    {
        QFETCH(QString, state);
        QFETCH(bool, busy);
        QFETCH(QString, label);
        QFETCH(QString, tip);
        QFETCH(bool, plate);
        make();
        setState(state);
        QCOMPARE(m_button->form(), busy ? RecordButton::Form::Busy : RecordButton::Form::Idle);
        QCOMPARE(m_button->idleButton()->isVisible(), !busy);
        QCOMPARE(m_button->capsule()->isVisible(), busy);
        QCOMPARE(m_button->label(), label);
        QCOMPARE(m_button->tip(), tip);
        // Outside text in the tooltip is shown as written, never as markup, on the form shown,
        // and a screen reader reads it there as it stands, but for the keys it names, said in words.
        QWidget *shown = busy ? m_button->capsule() : static_cast<QWidget *>(m_button->idleButton());
        QCOMPARE(rendered(shown->toolTip()), tip);
        QCOMPARE(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Description), ToolTip::spoken(tip));
        QCOMPARE(m_button->toolTip(), QString());
        QCOMPARE(m_button->plateShown(), plate);
        if (busy)
            QCOMPARE(m_button->capsule()->accessibleName(),
                     state == "starting" ? RecordButton::startingText : RecordButton::recordingName);

        // The recorder clears its state: the idle form returns.
        m_recorder->setStarting(false);
        m_recorder->setStartedAt(std::nullopt);
        m_recorder->setError(std::nullopt);
        QCOMPARE(m_button->form(), RecordButton::Form::Idle);
        QCOMPARE(m_button->tip(), RecordButton::idleTip);
        QVERIFY(m_button->plateShown());
    }

    void clicksStartAndStop()
    {
        make();
        QTest::mouseClick(m_button->idleButton(), Qt::LeftButton, {}, QPoint(20, m_button->idleButton()->height() / 2));
        QCOMPARE(m_recorder->calls, QStringList{"start"});
        QCOMPARE(m_button->form(), RecordButton::Form::Busy);
        QTest::mouseClick(m_button->capsule(), Qt::LeftButton, {}, m_button->capsule()->rect().center());
        QCOMPARE(m_recorder->calls, (QStringList{"start", "finish"}));
        QCOMPARE(m_button->form(), RecordButton::Form::Idle);

        // While starting the click asks to stop, which the recorder ignores: the form stays.
        m_recorder->calls.clear();
        m_recorder->setStarting(true);
        QTest::mouseClick(m_button->capsule(), Qt::LeftButton, {}, m_button->capsule()->rect().center());
        QCOMPARE(m_recorder->calls, QStringList{"finish"});
        QCOMPARE(m_button->form(), RecordButton::Form::Busy);
        QCOMPARE(m_button->label(), RecordButton::startingText);
        // The start time comes: the clock replaces the text.
        m_recorder->setStartedAt(started);
        QCOMPARE(m_button->label(), QString("0:07"));
    }

    void theMenuOpensARecording()
    {
        make();
        QSignalSpy asked(m_button, &RecordButton::importRequested);
        QMenu *menu = m_button->menu();
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QString("Открыть запись…"));
        menu->actions().first()->trigger();
        QCOMPARE(asked.count(), 1);
        QVERIFY(m_recorder->calls.isEmpty());
    }

    // A screen reader presses «Записать» as a click does: its first action records, its second
    // shows the menu, after the press has been answered.
    void aScreenReaderPressesToRecord()
    {
        make();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(m_button->idleButton());
        QCOMPARE(face->text(QAccessible::Name), QString("Записать"));
        QAccessibleActionInterface *actions = face->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames().mid(0, 2), (QStringList{QAccessibleActionInterface::pressAction(),
                                                                 QAccessibleActionInterface::showMenuAction()}));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_recorder->calls, QStringList{"start"});
        QVERIFY(!m_button->menu()->isVisible());

        m_recorder->setStartedAt(std::nullopt);
        m_recorder->calls.clear();
        QCOMPARE(m_button->form(), RecordButton::Form::Idle);
        // The menu runs a loop of its own while it shows: seen and closed from inside it, however
        // late it comes.
        bool shown = false;
        connect(
            m_button->menu(), &QMenu::aboutToShow, m_button->menu(),
            [this, &shown] {
                QTimer::singleShot(0, m_button->menu(), [this, &shown] {
                    shown = m_button->menu()->isVisible();
                    m_button->menu()->close();
                });
            },
            Qt::SingleShotConnection);
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(!m_button->menu()->isVisible());
        QTRY_VERIFY(shown);
        QVERIFY(m_recorder->calls.isEmpty());
    }

    void theStopIconOnlyWithAStartTime()
    {
        make();
        m_recorder->setStarting(true);
        hover(m_button->capsule(), true);
        QVERIFY(!m_button->stopIconShown());
        QCOMPARE(m_button->stopIconAmount(), 0.0);
        // The recording starts under the pointer.
        m_recorder->setStartedAt(started);
        QVERIFY(m_button->stopIconShown());
        QCOMPARE(m_button->stopIconAmount(), 1.0);
        const int wide = m_button->sizeHint().width();
        hover(m_button->capsule(), false);
        QVERIFY(!m_button->stopIconShown());
        QCOMPARE(m_button->stopIconAmount(), 0.0);
        QVERIFY(m_button->sizeHint().width() < wide);
    }

    void theDotPulsesUnlessMotionIsReduced()
    {
        make();
        m_recorder->setStartedAt(started);
        QVERIFY(!m_button->isPulsing());
        QCOMPARE(m_button->dotOpacity(), 1.0);

        m_recorder->setStartedAt(std::nullopt);
        m_motion->set(false);
        m_recorder->setStartedAt(started);
        QVERIFY(m_button->isPulsing());
        QTRY_VERIFY(m_button->dotOpacity() < 0.9);
        // Reduce motion switched on mid-pulse: the dot stands still, fully drawn.
        m_motion->set(true);
        QVERIFY(!m_button->isPulsing());
        QCOMPARE(m_button->dotOpacity(), 1.0);
        // Idle again: nothing pulses.
        m_motion->set(false);
        m_recorder->setStartedAt(std::nullopt);
        QVERIFY(!m_button->isPulsing());
    }

    void theClockCounts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "0:00";
        QTest::newRow("seconds") << qint64(7) << "0:07";
        QTest::newRow("minutes") << qint64(754) << "12:34";
        QTest::newRow("last second before the hour") << qint64(3599) << "59:59";
        QTest::newRow("an hour") << qint64(3600) << "1:00:00";
        QTest::newRow("hours") << qint64(3723) << "1:02:03";
        QTest::newRow("ten hours") << qint64(36000) << "10:00:00";
        QTest::newRow("a start time ahead of the clock") << qint64(-5) << "0:00";
    }

    void theClockCounts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(RecordButton::clockText(seconds), text);
        make();
        m_recorder->setStartedAt(started);
        // Whole seconds only: 999 ms later still shows the same second.
        m_button->setNow([seconds] { return started.addSecs(seconds).addMSecs(999); });
        QCOMPARE(m_button->label(), text);
    }

    void theWindowHasTwoPlacesForIt()
    {
        TempHome home;
        const QString root = home.file("library");
        QVERIFY(QDir().mkpath(root));
        std::unique_ptr<Library> library = LibraryFixture::open(LibraryFixture::options(root));
        Setup setup;
        Permissions permissions;
        MainWindow window(*library, setup, permissions);
        QVERIFY(!window.sidebarRecordButton());
        window.setRecorder(*m_recorder);
        QSignalSpy asked(&window, &MainWindow::importRequested);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RecordButton *side = window.sidebarRecordButton();
        RecordButton *detail = window.detailRecordButton();
        QVERIFY(side && detail);
        QVERIFY(window.sidebarRecordSlot()->isAncestorOf(side));
        QVERIFY(window.detailColumn()->recordSlot()->isAncestorOf(detail));
        // Over the sidebar while it shows, in the detail bar while it is hidden.
        QVERIFY(side->isVisible());
        QVERIFY(!detail->isVisible());
        window.setSidebarHidden(true);
        QVERIFY(detail->isVisible());
        window.setSidebarHidden(false);
        QVERIFY(!detail->isVisible());

        // Both follow the recorder; neither has its plate while a recording runs.
        m_recorder->setStartedAt(started);
        QVERIFY(!side->plateShown() && !detail->plateShown());
        QCOMPARE(side->form(), RecordButton::Form::Busy);
        m_recorder->setStartedAt(std::nullopt);
        m_recorder->setStarting(true);
        QVERIFY(side->plateShown() && detail->plateShown());
        m_recorder->setStarting(false);

        side->menu()->actions().first()->trigger();
        detail->menu()->actions().first()->trigger();
        QCOMPARE(asked.count(), 2);
    }
};

QTEST_MAIN(TestRecordButton)
#include "tst_recordbutton.moc"
