#include "library/segmentswriter.h"

#include "library/export.h"
#include "library/library.h"
#include "library/meeting.h"

#include "services/finishatquit.h"
#include "services/log.h"
#include "services/quitting.h"
#include "services/workpools.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

SegmentsWriter *SegmentsWriter::of(Meeting &meeting)
{
    if (auto *writer = meeting.findChild<SegmentsWriter *>(QString(), Qt::FindDirectChildrenOnly))
        return writer;
    return new SegmentsWriter(meeting);
}

namespace {

QString lostLine(const Meeting &meeting, const QString &what)
{
    return QStringLiteral("Правка не записана, программа закрывается: %1 во встрече «%2» — %3")
        .arg(what, meeting.title(), QDir(meeting.folder()).filePath(MeetingFile::segments));
}

// The turns read back after a write take what the page shows wherever they equal it: the whole
// list when all do, else each equal turn and each equal text. Shared values compare at once, so
// the GUI thread finds what changed without going through the texts, and lays out only that.
void shareShown(QList<Turn> &read, const QList<Turn> &shown)
{
    bool all = read.size() == shown.size();
    for (qsizetype i = 0; i < read.size() && i < shown.size(); ++i) {
        Turn &turn = read[i];
        const Turn &seen = shown.at(i);
        if (turn == seen) {
            turn = seen;
            continue;
        }
        all = false;
        if (turn.text == seen.text)
            turn.text = seen.text;
    }
    if (all)
        read = shown;
}

} // namespace

SegmentsWriter::SegmentsWriter(Meeting &meeting)
    : QObject(&meeting)
    , m_meeting(meeting)
{
    connect(this, &SegmentsWriter::settled, &meeting, &Meeting::editsWritten);
}

SegmentsWriter::~SegmentsWriter()
{
    // A meeting that goes while the program runs takes its waiting edits with it; one that goes
    // with the program leaves them to the quit's account of what it lost. The running rewrite
    // tells its own end.
    if (!Quitting::hasBegun())
        for (const Edit &edit : std::as_const(m_waitingEdits))
            Quitting::release(edit.held);
}

QString SegmentsWriter::lostCorrection(const Meeting &meeting)
{
    return lostLine(meeting, QStringLiteral("исправление текста"));
}

QString SegmentsWriter::lostMerge(const Meeting &meeting, const QString &label, const QString &into)
{
    return lostLine(meeting, QStringLiteral("объединение %1 с %2").arg(label, into));
}

void SegmentsWriter::tell(const Edit &edit, bool held)
{
    Quitting::release(edit.held);
    if (edit.landed)
        edit.landed(held);
}

void SegmentsWriter::add(const QList<SegmentsRewrite::Change> &changes,
                         std::function<void(const QList<Turn> &)> show, Landed landed)
{
    QList<Turn> shown = m_meeting.turns();
    const bool changed = SegmentsRewrite::apply(shown, changes);
    add(PreparedEdit{changes, m_meeting.turns(), changed ? shown : m_meeting.turns()}, std::move(show),
        std::move(landed));
}

void SegmentsWriter::add(const PreparedEdit &edit, std::function<void(const QList<Turn> &)> show, Landed landed)
{
    m_show = std::move(show);
    ++m_added;
    if (!m_active)
        m_base = m_meeting.turns();
    m_waiting += edit.changes;
    const auto *merge = edit.changes.isEmpty() ? nullptr : std::get_if<SegmentsRewrite::SpeakerMerge>(&edit.changes.first());
    const QString lost = merge ? lostMerge(m_meeting, merge->label, merge->into) : lostCorrection(m_meeting);
    m_waitingEdits << Edit{edit.changes.size(), std::move(landed), Quitting::hold(lost)};
    if (edit.from.isSharedWith(m_meeting.turns())) {
        if (!edit.shown.isSharedWith(edit.from))
            m_show(edit.shown);
    } else if (QList<Turn> shown = m_meeting.turns(); SegmentsRewrite::apply(shown, edit.changes)) {
        m_show(shown);
    }
    if (!m_active)
        start();
}

void SegmentsWriter::withdraw(const QList<SegmentsRewrite::Change> &lost, QList<Edit> &notLanded)
{
    // What is kept of the waiting changes depends only on those before it, so each edit's share
    // is what its own changes add to the kept ones of the edits before it.
    QList<SegmentsRewrite::Change> before;
    qsizetype keptBefore = 0;
    qsizetype at = 0;
    QList<Edit> edits;
    for (Edit &edit : m_waitingEdits) {
        before += m_waiting.mid(at, edit.changes);
        at += edit.changes;
        const qsizetype kept = SegmentsRewrite::withdrawn(lost, before).size();
        const qsizetype own = kept - keptBefore;
        keptBefore = kept;
        if (own == 0 && edit.changes > 0) {
            notLanded << std::move(edit);
            continue;
        }
        edit.changes = own;
        edits << std::move(edit);
    }
    m_waiting = SegmentsRewrite::withdrawn(lost, m_waiting);
    m_waitingEdits = std::move(edits);
}

void SegmentsWriter::start()
{
    m_running = std::exchange(m_waiting, {});
    m_runningEdits = std::exchange(m_waitingEdits, {});
    m_active = true;
    const QString folder = m_meeting.folder();
    // The library may have begun to move since the change was made.
    if (Library::holdsWrites(folder)) {
        finished({SegmentsRewrite::Result::Moving, {}, {}});
        return;
    }
    QList<quint64> held;
    for (const Edit &edit : std::as_const(m_runningEdits))
        held << edit.held;
    // What the page shows now: the file read back after the write is compared with it here,
    // off the GUI thread (shareShown()). A quit lets the run finish within its allowance.
    const QFuture<SegmentsRewrite::Outcome> run =
        QtConcurrent::run(WorkPools::longWork(), [folder, changes = m_running, held, shown = m_meeting.turns()] {
            SegmentsRewrite::Outcome outcome = SegmentsRewrite::run(folder, changes, Quitting::finishing());
            if (outcome.transcript)
                shareShown(outcome.transcript->turns, shown);
            // Unless the quit gave up on it, the edits are no longer the quit's to lose: told
            // here, since the GUI thread may not hear of the run once the quit has given up.
            if (outcome.result != SegmentsRewrite::Result::Stopped)
                for (const quint64 edit : held)
                    Quitting::release(edit);
            return outcome;
        });
    // Goes with the meeting; the file is written all the same.
    FinishAtQuit::whenFinished(this, run, [this](const QFuture<SegmentsRewrite::Outcome> &ended) {
        finished(ended.result());
    });
}

void SegmentsWriter::finished(const SegmentsRewrite::Outcome &outcome)
{
    const QList<SegmentsRewrite::Change> done = std::exchange(m_running, {});
    const QList<Edit> edits = std::exchange(m_runningEdits, {});
    const QString file = QDir(m_meeting.folder()).filePath(MeetingFile::segments);
    const bool written = outcome.result == SegmentsRewrite::Result::Written;
    if (outcome.result == SegmentsRewrite::Result::Stopped) {
        // The quit gave up on the file: these edits and those waiting stay in its account of
        // what it lost, and nothing more is begun.
        for (const Edit &edit : edits)
            if (edit.landed)
                edit.landed(false);
        return;
    }
    QList<Edit> notLanded;
    // A correction made on top of one that did not reach the file must not bring it back.
    if (!written)
        withdraw(done, notLanded);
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
        // The rewrite has logged it, in the system's words.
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
            if (QString error; !m_meeting.store(meta, &error))
                Q_EMIT failed(error);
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
    // Edits that waited with no change of their own have nothing to write.
    const QList<Edit> empty = m_waiting.isEmpty() ? std::exchange(m_waitingEdits, {}) : QList<Edit>();
    // Told before the writer counts as settled: what follows from an edit (the glossary learning
    // a correction) is done before a library move that waits for the edits begins.
    for (const Edit &edit : edits)
        tell(edit, written);
    for (const Edit &edit : empty)
        tell(edit, true);
    for (const Edit &edit : std::as_const(notLanded))
        tell(edit, false);
    if (!m_waiting.isEmpty()) {
        start();
        return;
    }
    m_waitingEdits.clear();
    m_active = false;
    Q_EMIT settled();
}
