#include "gallery.h"

#include "clips/clipexport.h"
#include "clips/cliproute.h"
#include "clips/clipwork.h"
#include "clips/views/clipbubble.h"
#include "clips/views/clippreview.h"
#include "clips/views/clipseam.h"
#include "clips/views/clipsheet.h"
#include "clips/views/clipword.h"
#include "fakeplayback.h"
#include "fulldisk.h"
#include "library/glossary.h"
#include "library/meeting.h"
#include "manualclock.h"
#include "meeting/meetingdetail.h"
#include "meetingfixture.h"
#include "player/playbackbackend.h"
#include "transcript/transcriptview.h"
#include "ui/checkbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The test conversation as a processed meeting with its audio and named speakers; the second
// speaker is the user.
Meeting *conversation(Gallery::Context &context)
{
    const QString folder = context.folder + QStringLiteral("/Встреча");
    const QList<Segment> segments = MeetingFixture::conversation();
    MeetingFixture::write(folder, segments);
    QFile audio(folder + QStringLiteral("/audio.m4a"));
    audio.open(QIODevice::WriteOnly);
    Meta meta;
    meta.title = QStringLiteral("Переезд на Kubernetes");
    meta.names.insert(QStringLiteral("SPEAKER_00"), QStringLiteral("Анна Петрова"));
    meta.names.insert(QStringLiteral("SPEAKER_01"), QStringLiteral("Борис Смирнов"));
    auto *meeting = new Meeting(folder, meta, context.folder, context.keep);
    meeting->setState(Meeting::State::done());
    meeting->load(segments);
    return meeting;
}

std::optional<ClipDraft> draftOf(const Meeting &meeting, int turn, Clip::Range words)
{
    ClipRoute::open(meeting, meeting.turns().at(turn), words, false);
    std::optional<ClipDraft> draft = ClipRoute::shared().draft();
    ClipRoute::shared().setDraft(std::nullopt);
    return draft;
}

// The sheet as the main window shows it, at its own size.
ClipSheet *sheetOf(const std::optional<ClipDraft> &draft)
{
    auto *sheet = new ClipSheet(*draft, nullptr);
    sheet->preview()->setSoundOutput(nullptr);
    return sheet;
}

// An export that shows the bar for a while, or fails at once.
void exportFor(bool fail)
{
    ClipWork::setExport([fail](const ClipFrame &, const QString &, const std::function<void(double)> &progress,
                               std::stop_token stop) {
        if (fail)
            throw ClipExport::Failure(ClipExport::Failure::Kind::Encoder, QStringLiteral("кодер отказал"));
        progress(0.42);
        for (int i = 0; i < 300 && !stop.stop_requested(); ++i)
            QThread::msleep(10);
        throw ClipExport::Failure(ClipExport::Failure::Kind::Cancelled, QStringLiteral("остановлено"));
    });
}

} // namespace

// The bubble at rest, under the pointer, and over a selection longer than a clip holds.
GALLERY_SCENE("clipbubble")
{
    QWidget *panel = Gallery::panel();
    auto *row = new QHBoxLayout;
    row->setSpacing(20);
    auto *calm = new ClipBubble;
    calm->setOffer(ClipOffer{{0, 8}, 8, 12, {}, false});
    auto *lit = new ClipBubble;
    lit->setOffer(ClipOffer{{0, 8}, 8, 7, {}, false});
    auto *cut = new ClipBubble;
    cut->setOffer(ClipOffer{{0, 140}, 57, 31, {}, false});
    for (ClipBubble *bubble : {calm, lit, cut})
        row->addWidget(bubble);
    row->addStretch();
    static_cast<QVBoxLayout *>(panel->layout())->addLayout(row);
    context.afterShow = [lit] {
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QApplication::sendEvent(lit, &enter);
    };
    return panel;
}

// The bubble by words selected in the meeting page's transcript, made from the first word
// forwards.
GALLERY_SCENE("clipbubble-transcript")
{
    ClipSeam::install();
    Meeting *meeting = conversation(context);
    auto clock = std::make_shared<ManualClock>();
    PlaybackBackend::install([clock] { return std::make_unique<FakePlayback>(clock); });
    auto *window = new QMainWindow;
    auto *page = new MeetingDetail(meeting, nullptr, new Glossary(context.folder, context.keep), window);
    PlaybackBackend::install(nullptr);
    page->setStoredPanel(MeetingDetail::Panel::Hidden);
    page->setClipRoute(&ClipRoute::shared());
    window->setCentralWidget(page);
    window->setFixedSize(900, 560);
    context.settle = 900;
    context.afterShow = [page] {
        QTimer::singleShot(300, page, [page] {
            TranscriptView *view = page->transcript();
            view->setPosition(0);
            // The words in sight, a little under the top of the transcript.
            if (const std::optional<QRectF> word = view->wordRect(1, 12)) {
                QScrollBar *bar = view->verticalScrollBar();
                bar->setValue(bar->value() + int(word->top()) - 160);
                QCoreApplication::processEvents();
            }
            QWidget *canvas = view->viewport();
            const QPoint from = view->wordRect(1, 12)->center().toPoint();
            const QPoint to = view->wordRect(1, 19)->center().toPoint();
            QMouseEvent move(QEvent::MouseMove, from, canvas->mapToGlobal(from), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
            QTest::mousePress(canvas, Qt::LeftButton, {}, from);
            QTest::mouseMove(canvas, to);
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        });
    };
    return window;
}

// A clip that holds every asked word: the seconds alone, the name shown, the consent note.
GALLERY_SCENE("clipsheet-whole")
{
    const Meeting *meeting = conversation(context);
    ClipSheet *sheet = sheetOf(draftOf(*meeting, 1, {0, 16}));
    sheet->press(3);
    sheet->press(4);
    context.settle = 400;
    context.afterShow = [] {};
    return sheet;
}

// More words than a clip holds: pale words after it, the count and the note, the list scrolled
// to the clip's last word.
GALLERY_SCENE("clipsheet-short")
{
    const Meeting *meeting = conversation(context);
    ClipSheet *sheet = sheetOf(draftOf(*meeting, 1, {0, 140}));
    sheet->press(20);
    sheet->press(21);
    context.settle = 400;
    context.afterShow = [] {};
    return sheet;
}

// The user's own voice with the name hidden: no consent note.
GALLERY_SCENE("clipsheet-own")
{
    const Meeting *meeting = conversation(context);
    std::optional<ClipDraft> draft = draftOf(*meeting, 3, {0, 12});
    draft->own = true;
    ClipSheet *sheet = sheetOf(draft);
    sheet->setNameShown(false);
    context.settle = 400;
    context.afterShow = [] {};
    return sheet;
}

// The preview playing, two seconds in, with its stop button.
GALLERY_SCENE("clipsheet-playing")
{
    const Meeting *meeting = conversation(context);
    ClipSheet *sheet = sheetOf(draftOf(*meeting, 2, {0, 9}));
    sheet->press(1);
    auto clock = std::make_shared<ManualClock>();
    sheet->preview()->setClock(clock);
    context.settle = 500;
    context.afterShow = [sheet, clock] {
        (void)QTest::qWaitFor([sheet] { return !sheet->preview()->isBuilding(); }, 10'000);
        sheet->preview()->play();
        clock->advance(std::chrono::duration<double>(2.2));
        sheet->preview()->tick();
    };
    return sheet;
}

// The action row while the video is made.
GALLERY_SCENE("clipsheet-rendering")
{
    const Meeting *meeting = conversation(context);
    ClipSheet *sheet = sheetOf(draftOf(*meeting, 4, {0, 12}));
    exportFor(false);
    context.settle = 400;
    context.afterShow = [sheet] {
        sheet->copy();
        ClipWork::setExport(nullptr);
    };
    return sheet;
}

// The action row after a failed render.
GALLERY_SCENE("clipsheet-failed")
{
    const Meeting *meeting = conversation(context);
    ClipSheet *sheet = sheetOf(draftOf(*meeting, 4, {0, 12}));
    exportFor(true);
    context.settle = 500;
    context.afterShow = [sheet] { sheet->copy(); };
    return sheet;
}

// A clip saved into a folder on a long path of a nearly full disk: the sheet stays, and the box
// over it says that the disk is full. The box is drawn alone.
GALLERY_SCENE("clipsheet-disk-full")
{
    auto *disk = new FullDisk(256 * 1024);
    QObject::connect(context.keep, &QObject::destroyed, [disk] { delete disk; });
    if (!disk->mounted())
        return nullptr;
    const QString folder = disk->file(QStringLiteral("Видео/Ролики_для_команды_платформы/Разбор_релиза_2026-03-05"));
    if (!QDir().mkpath(folder) || !disk->fill(8 * 1024))
        return nullptr;
    ClipWork::setExport([](const ClipFrame &, const QString &to, const std::function<void(double)> &, std::stop_token) {
        QFile out(to);
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray(2 * 1024 * 1024, 'v'));
    });
    const Meeting *meeting = conversation(context);
    ClipSheet *sheet = sheetOf(draftOf(*meeting, 0, {0, 12}));
    QObject::connect(context.keep, &QObject::destroyed, [sheet] { delete sheet; });
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->show();
    sheet->saveTo(folder + QStringLiteral("/Переезд на Kubernetes — Анна Петрова.mp4"));
    QMessageBox *box = nullptr;
    QElapsedTimer waited;
    waited.start();
    while (!(box = sheet->findChild<QMessageBox *>()) && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ClipWork::setExport(nullptr);
    if (!box)
        return nullptr;
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setParent(nullptr, Qt::Dialog);
    box->setWindowModality(Qt::NonModal);
    return box;
}

// A clip copied: the button says so.
GALLERY_SCENE("clipsheet-copied")
{
    const Meeting *meeting = conversation(context);
    ClipSheet *sheet = sheetOf(draftOf(*meeting, 0, {0, 12}));
    context.settle = 400;
    context.afterShow = [sheet] {
        sheet->work().setCopied(true);
        ClipWork::setExport(nullptr);
    };
    return sheet;
}
