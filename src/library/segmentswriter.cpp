#include "library/segmentswriter.h"

#include "library/export.h"
#include "library/library.h"
#include "library/meeting.h"

#include "services/log.h"
#include "services/longwork.h"
#include "services/quitting.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

SegmentsWriter *SegmentsWriter::of(Meeting &meeting)
{
    if (auto *writer = meeting.findChild<SegmentsWriter *>(QString(), Qt::FindDirectChildrenOnly))
        return writer;
    return new SegmentsWriter(meeting);
}

SegmentsWriter::SegmentsWriter(Meeting &meeting)
    : QObject(&meeting)
    , m_meeting(meeting)
{
}

void SegmentsWriter::add(const QList<SegmentsRewrite::Change> &changes,
                         std::function<void(const QList<Turn> &)> show)
{
    m_show = std::move(show);
    ++m_added;
    if (!m_active)
        m_base = m_meeting.turns();
    m_waiting += changes;
    QList<Turn> shown = m_meeting.turns();
    if (SegmentsRewrite::apply(shown, changes))
        m_show(shown);
    if (!m_active)
        start();
}

void SegmentsWriter::start()
{
    m_running = std::exchange(m_waiting, {});
    m_active = true;
    const QString folder = m_meeting.folder();
    // The library may have begun to move since the change was made.
    if (Library::holdsWrites(folder)) {
        finished({SegmentsRewrite::Result::Moving, {}, {}});
        return;
    }
    // The watcher goes with the meeting; the file is written all the same.
    auto *watcher = new QFutureWatcher<SegmentsRewrite::Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        finished(watcher->result());
    });
    // The quit waits for the long-work pool within its allowance, and its token stops a run.
    // What the page shows now: the file read back after the write is compared with it here,
    // off the GUI thread, so that an equal reading takes the shown list's place and the page,
    // comparing shared lists, has nothing to lay out again.
    watcher->setFuture(QtConcurrent::run(LongWork::pool(), [folder, changes = m_running, shown = m_meeting.turns()] {
        SegmentsRewrite::Outcome outcome = SegmentsRewrite::run(folder, changes, Quitting::token());
        if (outcome.transcript && outcome.transcript->turns == shown)
            outcome.transcript->turns = shown;
        // Said here: the quit has ended the GUI thread's loop, which never hears of it.
        if (outcome.result == SegmentsRewrite::Result::Stopped)
            Log::write(QStringLiteral("Правка не записана, программа закрывается: %1")
                           .arg(QDir(folder).filePath(MeetingFile::segments)));
        return outcome;
    }));
}

void SegmentsWriter::finished(const SegmentsRewrite::Outcome &outcome)
{
    const QList<SegmentsRewrite::Change> done = std::exchange(m_running, {});
    const QString file = QDir(m_meeting.folder()).filePath(MeetingFile::segments);
    const bool written = outcome.result == SegmentsRewrite::Result::Written;
    bool read = false;
    switch (outcome.result) {
    case SegmentsRewrite::Result::Written:
        if (outcome.transcript) {
            m_base = outcome.transcript->turns;
            read = true;
        } else {
            // The file holds the change but no list the reader takes: what shows keeps the
            // change until the meeting is next read.
            SegmentsRewrite::apply(m_base, done);
            Log::write(QStringLiteral("Расшифровка не перечитана после правки: %1").arg(file));
        }
        break;
    case SegmentsRewrite::Result::NotSegments:
        Log::write(QStringLiteral("Правка не записана: %1 — не список реплик").arg(file));
        break;
    case SegmentsRewrite::Result::Failed:
        Log::write(outcome.error);
        Q_EMIT failed(outcome.error);
        break;
    case SegmentsRewrite::Result::Moving:
        // Told by the library's own notice while it still moves.
        if (!Library::refusesWrite(m_meeting.folder()))
            Q_EMIT failed(Library::movingText());
        break;
    case SegmentsRewrite::Result::Stopped:
        break;
    }

    // A merged speaker loses its name only once the file has its segments under the other label.
    if (written) {
        Meta meta = m_meeting.meta();
        bool merged = false;
        for (const SegmentsRewrite::Change &change : done) {
            if (const auto *merge = std::get_if<SegmentsRewrite::SpeakerMerge>(&change)) {
                meta.names.remove(merge->label);
                merged = true;
            }
        }
        // A record that refuses the change keeps the name, as a restart would read it; no turn
        // is that speaker's any more.
        if (merged) {
            if (QString error; !m_meeting.store(meta, &error)) {
                Log::write(error);
                Q_EMIT failed(error);
            }
        }
    }

    QList<Turn> shown = m_base;
    SegmentsRewrite::apply(shown, m_waiting);
    if (shown != m_meeting.turns())
        m_show(shown);
    if (read)
        m_meeting.index(outcome.transcript->index);
    if (written)
        Export::autoExport(m_meeting, Export::folder());
    if (!m_waiting.isEmpty()) {
        start();
        return;
    }
    m_active = false;
    Q_EMIT settled();
}
