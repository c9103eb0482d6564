// The meeting page offscreen on a test library: the side panel's rules (stored choice, width,
// hiding on narrow pages, tabs, the edge drag), the load task, the page of a transcript that
// cannot be read, the removed-audio note, the actions menu, what the page hands the main window,
// and the naming box opened and closed with the keys.

#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "library/unreadableresults.h"
#include "mainwindow/detailcolumn.h"
#include "meeting/headerparts.h"
#include "meeting/meetingdetail.h"
#include "meeting/meetingheader.h"
#include "meeting/meetingparts.h"
#include "meeting/meetingprogressview.h"
#include "meeting/speakerrenameview.h"
#include "meeting/statepages.h"
#include "player/player.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "settings/settingsroute.h"
#include "transcript/playerbar.h"
#include "transcript/transcriptfind.h"
#include "transcript/transcriptview.h"
#include "ui/buttonstyles.h"
#include "ui/popover.h"

#include "brokenresults.h"
#include "fakeplayback.h"
#include "filesizelimit.h"
#include "loglines.h"
#include "manualclock.h"
#include "meetingfixture.h"
#include "testenv.h"
#include "testmain.h"
#include "typedtext.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <sys/stat.h>

using Panel = MeetingDetail::Panel;

// Drives MeetingDetail through Qt Test with a fake playback backend that the test answers by hand.
// init() and cleanup() run around each data row, so settings, backends and the temporary home
// start afresh. Most page tests write a fixture folder, build a Meeting and a page on it, show the
// page and wait for its loaded signal before looking at turns, player or state page. Several
// layout tests put turns in memory with Meeting::load() instead and look without waiting. The
// Meeting is declared before the page that gets its raw pointer, so the page is destroyed first.
class TestMeetingDetail : public QObject {
    Q_OBJECT

    // The page's bottom element in its column: centred, inside, clear of the panel; the note's
    // link opens the settings.
    void checkBottom(MeetingDetail &page, bool removed)
    {
        // QVERIFY and QCOMPARE return only from this helper when they fail, so the calling test
        // goes on to its next statement although the test is already marked as failed.
        QWidget *element = page.bottomElement();
        QVERIFY(element);
        // Exactly one of two widgets may be the bottom element: the note when the audio is gone,
        // the player bar otherwise. The casts bring both to the base type that bottomElement()
        // returns, so this compares pointers.
        QCOMPARE(element, removed ? static_cast<QWidget *>(page.audioRemovedNote())
                                  : static_cast<QWidget *>(page.playerBar()));
        QWidget *column = page.column();
        // The geometry checks below read element->geometry() as column coordinates, which holds
        // only while the element is a direct child of the column.
        QCOMPARE(element->parentWidget(), column);
        // The bar's own shadow lies outside what it shows.
        const QRect shown = element->geometry().marginsRemoved(removed ? QMargins() : element->contentsMargins());
        // The message carries the left and right edges and the column width, since a bare failed
        // contains() would not tell on which side the element sticks out.
        QVERIFY2(column->rect().contains(shown), qPrintable(QStringLiteral("%1 in %2").arg(
                     QString::number(shown.left()) + "," + QString::number(shown.right()),
                     QString::number(column->width()))));
        // QRect::right() is left + width - 1, hence the extra -1 for the free space on the right.
        // In a column 900 wide, an element 600 wide at x = 150 has right() = 749, and 900 - 1 -
        // 749 = 150 equals the left gap. One pixel of difference is allowed because an odd
        // remainder cannot be halved evenly.
        QVERIFY(qAbs(shown.left() - (column->width() - 1 - shown.right())) <= 1);
        QVERIFY(shown.width() > 200);
        // At least ten pixels stay free underneath: in a column 640 high the last row of the
        // element may be 629 at most.
        QVERIFY(shown.bottom() < column->height() - 10);
        const QRect inPage(column->mapTo(&page, shown.topLeft()), shown.size());
        // The panel stands beside the column, so inside the column is clear of it.
        const QRect columnInPage(column->mapTo(&page, QPoint()), column->size());
        // Both rectangles are mapped to page coordinates by the same column, so this checks that
        // the element keeps within the column's part of the page, where the side panel does not
        // reach.
        QVERIFY(columnInPage.contains(inPage));
        if (removed) {
            // The note stands under the transcript, not over its rows: nothing fades under it,
            // and in a low window the first rows and the tip would be read through it.
            const QRect transcript = page.transcript()->geometry();
            QVERIFY2(!transcript.intersects(shown), qPrintable(QStringLiteral("transcript to %1, note from %2").arg(
                                                         QString::number(transcript.bottom()), QString::number(shown.top()))));
            // The link is looked up by type, so the note is expected to hold one push button; with
            // a second one findChild() could return the other.
            auto *link = element->findChild<QPushButton *>();
            QVERIFY(link && link->isVisible() && link->width() > 20);
            // The link's geometry is relative to the note, so the note's position is added to
            // compare it with a rectangle in column coordinates.
            QVERIFY(shown.contains(link->geometry().translated(element->pos())));
            // SettingsRoute is shared by the whole process. It is closed first, so that finding it
            // shown afterwards proves the click did it, and closed again at the end so that the
            // next check starts from the same state.
            SettingsRoute::shared().setShown(false);
            QTest::mouseClick(link, Qt::LeftButton);
            QVERIFY(SettingsRoute::shared().shown());
            QCOMPARE(SettingsRoute::shared().tab(), SettingsTab::General);
            SettingsRoute::shared().setShown(false);
        }
    }

    // Root of the files of one data row. It is created in init() and destroyed in cleanup(), after
    // the locals of the test function, pages and meetings among them, are gone.
    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<ManualClock> m_clock;
    // Backends in the order they were made, not owned here: the unique_ptr goes to whoever asked
    // for the backend. An entry may be used only while that owner lives, which is why init()
    // empties the list.
    QList<FakePlayback *> m_backends;

    // Writes the fixture conversation to a folder of this name and returns a meeting on it with no
    // turns in memory yet; reading them is left to the page. No audio.m4a is written, so a test
    // that wants the audio present creates that file itself.
    std::unique_ptr<Meeting> meetingIn(const QString &name, bool processed)
    {
        const QString folder = m_home->file(name);
        MeetingFixture::write(folder, MeetingFixture::conversation());
        Meta meta;
        // Set so that a test can see the load clear it again.
        meta.fresh = true;
        auto meeting = std::make_unique<Meeting>(folder, meta, m_home->path());
        meeting->setState(processed ? Meeting::State::done() : Meeting::State::queued());
        return meeting;
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and, for a data-driven one, before every row.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_clock = std::make_shared<ManualClock>();
        m_backends.clear();
        // The factory runs whenever a player needs a backend. It notes the raw pointer before
        // handing over ownership, which is how a test later answers an open request or asks what
        // was opened.
        PlaybackBackend::install([this] {
            auto backend = std::make_unique<FakePlayback>(m_clock);
            m_backends.append(backend.get());
            return backend;
        });
    }

    void cleanup()
    {
        // The factory captures this, so it is taken out after each row and does not outlive the
        // test object.
        PlaybackBackend::install(nullptr);
        m_home.reset();
        Defaults::resetStandard();
    }

    void storedPanel_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Panel>("panel");
        // A null QString stands for nothing stored: storedPanel() then skips the write, and the
        // default, the chat, is expected.
        QTest::newRow("none") << QString() << Panel::Chat;
        QTest::newRow("notes") << "notes" << Panel::Notes;
        QTest::newRow("hidden") << "hidden" << Panel::Hidden;
        // The match is exact, including case: "Notes" is not "notes" and falls back to the chat
        // like any unknown value.
        QTest::newRow("anything else") << "Notes" << Panel::Chat;
    }

    void storedPanel()
    {
        QFETCH(QString, stored);
        QFETCH(Panel, panel);
        if (!stored.isNull())
            Settings::setPanel(stored);
        auto meeting = meetingIn(QStringLiteral("m"), true);
        MeetingDetail page(meeting.get(), nullptr, nullptr);
        QCOMPARE(page.storedPanel(), panel);
        // No row stores a width, so this is the default width.
        QCOMPARE(page.storedPanelWidth(), 352.0);
    }

    // The minimum is worked out from two measured widths and kept between 260 and 480. The inputs
    // 24 and 52 end at the lower limit, 200 and 300 already add up to 500 and end at the upper
    // one, and the middle row gives a whole number from fractional inputs.
    void panelMin_data()
    {
        QTest::addColumn<qreal>("chat");
        QTest::addColumn<qreal>("notes");
        QTest::addColumn<qreal>("min");
        QTest::newRow("raised to 260") << 24.0 << 52.0 << 260.0;
        QTest::newRow("measured") << 60.2 << 90.1 << 313.0;
        QTest::newRow("never above 480") << 200.0 << 300.0 << 480.0;
    }

    void panelMin()
    {
        QFETCH(qreal, chat);
        QFETCH(qreal, notes);
        QFETCH(qreal, min);
        QCOMPARE(MeetingDetail::panelMinFor(chat, notes), min);
        // The real minimum depends on the measured text, so on fonts and style; only its limits
        // can be checked here.
        QVERIFY(MeetingDetail::panelMin() >= 260 && MeetingDetail::panelMin() <= 480);
    }

    // The rows follow from 380 pixels being kept for the column. A page 700 wide leaves 320, so a
    // stored 352 is drawn at 320. A page 600 wide leaves 220, less than the minimum of 260, so the
    // panel is hidden. At 1400 the remaining 1020 is capped at 480.
    void panelRules_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("stored");
        QTest::addColumn<Panel>("shown");
        QTest::addColumn<qreal>("widest");
        QTest::addColumn<qreal>("drawn");
        QTest::newRow("700 wide: shown, at most 320") << 700.0 << 352.0 << Panel::Chat << 320.0 << 320.0;
        // A hidden panel still gets the minimum as its widths, not the 220 that would be left, so
        // the width functions do not go below the minimum even when panelFor() hides the panel.
        QTest::newRow("600 wide: hidden") << 600.0 << 352.0 << Panel::Hidden << 260.0 << 260.0;
        // A width of 0 means the page has no size yet. The panel is then shown and only the 480
        // limit applies, so a stored 600 becomes 480.
        QTest::newRow("not measured: up to 480") << 0.0 << 600.0 << Panel::Chat << 480.0 << 480.0;
        QTest::newRow("wide page") << 1400.0 << 300.0 << Panel::Chat << 480.0 << 300.0;
        // A stored width under the minimum is raised to it: 100 is drawn as 260.
        QTest::newRow("below the minimum") << 1400.0 << 100.0 << Panel::Chat << 480.0 << 260.0;
    }

    void panelRules()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, stored);
        QFETCH(Panel, shown);
        QFETCH(qreal, widest);
        QFETCH(qreal, drawn);
        // The minimum is passed as a fixed 260 instead of panelMin(), so the expected numbers do
        // not depend on the fonts of the machine.
        QCOMPARE(MeetingDetail::panelFor(Panel::Chat, width, 260), shown);
        QCOMPARE(MeetingDetail::widestPanel(width, 260), widest);
        QCOMPARE(MeetingDetail::drawnWidth(stored, width, 260), drawn);
    }

    // A tab toggles: pressing the one whose panel is shown hides the panel, pressing another
    // switches to it. The page is 1200 wide, so no narrow-page rule interferes.
    void tabsShowSwitchAndHide()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        MeetingDetail page(meeting.get(), nullptr, nullptr);
        page.resize(1200, 700);
        // With nothing stored the chat counts as shown, so the first press hides it.
        page.tab(Panel::Chat);
        QCOMPARE(page.storedPanel(), Panel::Hidden);
        // storedPanel() is the user's choice and panel() what the page really shows. They agree
        // here because there is room; on a narrow page they can differ.
        QCOMPARE(page.panel(), Panel::Hidden);
        page.tab(Panel::Chat);
        QCOMPARE(page.panel(), Panel::Chat);
        page.tab(Panel::Notes);
        QCOMPARE(page.panel(), Panel::Notes);
        QCOMPARE(Settings::panel(), std::optional<QString>(QStringLiteral("notes")));
    }

    // On a page too narrow for the panel a tab keeps its choice and widens the window by what
    // the page lacks, within the screen.
    void aTabOnANarrowPageMakesRoom()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        QWidget window;
        auto *page = new MeetingDetail(meeting.get(), nullptr, nullptr, &window);
        window.setGeometry(100, 100, 600, 500);
        page->setGeometry(0, 0, 600, 500);
        window.show();
        Settings::setPanel(QStringLiteral("hidden"));
        // The stored choice is hidden, so the following press asks for the chat to be shown, not
        // hidden.
        QCOMPARE(page->panel(), Panel::Hidden);
        page->tab(Panel::Chat);
        QCOMPARE(page->storedPanel(), Panel::Chat);
        const qreal min = MeetingDetail::panelMin();
        // The panel's width, 352 unless the minimum is larger, plus 380 for the column, plus what
        // the window has beyond the page. The last part is 600 - 600 = 0 here, as the page fills
        // the window. With a minimum up to 352 this gives 732.
        const int expected = int(std::ceil(std::min(std::max(352.0, min), 480.0) + 380 + 600 - 600));
        // A screen narrower than the wanted width limits the window, so the expectation is capped
        // in the same way and does not depend on the test platform's screen.
        QCOMPARE(window.width(), std::min(expected, window.screen()->availableGeometry().width()));
    }

    // A negative offset widens the panel and a positive one narrows it. Each step writes the
    // limited width to the settings at once, before the edge is released.
    void edgeDragWidensWithinLimits()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        MeetingDetail page(meeting.get(), nullptr, nullptr);
        page.resize(1400, 700);
        Settings::setPanelWidth(300);
        page.dragEdge(-50);
        QCOMPARE(Settings::panelWidth(), std::optional<double>(350));
        // Another 400 to the left goes far beyond the limit, so the width stops at 480.
        page.dragEdge(-400);
        QCOMPARE(Settings::panelWidth(), std::optional<double>(480));
        page.dragEdge(+400);
        QCOMPARE(Settings::panelWidth(), std::optional<double>(MeetingDetail::panelMin()));
        // Ends the drag, so the next one starts from the stored width: an offset of -10 then gives
        // the minimum plus 10, not 310 as counted from the first drag's start of 300.
        page.releaseEdge();
        page.dragEdge(-10);
        QCOMPARE(Settings::panelWidth(), std::optional<double>(MeetingDetail::panelMin() + 10));
    }

    void loadTaskReadsTurnsAndLoadsThePlayer()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        QVERIFY(meeting->meta().fresh.value_or(false));
        // Proves that the five turns found later were read by the page's load and were not in
        // memory already.
        QVERIFY(meeting->turns().isEmpty());
        // Hosted as the main window hosts it: the page in the detail column, its tools in the
        // column's bar.
        LibraryOptions options;
        options.root = m_home->file(QStringLiteral("library"));
        options.testRun = true;
        Library library(options);
        DetailColumn column(library);
        auto *hosted = new MeetingDetail(meeting.get(), nullptr, nullptr);
        MeetingDetail &page = *hosted;
        column.setPage(hosted);
        column.setPageTools(page.toolbarItems());
        // The spy is connected before the column is shown, because showing the page starts the
        // load.
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        column.resize(1000, 700);
        column.show();
        // wait() is satisfied only by a signal that arrives while it runs the event loop, so
        // loaded must come later than show() itself. The same holds for the other waits in this
        // class.
        QVERIFY(loaded.wait(5000));
        // The load clears the fresh mark set by meetingIn().
        QVERIFY(!meeting->meta().fresh.value_or(false));
        QCOMPARE(meeting->turns().size(), 5);
        QCOMPARE(meeting->labels(), (QStringList{"SPEAKER_00", "SPEAKER_01"}));
        QCOMPARE(m_backends.size(), 1);
        // The player asks for the audio by its path in the meeting's folder even though the
        // fixture has no such file. The fake only records the request, so the test decides the
        // answer.
        QCOMPARE(m_backends.first()->opens, QStringList{meeting->folder() + QStringLiteral("/audio.m4a")});
        // Nothing is open until the test answers; the seek below relies on this successful answer.
        m_backends.first()->answerOpen(true, 60);
        // A tenth of a second past the start of the third turn lies inside it and away from the
        // boundary with the second, so the cue must be index 2.
        page.player()->seek(meeting->turns().at(2).start + 0.1, false);
        QCOMPARE(page.player()->cue(), std::optional<qsizetype>(2));
        // With the transcript read, the tools show in the column's window, inside the column.
        QWidget *tools = page.toolbarItems();
        // The tools become visible only after the event loop has run, so this is polled.
        QTRY_VERIFY(tools->isVisible());
        QCOMPARE(tools->window(), column.window());
        // Mapped to the column because the tools sit in the column's bar and not in the page;
        // their own position would be relative to that bar.
        const QRect placed(tools->mapTo(&column, QPoint(0, 0)), tools->size());
        QVERIFY(!placed.isEmpty());
        QVERIFY2(column.rect().contains(placed),
                 qPrintable(QStringLiteral("tools at %1,%2 %3×%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
    }

    // A speaker's name in the transcript and a chip handed to nameSpeaker() open the naming
    // popover with the page's player; what the transcript cannot store is told by the library.
    void speakersAreNamedFromThePage()
    {
        // Three ways lead to the same popover: the name in the transcript, a direct call with an
        // anchor widget, and a chip in the header. After each one the old popover must be gone
        // before the next lookup, as findChild() would otherwise find the earlier view.
        auto meeting = meetingIn(QStringLiteral("m"), true);
        LibraryOptions options;
        options.root = m_home->file(QStringLiteral("library"));
        options.testRun = true;
        Library library(options);
        MeetingDetail page(meeting.get(), &library, nullptr);
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.resize(1000, 700);
        page.show();
        QVERIFY(loaded.wait(5000));
        m_backends.first()->answerOpen(true, 60);
        TranscriptView *view = page.transcript();
        // repaint() paints at once instead of at the next turn of the event loop, so the
        // transcript has been drawn before it is asked where the name stands.
        view->viewport()->repaint();
        const Turn turn = meeting->turns().at(1);
        const std::optional<QRect> name = view->speakerAnchor(turn.id);
        QVERIFY(name);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, name->center());
        auto *naming = page.window()->findChild<SpeakerRenameView *>();
        QVERIFY(naming);
        QCOMPARE(naming->label(), turn.speaker.value_or(QString()));
        QVERIFY(naming->voiceButton());
        // A QPointer becomes null when the popover is deleted. The test can therefore wait for the
        // real end of the box, which comes some time after dismiss().
        QPointer<Popover> popover = qobject_cast<Popover *>(naming->parentWidget());
        QVERIFY(popover);
        popover->dismiss();
        QTRY_VERIFY(!popover);

        QWidget chip(&page);
        chip.setGeometry(20, 20, 80, 24);
        chip.show();
        popover = page.nameSpeaker(QStringLiteral("SPEAKER_00"), &chip);
        QVERIFY(popover);
        QCOMPARE(qobject_cast<SpeakerRenameView *>(popover->content())->label(), QStringLiteral("SPEAKER_00"));
        // The arrow may touch the chip from above or below but not point into it. One pixel of
        // overlap is allowed at either edge.
        QVERIFY(popover->arrowTip().y() <= chip.mapTo(page.window(), QPoint()).y() + 1
                || popover->arrowTip().y() >= chip.mapTo(page.window(), QPoint(0, chip.height())).y() - 1);
        popover->dismiss();
        QTRY_VERIFY(!popover);

        // The header's own chips open it too, for their speaker.
        QVERIFY(page.header());
        QVERIFY(!page.header()->chips().isEmpty());
        ParticipantChip *participant = page.header()->chips().last();
        QTest::mouseClick(participant, Qt::LeftButton);
        naming = page.window()->findChild<SpeakerRenameView *>();
        QVERIFY(naming);
        // Compared with the clicked chip's own label, so the test does not depend on the order of
        // the chips.
        QCOMPARE(naming->label(), participant->label());
        popover = qobject_cast<Popover *>(naming->parentWidget());
        QVERIFY(popover);
        popover->dismiss();
        QTRY_VERIFY(!popover);

        // The signal is emitted by hand to check only the connection: what the transcript reports
        // must reach the library's notice word for word and be marked as refused.
        Q_EMIT view->notice(QStringLiteral("Не удалось сохранить segments.json: диск заполнен"));
        QCOMPARE(library.notice(), std::optional<QString>(QStringLiteral("Не удалось сохранить segments.json: диск заполнен")));
        QCOMPARE(library.noticeKind(), Library::NoticeKind::Refused);
    }

    void returnInTheNamingBoxSavesAndCloses_data()
    {
        QTest::addColumn<bool>("chip"); // a participant's chip; else the speaker of a turn
        QTest::addColumn<int>("key");  // that opens the box
        QTest::newRow("Space on a participant's chip") << true << int(Qt::Key_Space);
        // The chips stand on the transcript, which takes Enter on its words itself.
        QTest::newRow("Enter on a participant's chip") << true << int(Qt::Key_Return);
        QTest::newRow("Enter on a turn's speaker") << false << int(Qt::Key_Return);
    }

    // The naming box opened from the keyboard, a name typed and Return: meta.json holds the name,
    // the box closes and stays closed (the Return that closed it presses nothing more), and the
    // keyboard is back on what opened it.
    void returnInTheNamingBoxSavesAndCloses()
    {
        QFETCH(bool, chip);
        QFETCH(int, key);
        const QString folder = m_home->file(QStringLiteral("m"));
        MeetingFixture::write(folder, MeetingFixture::conversation());
        Meta meta;
        // Unlike in meetingIn(), the record gets a source and a date, since saveMeta() below has
        // to succeed and the name is later read back from meta.json.
        meta.source = folder + QStringLiteral("/recording.m4a");
        meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5), Qt::UTC);
        Meeting meeting(folder, meta, m_home->path());
        meeting.setState(Meeting::State::done());
        QVERIFY(meeting.saveMeta());
        LibraryOptions options;
        options.root = m_home->file(QStringLiteral("library"));
        options.testRun = true;
        Library library(options);
        MeetingDetail page(&meeting, &library, nullptr);
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.resize(1000, 700);
        page.show();
        QVERIFY(loaded.wait(5000));
        // Keyboard focus exists only in the active window. Without this the hasFocus() and
        // focusWidget() checks would depend on the window system.
        QApplication::setActiveWindow(&page);
        TranscriptView *view = page.transcript();
        view->viewport()->repaint();

        QWidget *opener = nullptr;
        QString label;
        if (chip) {
            // The transcript's caret stands on a word, which Enter would correct.
            view->setCaret(0, 1);
            ParticipantChip *participant = page.header()->chips().first();
            participant->setFocus(Qt::TabFocusReason);
            QVERIFY(participant->hasFocus());
            QTest::keyClick(participant, Qt::Key(key));
            opener = participant;
            label = participant->label();
        } else {
            view->setFocus(Qt::TabFocusReason);
            QVERIFY(view->hasFocus());
            QTest::keyClick(view, Qt::Key_Tab);
            // Checked before the key is sent: Enter opens the naming box only from the speaker
            // part, and the caret read below must exist.
            QCOMPARE(view->keyPart(), TranscriptView::KeyPart::Speaker);
            QTest::keyClick(view, Qt::Key(key));
            opener = view;
            // Taken from the row where the caret really is after Tab, so the expected speaker is
            // not tied to a fixed turn.
            label = meeting.turns().at(view->caret()->row).speaker.value_or(QString());
        }
        auto *naming = page.window()->findChild<SpeakerRenameView *>();
        QVERIFY(naming);
        QVERIFY(!view->fixing());
        QCOMPARE(naming->label(), label);
        QPointer<Popover> popover = qobject_cast<Popover *>(naming->parentWidget());
        QVERIFY(popover);
        // The box must take the keyboard itself when it opens; the typing that follows needs no
        // click.
        QCOMPARE(QApplication::focusWidget(), naming->nameField());
        // Selecting everything first lets the typed name replace whatever the field was filled
        // with.
        naming->nameField()->selectAll();
        typeText(naming->nameField(), QStringLiteral("Зинаида Полякова"));
        // As the window system delivers a key: each event to what has the keyboard then.
        QTest::keyPress(naming->nameField(), Qt::Key_Return);
        // The press may already have closed the box and given the keyboard back, so the release
        // goes to the widget that has the focus now. This is where a button could take the stray
        // release for a click.
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);

        // The closing box is waited out first, then pending events are run. Only after that does a
        // SpeakerRenameView found in the window mean that the box was opened a second time.
        QTRY_VERIFY(!popover);
        QCoreApplication::processEvents();
        QVERIFY2(!page.window()->findChild<SpeakerRenameView *>(), "the box opened again");
        QCOMPARE(QApplication::focusWidget(), opener);
        if (!chip)
            QCOMPARE(view->keyPart(), TranscriptView::KeyPart::Speaker);
        // Read from the file and not from the meeting in memory, so it proves that the name was
        // stored.
        const std::optional<Meta> stored = Meta::read(folder + QStringLiteral("/meta.json"));
        QVERIFY(stored);
        QCOMPARE(stored->names.value(label), QStringLiteral("Зинаида Полякова"));
    }

    // A speaker's name given on the page that cannot reach meta.json is told in the window's
    // notice; the speaker keeps the name the file holds, which keeps what it held.
    void aNameThatCannotBeSavedIsTold()
    {
        const QString folder = m_home->file(QStringLiteral("m"));
        MeetingFixture::write(folder, MeetingFixture::conversation());
        Meta meta;
        meta.source = folder + QStringLiteral("/recording.m4a");
        meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5), Qt::UTC);
        Meeting meeting(folder, meta, m_home->path());
        meeting.setState(Meeting::State::done());
        QVERIFY(meeting.saveMeta());
        const QString file = folder + QStringLiteral("/meta.json");
        // Reads the file anew at each call, so the bytes before and after the refused write can be
        // compared.
        const auto bytes = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Taken after the first successful saveMeta(), so the file already holds a valid record
        // that the failed write must leave alone.
        const QByteArray before = bytes();
        LibraryOptions options;
        options.root = m_home->file(QStringLiteral("library"));
        options.testRun = true;
        Library library(options);
        MeetingDetail page(&meeting, &library, nullptr);
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.resize(1000, 700);
        page.show();
        QVERIFY(loaded.wait(5000));

        QWidget chip(&page);
        chip.setGeometry(20, 20, 80, 24);
        chip.show();
        QPointer<Popover> popover = page.nameSpeaker(QStringLiteral("SPEAKER_00"), &chip);
        QVERIFY(popover);
        auto *naming = qobject_cast<SpeakerRenameView *>(popover->content());
        QVERIFY(naming);
        naming->nameField()->selectAll();
        typeText(naming->nameField(), QStringLiteral("Зинаида Полякова"));
        {
            // The disk is full.
            FileSizeLimit full(0);
            QVERIFY(full.active());
            // The write has to be tried while the limit is in force. The limit object ends with
            // this block, so the checks below and the rest of the test run without it.
            QTest::keyClick(naming->nameField(), Qt::Key_Return);
        }
        // The label's default name is back: the typed name must not stay in memory when the file
        // does not hold it.
        QCOMPARE(meeting.speakerName(QStringLiteral("SPEAKER_00")), QStringLiteral("Спикер 1"));
        // The notice names the full path of the file and then gives the reason. Only the beginning
        // is compared, as the reason's wording comes from the system.
        QVERIFY2(library.notice().value_or(QString()).startsWith(QStringLiteral("Не удалось сохранить %1: ").arg(file)),
                 qPrintable(library.notice().value_or(QStringLiteral("<none>"))));
        QCOMPARE(bytes(), before);
    }

    // A correction shows on the page once worked out; when its write then fails, the page says so
    // through the library's notice and the turn reads as before.
    void aCorrectionThatCannotBeWrittenIsToldOnThePage()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        LibraryOptions options;
        options.root = m_home->file(QStringLiteral("library"));
        options.testRun = true;
        Library library(options);
        MeetingDetail page(meeting.get(), &library, nullptr);
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.resize(1000, 700);
        page.show();
        QVERIFY(loaded.wait(5000));
        // A copy, so that turn.text still holds the original words after the meeting's own turn
        // has been corrected. The last check compares with it.
        const Turn turn = meeting->turns().at(1);
        const TextRange first = Turns::words(turn.text).first();
        const QString word = turn.text.mid(first.position, first.length);
        // Fetched before the correction, so the wait below can follow this meeting's writes to
        // their end.
        const SegmentsWriter *writer = SegmentsWriter::of(*meeting);
        {
            FileSizeLimit full(0);
            if (!full.active())
                QSKIP("cannot limit file sizes here");
            // Names the word by turn, index and present text: word 0 of the second turn. The work
            // finishes later, hence the wait for correcting() to end.
            page.transcript()->apply({turn.id, 0, word}, QStringLiteral("Поправка"), false, false);
            // Two separate stages are waited for. First the correction is worked out and shows in
            // memory, then the write ends and fails. Both waits stay inside the block because the
            // limit must still hold when the file is written.
            QVERIFY(QTest::qWaitFor([&page] { return !page.transcript()->correcting(); }, 20000));
            QVERIFY(meeting->turns().at(1).text.startsWith(QStringLiteral("Поправка")));
            QVERIFY(QTest::qWaitFor([writer] { return !writer->isWriting(); }, 20000));
        }
        QVERIFY(library.notice());
        QVERIFY2(library.notice()->startsWith(QStringLiteral("Не удалось сохранить")), qPrintable(*library.notice()));
        // The failed write takes the correction back, so memory and file agree again.
        QCOMPARE(meeting->turns().at(1).text, turn.text);
    }

    void panelTabsMoveToTheirSelectedLook_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }

    // The selected capsule comes and goes with a quick spring; asked to reduce motion, it jumps.
    void panelTabsMoveToTheirSelectedLook()
    {
        QFETCH(bool, reduceMotion);
        // The setting is installed for the whole process. The guard puts it back even when a
        // failed check returns early, so later tests do not inherit it.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(reduceMotion));
        const auto restore = qScopeGuard([] { ReduceMotion::install(nullptr); });
        QWidget window;
        auto *tab = new PanelTab(QStringLiteral("Чат"), QStringLiteral("bubble-chat"), QStringLiteral("Чат"), &window);
        tab->setChecked(true);
        // A tab that has not been painted has nothing to move from, so its look jumps to the end
        // value even when motion is allowed.
        QCOMPARE(tab->selectedLook(), 1.0); // not drawn yet: at once
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.repaint();

        // Off comes first because the tab is checked at this point; setting it to true again would
        // change nothing.
        for (const bool on : {false, true}) {
            QList<qreal> seen;
            QTimer sampler;
            connect(&sampler, &QTimer::timeout, this, [&] { seen << tab->selectedLook(); });
            tab->setChecked(on);
            // The value straight after the change is recorded as well, before the first timer
            // tick, so the samples cover the start of the move.
            seen << tab->selectedLook();
            sampler.start(5);
            QTRY_COMPARE(tab->selectedLook(), on ? 1.0 : 0.0);
            sampler.stop();
            // One sample between the two ends proves a gradual move. Values within 0.02 of either
            // end do not count, so a jump from 1 to 0 gives none.
            const bool between = std::any_of(seen.cbegin(), seen.cend(), [](qreal v) { return v > 0.02 && v < 0.98; });
            QCOMPARE(between, !reduceMotion);
        }
    }

    // Two turns are already in memory when the file disappears. The failed read must neither empty
    // nor replace them, and the player still gets its open request.
    void aFailedReadChangesNothingButStillLoads()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        meeting->load(MeetingFixture::conversation().mid(0, 2));
        QFile::remove(meeting->folder() + QStringLiteral("/segments.json"));
        MeetingDetail page(meeting.get(), nullptr, nullptr);
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.show();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(meeting->turns().size(), 2);
        QCOMPARE(m_backends.first()->opens.size(), 1);
    }

    // Each row is a different reason why segments.json is turned down, with the exact log line for
    // it. The name in the line is the meeting's folder, "m".
    void aRefusedTranscriptLeavesOneLine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logged");
        QTest::newRow("missing") << "missing" << "расшифровка встречи «m» не прочитана: segments.json — файла нет";
        QTest::newRow("FIFO") << "fifo" << "расшифровка встречи «m» не прочитана: segments.json — не обычный файл";
        QTest::newRow("sparse, over the limit")
            << "sparse" << "расшифровка встречи «m» не прочитана: segments.json — больше 64 МБ";
        QTest::newRow("invalid JSON") << "invalid" << "расшифровка встречи «m» не прочитана: segments.json — не JSON";
        QTest::newRow("not segments") << "record" << "расшифровка встречи «m» не прочитана: segments.json — не тот формат";
    }

    void aRefusedTranscriptLeavesOneLine()
    {
        QFETCH(QString, kind);
        QFETCH(QString, logged);
        // Created before the meeting and the page, so that nothing logged during the load is
        // missed.
        LogLines log(m_home->file(QStringLiteral("Talvoren.log")));
        auto meeting = meetingIn(QStringLiteral("m"), true);
        const QString segments = meeting->folder() + QStringLiteral("/segments.json");
        // Removed for every kind. The "missing" row stops here, the others put something
        // unreadable in its place.
        QFile::remove(segments);
        if (kind == "fifo") {
            // Opening a pipe for reading normally blocks until someone opens it for writing, and
            // nobody does here. The load must therefore notice the file type first, or loaded
            // would not come in time.
            QCOMPARE(::mkfifo(QFile::encodeName(segments).constData(), 0644), 0);
        } else if (kind == "sparse") {
            QFile file(segments);
            // 3 shifted left by 30 is 3221225472 bytes, 3 GB, which does not fit a 32-bit int,
            // hence the LL. Resizing writes no data, so on file systems with sparse files it takes
            // hardly any space, yet the size is far over the 64 MB limit.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(3LL << 30));
        } else if (kind == "invalid") {
            QFile file(segments);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[{") == 2);
        } else if (kind == "record") {
            QFile file(segments);
            // Valid JSON and a list of objects, but the entry has nothing except a start, so it is
            // refused for its format and not as broken JSON.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[{\"start\": 0}]") > 0);
        }
        MeetingDetail page(meeting.get(), nullptr, nullptr);
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.show();
        QVERIFY(loaded.wait(5000));
        QVERIFY(meeting->turns().isEmpty());
        // The test's meeting has no valid record to save; only the transcript's lines count.
        const QStringList lines = log.all().filter(QStringLiteral("segments.json"));
        // The whole list is compared, so a second line about the file would fail the test as well
        // as a wrong one.
        QCOMPARE(lines, logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    // The rows come from BrokenResults, which also makes the broken file and gives the expected
    // reason, so a kind added there is tested here too.
    void anUnreadableTranscriptSaysSo_data()
    {
        BrokenResults::addRows();
    }

    void anUnreadableTranscriptSaysSo()
    {
        QFETCH(BrokenResults::Kind, broken);
        LogLines log(m_home->file(QStringLiteral("Talvoren.log")));
        const QString folder = m_home->file(QStringLiteral("m"));
        QVERIFY(MeetingFixture::write(folder, MeetingFixture::conversation()));
        const QString segments = folder + QStringLiteral("/segments.json");
        QVERIFY(QFile::remove(segments));
        QVERIFY(BrokenResults::make(segments, broken));
        if (BrokenResults::readableHere(broken))
            QSKIP("the superuser reads a file of mode 000");
        const QString recording = m_home->file(QStringLiteral("Созвон 12.03.2025 14-05-33.m4a"));
        QFile source(recording);
        QVERIFY(source.open(QIODevice::WriteOnly) && source.write("x") == 1);
        source.close();
        Meta meta;
        meta.source = recording;
        meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5), Qt::UTC);
        Meeting meeting(folder, meta, m_home->path());
        meeting.setState(Meeting::State::done());
        // The same text is expected in three places: as it is in transcriptProblem() and in the
        // log, and in its shown() form in the page's explanation.
        const QString reason = BrokenResults::reason(broken, segments);

        // Opened again and again, as the user comes back to it: the same page each time, the way
        // to a new run only while the recording is there, one line in the log.
        for (const bool recordingThere : {true, true, false}) {
            if (!recordingThere)
                QVERIFY(QFile::remove(recording));
            // A new page on the same meeting for each opening. What must last between openings,
            // the problem and the fact that it was logged, can therefore only be kept outside the
            // page.
            MeetingDetail page(&meeting, nullptr, nullptr);
            QSignalSpy loaded(&page, &MeetingDetail::loaded);
            page.resize(900, 600);
            page.show();
            QVERIFY(loaded.wait(5000));
            auto *unreadable = qobject_cast<MeetingUnreadableView *>(page.statePage());
            QVERIFY2(unreadable, "the page of a transcript that cannot be read, not the queue's");
            // Failing to read the transcript does not change the meeting's state: it stays
            // processed and does not return to the queue by itself.
            QVERIFY(meeting.state().isDone());
            QCOMPARE(meeting.transcriptProblem(), std::optional<QString>(reason));
            QVERIFY2(unreadable->explanation().contains(QStringLiteral("segments.json")), qPrintable(unreadable->explanation()));
            QVERIFY2(unreadable->explanation().contains(QStringLiteral(": ") + UnreadableResults::shown(reason) + QStringLiteral(".")),
                     qPrintable(unreadable->explanation()));
            QVERIFY(unreadable->revealButton()->isVisible());
            // Processing again needs the recording, so the button is offered in the first two
            // rounds and gone in the third, after the file was removed.
            QCOMPARE(unreadable->againButton()->isVisible(), recordingThere);
        }
        // Three openings have logged a single line in all.
        QCOMPARE(log.all().filter(QStringLiteral("segments.json")),
                 QStringList{QStringLiteral("расшифровка встречи «m» не прочитана: segments.json — ") + reason});

        // Processed again: queued, so the queue's page, until the run is over.
        QVERIFY(QFile(recording).open(QIODevice::WriteOnly));
        MeetingDetail page(&meeting, nullptr, nullptr);
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.show();
        QVERIFY(loaded.wait(5000));
        auto *unreadable = qobject_cast<MeetingUnreadableView *>(page.statePage());
        QVERIFY(unreadable);
        // The same page is kept on purpose: the click queues the meeting, and the page must
        // replace its state view with the progress view without being opened again.
        QTest::mouseClick(unreadable->againButton(), Qt::LeftButton);
        QVERIFY(meeting.state().isQueued());
        QVERIFY(qobject_cast<MeetingProgressView *>(page.statePage()));
    }

    // A processed meeting whose segments.json is gone (deleted by hand, not brought by a sync) says
    // so, with the way to a new run while the recording is there, and the log says it once; a
    // meeting still queued or being processed has no transcript yet and is no loss.
    void aMissingTranscriptIsALossOnlyOnceProcessed_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("lost");
        QTest::newRow("processed") << "done" << true << true;
        QTest::newRow("processed, its recording gone") << "done" << false << true;
        QTest::newRow("queued") << "queued" << true << false;
        QTest::newRow("being processed") << "running" << true << false;
    }

    void aMissingTranscriptIsALossOnlyOnceProcessed()
    {
        QFETCH(QString, state);
        QFETCH(bool, recording);
        QFETCH(bool, lost);
        LogLines log(m_home->file(QStringLiteral("Talvoren.log")));
        const QString folder = m_home->file(QStringLiteral("m"));
        QVERIFY(MeetingFixture::write(folder, MeetingFixture::conversation()));
        QVERIFY(QFile::remove(folder + QStringLiteral("/segments.json")));
        const QString source = m_home->file(QStringLiteral("Созвон 12.03.2025 14-05-33.m4a"));
        if (recording) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        }
        Meta meta;
        meta.source = source;
        meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5), Qt::UTC);
        Meeting meeting(folder, meta, m_home->path());
        // The running state is given a stage and a fraction of 0.4, so it stands for a run in the
        // middle of its work.
        meeting.setState(state == "done"     ? Meeting::State::done()
                         : state == "queued" ? Meeting::State::queued()
                                             : Meeting::State::running(QStringLiteral("asr"), 0.4));

        // Opened twice, as the user comes back to it.
        for (int opened = 0; opened < 2; ++opened) {
            MeetingDetail page(&meeting, nullptr, nullptr);
            QSignalSpy loaded(&page, &MeetingDetail::loaded);
            page.resize(900, 600);
            page.show();
            QVERIFY(loaded.wait(5000));
            // An absent file is recorded in all four rows, and apart from a read problem, which
            // stays empty. Only the meeting's state decides whether the absence counts as a loss.
            QVERIFY(meeting.transcriptMissing());
            QVERIFY(!meeting.transcriptProblem());
            // Without a transcript there is nothing for the tools to work on, so they are hidden
            // on both kinds of state page.
            QVERIFY(page.toolbarItems()->isHidden());
            if (!lost) {
                QVERIFY2(qobject_cast<MeetingProgressView *>(page.statePage()), "the queue's page");
                continue;
            }
            auto *missing = qobject_cast<MeetingUnreadableView *>(page.statePage());
            QVERIFY2(missing, "the page of a transcript that is not there, not the queue's");
            QCOMPARE(missing->titleText(), MeetingUnreadableView::missingTitle());
            QVERIFY2(missing->explanation().startsWith(QStringLiteral(
                         "Запись обработана, но файла стенограммы segments.json в папке встречи нет.")),
                     qPrintable(missing->explanation()));
            QVERIFY(missing->revealButton()->isVisible());
            QCOMPARE(missing->againButton()->isVisible(), recording);
            // The default button is the most useful action left: a new run while the recording
            // exists, otherwise showing the folder.
            QCOMPARE(missing->defaultButton(), recording ? static_cast<QAbstractButton *>(missing->againButton())
                                                         : static_cast<QAbstractButton *>(missing->revealButton()));
            QCOMPARE(missing->explanation().endsWith(
                         QStringLiteral("Расшифровать заново не из чего: исходной записи больше нет.")),
                     !recording);
        }
        QCOMPARE(log.all().filter(QStringLiteral("segments.json")),
                 lost ? QStringList{QStringLiteral("расшифровка встречи «m» не прочитана: segments.json — файла нет")}
                      : QStringList());
    }

    // The page loads once on being shown and again when the meeting becomes done, as the
    // transcript exists only then. Progress between the two must not start a load.
    void becomingDoneLoadsAgain()
    {
        auto meeting = meetingIn(QStringLiteral("m"), false);
        MeetingDetail page(meeting.get(), nullptr, nullptr);
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.show();
        QVERIFY(loaded.wait(5000));
        meeting->setState(Meeting::State::running(QStringLiteral("asr"), 0.5));
        // Gives a wrongly started load time to finish, so the count of 1 says that none was
        // started and not merely that it was not over.
        QTest::qWait(50);
        QCOMPARE(loaded.count(), 1);
        meeting->setState(Meeting::State::done());
        QVERIFY(loaded.wait(5000));
    }

    // Hiding the page must close the audio even in the middle of playback. The backend is looked
    // at while the page still exists, so its pointer is valid.
    void goingAwayUnloadsThePlayer()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        auto page = std::make_unique<MeetingDetail>(meeting.get(), nullptr, nullptr);
        QSignalSpy loaded(page.get(), &MeetingDetail::loaded);
        page->show();
        QVERIFY(loaded.wait(5000));
        m_backends.first()->answerOpen(true, 60);
        page->player()->play();
        QVERIFY(m_backends.first()->isPlaying());
        page->hide();
        QVERIFY(!m_backends.first()->isOpen());
    }

    // The note needs both conditions: the meeting is processed and its audio file is gone. A
    // queued meeting without audio is simply not ready yet.
    void audioRemovedNote_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("note");
        QTest::newRow("done without audio") << true << false << true;
        QTest::newRow("done with audio") << true << true << false;
        QTest::newRow("queued without audio") << false << false << false;
    }

    void audioRemovedNote()
    {
        QFETCH(bool, done);
        QFETCH(bool, audio);
        QFETCH(bool, note);
        auto meeting = meetingIn(QStringLiteral("m"), done);
        // With the turns already in memory the page shows its transcript at once, so no wait for
        // loaded is needed.
        meeting->load(MeetingFixture::conversation());
        if (audio) {
            QFile file(meeting->folder() + QStringLiteral("/audio.m4a"));
            // Opening for writing creates an empty audio.m4a. Its presence is what counts here,
            // not its content.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        MeetingDetail page(meeting.get(), nullptr, nullptr);
        page.resize(900, 600);
        page.show();
        // The note is made only for the page that shows it; the player bar stands there otherwise.
        auto *removed = page.findChild<AudioRemovedNote *>();
        QCOMPARE(removed && removed->isVisible(), note);
        // Covers both directions: where the note is expected it is the bottom element, and where
        // it is not, findChild() may return null and something else must stand there, as the next
        // check requires.
        QCOMPARE(page.bottomElement() == removed && removed, note);
        QVERIFY(page.bottomElement());
        // The no-break space ties the dash to the word before it, so a line cannot begin with the
        // dash.
        QVERIFY(AudioRemovedNote::text().contains(QStringLiteral("удалён\u00A0—")));
    }

    // The state column is an index into the list built in the test, so the order of the rows and
    // that of the list must stay the same.
    void rebuildIsDisabledWhileQueuedOrRunning_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("done") << 0 << true;
        QTest::newRow("failed") << 1 << true;
        QTest::newRow("queued") << 2 << false;
        QTest::newRow("running") << 3 << false;
    }

    void rebuildIsDisabledWhileQueuedOrRunning()
    {
        QFETCH(int, state);
        QFETCH(bool, enabled);
        auto meeting = meetingIn(QStringLiteral("m"), true);
        const QList<Meeting::State> states = {Meeting::State::done(), Meeting::State::failed(QStringLiteral("x")),
                                              Meeting::State::queued(),
                                              Meeting::State::running(QStringLiteral("asr"), 0.1)};
        meeting->setState(states.at(state));
        MeetingDetail page(meeting.get(), nullptr, nullptr);
        // Emits the menu's signal without opening the menu. The entries are brought up to date on
        // this signal, and a real popup would need a window and a click.
        QMetaObject::invokeMethod(page.actionsMenu(), "aboutToShow");
        const QList<QAction *> actions = page.actionsMenu()->actions();
        QCOMPARE(actions.first()->text(), QStringLiteral("Пересобрать резюме"));
        QCOMPARE(actions.first()->isEnabled(), enabled);
        QCOMPARE(actions.last()->text(), QStringLiteral("Показать в файловом менеджере"));
        QSignalSpy reveal(&page, &MeetingDetail::revealRequested);
        actions.last()->trigger();
        QCOMPARE(reveal.count(), 1);
        // Only tried where the entry is enabled, because trigger() does nothing on a disabled
        // action. A rebuild puts the meeting back in the queue.
        if (enabled) {
            actions.first()->trigger();
            QVERIFY(meeting->state().isQueued());
        }
    }

    // What floats at the column's bottom is placed from the column as it really is, whatever
    // changed it: centred in it, wholly inside it, never under the side panel; the note's link
    // takes a click.
    void bottomFollowsItsColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("removed");
        // Five sizes for the note and the same five for the player bar. The names are formatted,
        // since rows need distinct ones to be told apart in the results.
        for (const bool removed : {true, false}) {
            const char *what = removed ? "note" : "bar";
            QTest::addRow("%s, 900 px, panel hidden", what) << 900 << false << removed;
            QTest::addRow("%s, 1280 px, panel shown", what) << 1280 << true << removed;
            QTest::addRow("%s, 1280 px, panel hidden", what) << 1280 << false << removed;
            QTest::addRow("%s, 1600 px, panel shown", what) << 1600 << true << removed;
            QTest::addRow("%s, 1600 px, panel hidden", what) << 1600 << false << removed;
        }
    }

    void bottomFollowsItsColumn()
    {
        QFETCH(int, width);
        QFETCH(bool, panel);
        QFETCH(bool, removed);
        auto meeting = meetingIn(QStringLiteral("m"), true);
        meeting->load(MeetingFixture::conversation());
        if (!removed) {
            QFile file(meeting->folder() + QStringLiteral("/audio.m4a"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Stored before the page is made, so the chat is the choice from the start. While the
        // window is 500 wide the panel has no room (500 - 380 = 120) but the choice stays.
        Settings::setPanel(QStringLiteral("chat"));
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new MeetingDetail(meeting.get(), nullptr, nullptr, &window);
        layout->addWidget(page);
        // First narrow, then the size asked for: only placing from the real column follows.
        window.resize(500, 640);
        window.show();
        QCoreApplication::processEvents();
        window.resize(width, 640);
        // The chat is shown at the new width, so pressing its tab hides it. This has to come after
        // the resize: on a page too narrow the press would widen the window instead.
        if (!panel)
            page->tab(Panel::Chat);
        QCoreApplication::processEvents();
        checkBottom(*page, removed);
        // Makes sure that the layout just checked was the one the row names.
        QCOMPARE(page->panel() != Panel::Hidden, panel);
        // The other way round too.
        page->tab(Panel::Chat);
        QCoreApplication::processEvents();
        checkBottom(*page, removed);
    }

    // A tab on a page too narrow for the panel widens the window; the bottom follows.
    void bottomFollowsAWidenedWindow()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        meeting->load(MeetingFixture::conversation());
        Settings::setPanel(QStringLiteral("hidden"));
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new MeetingDetail(meeting.get(), nullptr, nullptr, &window);
        layout->addWidget(page);
        // 560 - 380 leaves 180, under the smallest possible minimum of 260, so the panel cannot be
        // shown until the window grows.
        window.setGeometry(0, 0, 560, 600);
        window.show();
        QCoreApplication::processEvents();
        checkBottom(*page, true);
        page->tab(Panel::Chat);
        // The window's new size reaches the page through its layout, so the panel may appear only
        // some events later.
        QTRY_VERIFY(page->panel() == Panel::Chat);
        QCoreApplication::processEvents();
        QVERIFY(window.width() > 560);
        checkBottom(*page, true);
    }

    void findShortcut()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        meeting->load(MeetingFixture::conversation());
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *page = new MeetingDetail(meeting.get(), nullptr, nullptr, &window);
        layout->addWidget(page);
        window.resize(1000, 600);
        window.show();
        window.activateWindow();
        // A shortcut is matched only in the active window, so the key is sent after the window has
        // become active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(!page->find()->isOpen());
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(page->find()->isOpen());
        // Opening by the shortcut also asks once for the keyboard, so that typing goes straight to
        // the search field.
        QCOMPARE(page->find()->focusRequests(), 1);
        // Another meeting gets a fresh one, closed.
        MeetingDetail other(meeting.get(), nullptr, nullptr);
        QVERIFY(!other.find()->isOpen());
    }

    void titleAndKeyboard()
    {
        auto meeting = meetingIn(QStringLiteral("m"), true);
        MeetingDetail page(meeting.get(), nullptr, nullptr);
        QSignalSpy title(&page, &MeetingDetail::titleChanged);
        Meta meta = meeting->meta();
        meta.title = QStringLiteral("Планёрка");
        meeting->setMeta(meta);
        // One change of the record may be announced more than once; what counts is that the last
        // announcement carries the new title.
        QVERIFY(title.count() >= 1);
        QCOMPARE(title.last().first().toString(), QStringLiteral("Планёрка"));
        // Searches the tools at any depth, so a button nested in a group is checked too. Strong
        // focus passes as well, because it includes the TabFocus bit.
        for (QWidget *item : page.toolbarItems()->findChildren<QWidget *>())
            if (qobject_cast<QAbstractButton *>(item))
                QVERIFY(item->focusPolicy() & Qt::TabFocus);
    }
};

QTEST_MAIN(TestMeetingDetail)
#include "tst_meetingdetail.moc"
