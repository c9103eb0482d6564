/*
 * Opens a recording in a fixed order: both captures are created, then the folder and its lock are
 * made, then the call's sound and the microphone are started. The mutex guards the abandoned flag
 * and the two capture pointers, which the opening thread shares with the thread that abandons it.
 */
#include "recording/recordingopening.h"

#include "recording/capture/captureerror.h"
#include "recording/capture/capturefactory.h"
#include "recording/detect/audioprocess.h"
#include "recording/recordinglock.h"
#include "recording/recordings.h"

#include <QDir>

RecordingOpening::RecordingOpening(std::shared_ptr<CaptureFactory> captures, std::shared_ptr<AudioSystem> audio)
    : m_captures(std::move(captures)), m_audio(std::move(audio))
{
}

template<typename Step>
bool RecordingOpening::unlessAbandoned(Step step)
{
    // The step runs with the mutex held, so `abandon()` comes either before it, and the step is
    // skipped, or after it, and finds a started capture to stop.
    std::lock_guard lock(m_mutex);
    if (m_abandoned)
        return false;
    step();
    return true;
}

RecordingOpening::Opened RecordingOpening::open(const Request &request)
{
    Opened opened;
    if (request.app) {
        for (const AudioProcess &process : AudioProcess::all(*m_audio)) {
            if (process.meetingApp() == request.app)
                ++opened.processes;
        }
    }

    {
        // Stored in the members before anything starts, so that `abandon()` can reach them from
        // here on.
        std::lock_guard lock(m_mutex);
        m_system = m_captures->systemAudio();
        m_mic = m_captures->microphone();
        opened.system = m_system;
        opened.mic = m_mic;
    }

    QString reason;
    opened.folder = Recordings::makeFolder(request.recordings, request.now, request.language, &reason);
    if (opened.folder.isEmpty()) {
        stopBoth();
        throw CaptureError(reason, request.recordings);
    }
    opened.lock = RecordingLock::take(opened.folder);

    const QDir folder(opened.folder);
    // Nobody reads this error: the program is on its way out.
    const CaptureError quitting(QStringLiteral("программа закрывается"));
    // An abandoned opening leaves by the same path as a failed capture: if the microphone fails,
    // the system sound already running is stopped too.
    try {
        if (!unlessAbandoned([&] { m_system->start(folder.filePath(QStringLiteral("system.aac")), request.app, request.origin); }))
            throw quitting;
        if (!unlessAbandoned([&] { m_mic->start(folder.filePath(QStringLiteral("mic.aac")), request.origin); }))
            throw quitting;
    } catch (...) {
        stopBoth();
        opened.lock.reset();
        throw;
    }

    if (request.app) {
        opened.callApp = request.app;
    } else {
        // By hand there is no given application, so the first process that has input and belongs
        // to a meeting application is taken; with none, `callApp` stays empty.
        for (const AudioProcess &process : AudioProcess::all(*m_audio)) {
            if (process.input && process.meetingApp()) {
                opened.callApp = process.meetingApp();
                break;
            }
        }
    }
    return opened;
}

void RecordingOpening::abandon()
{
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    if (m_system)
        m_system->stop();
    if (m_mic)
        m_mic->stop();
}

void RecordingOpening::stopBoth()
{
    std::lock_guard lock(m_mutex);
    if (m_system)
        m_system->stop();
    if (m_mic)
        m_mic->stop();
}
