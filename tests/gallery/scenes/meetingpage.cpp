#include "gallery.h"

#include "fakeplayback.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "manualclock.h"
#include "meeting/meetingdetail.h"
#include "meeting/speakerrenameview.h"
#include "meetingfixture.h"
#include "meetingwindow.h"
#include "unwritablefile.h"
#include "player/player.h"
#include "transcript/playerbar.h"
#include "transcript/timeline.h"
#include "transcript/transcriptfind.h"
#include "transcript/transcriptview.h"
#include "ui/discbutton.h"
#include "ui/popover.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

struct Page {
    QMainWindow *window = nullptr;
    MeetingDetail *page = nullptr;
    Meeting *meeting = nullptr;
    FakePlayback *backend = nullptr;
};

// A processed meeting in a window with its toolbar, `size` big; with or without its audio.
Page meetingWindow(Gallery::Context &context, QSize size, bool audio)
{
    Page out;
    const QString folder = context.folder + QStringLiteral("/Встреча");
    const QList<Segment> segments = MeetingFixture::conversation();
    MeetingFixture::write(folder, segments);
    if (audio) {
        QFile file(folder + QStringLiteral("/audio.m4a"));
        file.open(QIODevice::WriteOnly);
    }
    auto *glossary = new Glossary(context.folder, context.keep);
    glossary->setText(QStringLiteral("Kubernetes ← кубер, кубернетис\nПостгрес <- постгресс\n"));
    Meta meta;
    meta.title = QStringLiteral("Переезд на Kubernetes");
    meta.names.insert(QStringLiteral("SPEAKER_00"), QStringLiteral("Анна Петрова"));
    out.meeting = new Meeting(folder, meta, context.folder, context.keep);
    out.meeting->setState(Meeting::State::done());
    out.meeting->load(segments);

    // A player whose sound stands still wherever it is put, so the picture shows one moment.
    auto clock = std::make_shared<ManualClock>();
    PlaybackBackend::install([&out, clock] {
        auto backend = std::make_unique<FakePlayback>(clock);
        out.backend = backend.get();
        return backend;
    });
    out.window = new QMainWindow;
    out.page = new MeetingDetail(out.meeting, nullptr, glossary, out.window);
    PlaybackBackend::install(nullptr);
    hostMeetingPage(out.window, out.page, size);
    out.page->setStoredPanel(MeetingDetail::Panel::Chat);
    return out;
}

void moveTo(QWidget *widget, const QPointF &at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

// The page of a processed meeting whose audio was removed: paragraphs, tinted glossary terms,
// the side panel, and the note in the player bar's place.
GALLERY_SCENE("meetingpage")
{
    return meetingWindow(context, {1100, 720}, false).window;
}

// The same in a low window: the note in its own strip under the transcript, the tip above it.
GALLERY_SCENE("meetingpage-640")
{
    return meetingWindow(context, {1100, 640}, false).window;
}

// Notes typed while the meeting's folder takes no write: the text stays, and the line under it
// says it is not saved and that the next edit tries again.
GALLERY_SCENE("meetingpage-notes-unsaved")
{
    Page shown = meetingWindow(context, {1100, 720}, false);
    shown.page->setStoredPanel(MeetingDetail::Panel::Notes);
    UnwritableFile folder(shown.meeting->folder());
    if (!folder.held())
        return nullptr;
    shown.meeting->saveNotes(QStringLiteral("Спросить у Бориса сроки по базе.\nСобрать сборку к среде."));
    return shown.window;
}

// A meeting playing: the spoken word glowing in the row being played, the ghost under the word
// the pointer rests on in another row, the find bar with its matches and counter, and the player
// bar with its timeline and the tip of the place under the pointer.
GALLERY_SCENE("meetingplaying")
{
    const Page page = meetingWindow(context, {1100, 720}, true);
    context.settle = 1300;
    context.afterShow = [page] {
        if (page.backend)
            page.backend->answerOpen(true, page.meeting->turns().last().end + 2);
        Player *player = page.page->player();
        const Turn &turn = page.meeting->turns().at(1);
        player->seek(turn.times.at(47) + 0.05, false);
        player->play();
        page.page->find()->setQuery(QStringLiteral("базу"));
        page.page->find()->show();
        // Once the page has read its transcript: the spoken word clear above the player bar,
        // the pointer resting on a word of another turn and on the timeline.
        QTimer::singleShot(400, page.page, [page] {
            TranscriptView *view = page.page->transcript();
            const QRectF band = view->clearBand();
            if (const std::optional<QRectF> spoken = view->wordRect(1, 47))
                view->setPosition(view->position() + spoken->center().y() - (band.top() + band.height() * 0.7));
            view->viewport()->repaint();
            for (qsizetype row = 0; row < view->rowCount(); ++row) {
                const QRectF text = view->textRect(row);
                if (row != 1 && text.top() > band.top() && text.top() + 20 < band.bottom()) {
                    moveTo(view->viewport(), text.topLeft() + QPointF(150, 10));
                    break;
                }
            }
            Timeline *timeline = page.page->playerBar()->timeline();
            const QRectF bar = timeline->barRect();
            moveTo(timeline, QPointF(bar.left() + bar.width() * 0.42, bar.center().y()));
        });
    };
    return page.window;
}

namespace {

// The page with its recording open and, once it has read its transcript, `keys` played on it:
// where the keyboard is, drawn.
QMainWindow *withKeys(Gallery::Context &context, std::function<void(const Page &)> keys)
{
    const Page page = meetingWindow(context, {1100, 720}, true);
    context.settle = 900;
    context.afterShow = [page, keys] {
        if (page.backend)
            page.backend->answerOpen(true, page.meeting->turns().last().end + 2);
        QTimer::singleShot(400, page.page, [page, keys] { keys(page); });
    };
    return page.window;
}

} // namespace

// Words of the second turn chosen with the keys: the selection in the speaker's tint and the
// caret's ring on the last word taken.
GALLERY_SCENE("meetingkeys")
{
    return withKeys(context, [](const Page &page) {
        TranscriptView *view = page.page->transcript();
        view->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
        view->setCaret(1, 4);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        view->viewport()->repaint();
    });
}

// The keyboard on the timeline: its ring round the bar.
GALLERY_SCENE("meetingtimelinekeys")
{
    return withKeys(context, [](const Page &page) {
        Timeline *timeline = page.page->playerBar()->timeline();
        timeline->activateWindow();
        timeline->setFocus(Qt::TabFocusReason);
        QTest::keyClick(timeline, Qt::Key_Right);
    });
}

// The bottom bar at the widths a window is often given, with and without the side panel.
#define MEETING_WIDTH_SCENE(name, width, panel)                                                      \
    GALLERY_SCENE(name)                                                                             \
    {                                                                                               \
        const Page page = meetingWindow(context, {width, 640}, true);                               \
        page.page->setStoredPanel(panel ? MeetingDetail::Panel::Chat : MeetingDetail::Panel::Hidden); \
        context.afterShow = [page] {                                                                \
            if (page.backend)                                                                       \
                page.backend->answerOpen(true, page.meeting->turns().last().end + 2);               \
        };                                                                                          \
        return page.window;                                                                         \
    }

MEETING_WIDTH_SCENE("meetingpage-900-hidden", 900, false)
MEETING_WIDTH_SCENE("meetingpage-1280", 1280, true)
MEETING_WIDTH_SCENE("meetingpage-1280-hidden", 1280, false)
MEETING_WIDTH_SCENE("meetingpage-1600", 1600, true)
MEETING_WIDTH_SCENE("meetingpage-1600-hidden", 1600, false)

// A word's correction open over it, the field focused, the word occurring more than once.
GALLERY_SCENE("meetingwordfix")
{
    const Page page = meetingWindow(context, {1100, 720}, true);
    context.settle = 900;
    context.afterShow = [page] {
        if (page.backend)
            page.backend->answerOpen(true, page.meeting->turns().last().end + 2);
        QTimer::singleShot(400, page.page, [page] {
            TranscriptView *view = page.page->transcript();
            // "базу" in the second turn, brought to the middle of the view, then double-clicked
            // as the window system delivers it.
            const Turn &turn = page.meeting->turns().at(1);
            const QList<TextRange> words = Turns::words(turn.text);
            for (qsizetype i = 0; i < words.size(); ++i) {
                if (turn.text.mid(words.at(i).position, words.at(i).length) != QStringLiteral("базу"))
                    continue;
                const QRectF band = view->clearBand();
                if (const std::optional<QRectF> word = view->wordRect(turn.id, i))
                    view->setPosition(view->position() + word->center().y() - (band.top() + band.height() * 0.6));
                view->viewport()->repaint();
                if (const std::optional<QRectF> word = view->wordRect(turn.id, i)) {
                    QWidget *window = view->window();
                    const QPoint at = view->viewport()->mapTo(window, word->center().toPoint());
                    QTest::mouseMove(window->windowHandle(), at);
                    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
                }
                break;
            }
        });
    };
    return page.window;
}

namespace {

// The naming popover of the second turn's speaker, over the transcript shown from its start.
SpeakerRenameView *openNaming(const Page &page)
{
    TranscriptView *view = page.page->transcript();
    view->setPosition(0);
    const Turn &turn = page.meeting->turns().at(1);
    const QPointer<TranscriptView> guarded(view);
    Popover *popover = SpeakerRenameView::open(
        page.meeting, turn.speaker.value_or(QString()), page.page->player(), nullptr, view->viewport(),
        [guarded, id = turn.id] { return guarded ? guarded->speakerAnchor(id) : std::nullopt; });
    return popover ? qobject_cast<SpeakerRenameView *>(popover->content()) : nullptr;
}

} // namespace

// The naming popover of the second speaker, typed the first speaker's name: the merge card.
GALLERY_SCENE("meetingspeakermerge")
{
    const Page page = meetingWindow(context, {1100, 720}, true);
    context.settle = 1400;
    context.afterShow = [page] {
        if (page.backend)
            page.backend->answerOpen(true, page.meeting->turns().last().end + 2);
        QTimer::singleShot(400, page.page, [page] {
            if (SpeakerRenameView *naming = openNaming(page))
                naming->setName(QStringLiteral("Анна Петрова"));
        });
    };
    return page.window;
}

// The naming popover of a speaker the summary has a guess for: the suggestion chip, and the
// voice sample playing with its playhead on the strip.
GALLERY_SCENE("meetingspeakerguess")
{
    const Page page = meetingWindow(context, {1100, 720}, true);
    Summary summary;
    summary.title = QStringLiteral("Переезд на Kubernetes");
    summary.speakers = {{QStringLiteral("SPEAKER_01"), QStringLiteral("Борис"),
                         QStringLiteral("Анна обращается к нему по имени: «Борис, что с базой?»")}};
    page.meeting->setSummary(summary);
    context.settle = 1200;
    context.afterShow = [page] {
        if (page.backend)
            page.backend->answerOpen(true, page.meeting->turns().last().end + 2);
        QTimer::singleShot(400, page.page, [page] {
            if (SpeakerRenameView *naming = openNaming(page); naming && naming->voiceButton())
                naming->voiceButton()->click();
        });
    };
    return page.window;
}
