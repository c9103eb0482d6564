#include "engine/processingqueue.h"

#include "engine/engine.h"
#include "engine/enginerun.h"
#include "library/export.h"
#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/notifier.h"
#include "library/unreadableresults.h"
#include "services/futures.h"
#include "services/workpools.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

ProcessingQueue::ProcessingQueue(Library &library, QObject *parent)
    : QObject(parent), m_library(&library)
{
    library.setQueue([this] { pump(); });
}

ProcessingQueue::~ProcessingQueue()
{
    if (m_library)
        m_library->setQueue(nullptr);
}

void ProcessingQueue::pump()
{
    if (m_processing || !m_library || !m_library->isLoaded() || m_library->isMoving())
        return;
    Meeting *next = nullptr;
    const QList<Meeting *> &meetings = m_library->meetings();
    for (auto it = meetings.crbegin(); it != meetings.crend(); ++it) {
        if ((*it)->state().isQueued()) {
            next = *it;
            break;
        }
    }
    if (!next)
        return;
    next->setState(Meeting::State::running(QStringLiteral("audio"), 0));
    const bool firstRun = !QFileInfo::exists(next->folder() + QLatin1Char('/') + MeetingFile::document);

    m_processing = true;
    QPointer<Meeting> meeting(next);
    // The keys come from the password store, which may take its time to answer (a file just
    // imported or recorded is queued at once): the window does not wait for it.
    Engine::secretsLater(this, [this, meeting, firstRun](const Engine::Variables &secrets) {
        // Cancelled meanwhile: nothing more is processed in this run.
        if (m_cancelled)
            return;
        if (!meeting) {
            ended();
            return;
        }
        start(meeting, secrets, firstRun);
    });
}

void ProcessingQueue::start(Meeting *meeting, const Engine::Variables &secrets, bool firstRun)
{
    // The engine writes its results over whatever stands in their place; a file there that the
    // program could not read is the person's all the same, and goes aside first.
    const QString folder = meeting->folder();
    const QFuture<QString> aside = QtConcurrent::run(WorkPools::bulk(), [folder] {
        QString error;
        return UnreadableResults::putAside(folder, &error) ? QString() : error;
    });
    whenFinished(this, aside, [this, meeting = QPointer<Meeting>(meeting), secrets, firstRun](QFuture<QString> done) {
        if (m_cancelled)
            return;
        if (!meeting) {
            ended();
            return;
        }
        if (const QString error = done.result(); !error.isEmpty()) {
            meeting->setState(Meeting::State::failed(error));
            ended();
            return;
        }
        launch(meeting, secrets, firstRun);
    });
}

void ProcessingQueue::launch(Meeting *meeting, const Engine::Variables &secrets, bool firstRun)
{
    m_worker = Engine::run(
        meeting->meta().source, meeting->folder(), meeting->meta().names, secrets,
        [meeting = QPointer<Meeting>(meeting)](const QString &stage, double progress) {
            if (meeting)
                meeting->setState(Meeting::State::running(stage, progress));
        },
        this);
    const bool withoutSummary = !Engine::asksForSummary(secrets);
    connect(m_worker, &Engine::Run::finished, this,
            [this, meeting = QPointer<Meeting>(meeting), firstRun, withoutSummary](const Engine::Outcome &outcome) {
        if (outcome.cancelled)
            return; // the task stays, so nothing more is processed in this run
        if (!meeting) {
            ended();
            return;
        }
        if (outcome.failure) {
            meeting->setState(Meeting::State::failed(outcome.failure->errorDescription.value_or(QString())));
            ended();
            return;
        }
        // Told before the meeting is done, so that the page says at once why a summary it
        // shows is not this run's.
        meeting->setLastRunWithoutSummary(withoutSummary);
        succeeded(meeting, firstRun);
    });
}

void ProcessingQueue::succeeded(Meeting *meeting, bool firstRun)
{
    const QPointer<Meeting> guard(meeting);
    whenFinished(this, meeting->finish(), [this, guard, firstRun] {
        if (!guard) {
            ended();
            return;
        }
        whenFinished(this, guard->loadDuration(), [this, guard, firstRun] {
            if (guard)
                Export::autoExport(*guard, Export::folder());
            if (!m_library) {
                ended();
                return;
            }
            whenFinished(this, m_library->pruneAudio(m_library->keepAudioDays()), [this, guard, firstRun] {
                if (!guard || !firstRun) {
                    ended();
                    return;
                }
                whenFinished(this, Notifier::summaryReady(guard), [this] { ended(); });
            });
        });
    });
}

void ProcessingQueue::ended()
{
    m_processing = false;
    m_worker = nullptr;
    pump();
}

void ProcessingQueue::cancel()
{
    m_cancelled = true;
    if (m_worker)
        m_worker->cancel();
}
