#include "transcriptrig.h"

#include "services/defaults.h"
#include "services/reducemotion.h"

#include "meetingfixture.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>

TranscriptRig::TranscriptRig(const Options &options)
{
    Defaults::resetStandard();
    ReduceMotion::install(std::make_shared<FixedReduceMotion>(options.reduceMotion));
    const QString folder = home->file("m");
    const QList<Segment> segments = options.segments.isEmpty() ? MeetingFixture::conversation() : options.segments;
    MeetingFixture::write(folder, segments);
    if (options.audio) {
        QFile file(folder + QStringLiteral("/audio.m4a"));
        file.open(QIODevice::WriteOnly);
    }
    auto backend = std::make_unique<FakePlayback>(clock);
    fake = backend.get();
    player = std::make_unique<Player>(std::move(backend));
    glossary = std::make_unique<Glossary>(home->path());
    meeting = std::make_unique<Meeting>(folder, Meta{}, home->path());
    meeting->load(segments);
    if (options.openPlayer) {
        QList<double> cues;
        for (const Turn &turn : meeting->turns())
            cues.append(turn.start);
        player->load(folder, cues);
        fake->answerOpen(true, segments.last().end + 5);
    }
    view = std::make_unique<TranscriptView>(meeting.get(), player.get(), glossary.get());
    view->setClock(clock);
    view->setCursorMorph(&morph);
    if (options.prepare)
        options.prepare(*view);
    view->resize(options.size);
    view->show();
    QCoreApplication::processEvents();
    view->viewport()->repaint();
}

TranscriptRig::~TranscriptRig()
{
    view.reset();
    ReduceMotion::install(nullptr);
    Defaults::resetStandard();
}

QPoint TranscriptRig::word(qsizetype turn, qsizetype index) const
{
    const std::optional<QRectF> rect = view->wordRect(turn, index);
    return rect ? rect->center().toPoint() : QPoint();
}

void TranscriptRig::move(const QPoint &at) const
{
    QMouseEvent event(QEvent::MouseMove, at, canvas()->mapToGlobal(at), Qt::NoButton, QApplication::mouseButtons(),
                      Qt::NoModifier);
    QApplication::sendEvent(canvas(), &event);
}
