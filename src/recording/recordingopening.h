#pragma once
// The one step that begins a recording on disk, off the GUI thread: the call application's
// processes, the recording's folder under a free name, its writing lock and both captures on
// one time origin, the call's sound first. The recorder starts it and, once it is done, stores
// what it made on the GUI thread.
//
// A quit can come while the opening waits for the sound server. The quit handler then calls
// `abandon()` on the GUI thread: it stops whatever capture the opening has started, and the
// opening stops whatever it would start after that, so no capture runs into the exit.

#include <QDateTime>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class AudioSystem;
class CaptureFactory;
class MicCapture;
class RecordingLock;
class SystemAudioCapture;

class RecordingOpening {
public:
    struct Request {
        QString recordings;            // the recordings folder
        QDateTime now;                 // the start, which names the folder
        QString language;              // of the name
        double origin = 0;             // CLOCK_MONOTONIC seconds, read together with `now`
        std::optional<QString> app;    // the meeting application of an automatic recording
    };

    struct Opened {
        QString folder;
        std::shared_ptr<SystemAudioCapture> system;
        std::shared_ptr<MicCapture> mic;
        // The application's processes the system-audio capture was given; 0 by hand.
        int processes = 0;
        // The meeting application to hand to the library with the recording.
        std::optional<QString> callApp;
        // None when the lock could not be taken: the recording runs without one.
        std::shared_ptr<RecordingLock> lock;
    };

    RecordingOpening(std::shared_ptr<CaptureFactory> captures, std::shared_ptr<AudioSystem> audio);

    // Off the GUI thread. Throws CaptureError with the user's sentence: the file system's reason
    // when the folder cannot be made, or the failing capture's own; both captures are stopped
    // and the lock let go then, and a folder that was made stays.
    Opened open(const Request &request);

    // GUI thread, at quit.
    void abandon();

private:
    // Runs `step` unless the opening was abandoned; false when it was.
    template<typename Step>
    bool unlessAbandoned(Step step);
    void stopBoth();

    std::shared_ptr<CaptureFactory> m_captures;
    std::shared_ptr<AudioSystem> m_audio;
    std::mutex m_mutex;
    bool m_abandoned = false;
    std::shared_ptr<SystemAudioCapture> m_system;
    std::shared_ptr<MicCapture> m_mic;
};
