#pragma once
// src/recording: the recording side. `Recorder` (here) is its one model object: the
// application object creates it right after the `Library`, keeps it for the whole run and lends
// it to the windows and the tray. It decides every transition of a recording (start, automatic
// or by hand; finish; discard), owns the two captures of the running recording, the call
// tracker, the browser bridge with its call log, and the level history the recording card
// draws. Building it starts the recovery of unfinished recordings (recovery.h), the bridge and
// the watch loop (watchpass.h), except under a test run.
//
// Beside it: the recordings folder and names (recordings.h), the writing lock
// (recordinglock.h), opening a recording off the GUI thread (recordingopening.h), the
// hand-over to the library (handover.h), mixing and own voice (tracks.h); detect/ (processes,
// tracker, applications, sites), capture/ (the two captures), bridge/ (the browser extension).
//
// Threads: everything of the recorder's own state lives on the GUI thread. The microphone
// check, the process poll, opening a recording, stopping captures, mixing and the file work of
// hand-overs run on the program's own pools and come back before a field changes; the GUI thread
// never waits on the sound server or the disk. The operations return at once with a future
// that finishes on the GUI thread when their work is done (views ignore it; the watch loop
// waits for it).
//
// For views (tray, main window, onboarding, settings): the state follows from the properties.
// Idle: no `startedAt`, `starting` false. Starting: `starting` true. Recording: `startedAt` set,
// automatically when `app` is set, by hand when not. `saving` counts hand-overs still mixing,
// whatever the state. `levels` and `pulse` change about twelve times a second while recording
// and keep their last values after. `error` holds one line for the user until `dismissError()`
// or the next start. Every property has its own change signal.

#include "recording/bridge/browserbridge.h"
#include "recording/detect/calltracker.h"
#include "services/clock.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AudioSystem;
class CallLog;
class CaptureClock;
class CaptureFactory;
class Defaults;
class ExtensionLink;
class Library;
class MicCapture;
class RecordingLock;
class RecordingOpening;
class RecordingsFolder;
class Recovery;
class SystemAudioCapture;
class TabSource;
struct AudioProcess;

// The last 48 microphone levels and the last 48 call-sound levels, oldest first, each 0 to 1.
struct LevelHistory {
    static constexpr int length = 48;

    QList<float> mic = QList<float>(length, 0.0f);
    QList<float> call = QList<float>(length, 0.0f);

    // Drops the oldest level of each row and appends the new one.
    void push(float micLevel, float callLevel);

    bool operator==(const LevelHistory &) const = default;
};

struct RecorderOptions {
    // Makes the captures of each recording; the sound server is asked for its processes and
    // its microphone. Both required.
    std::shared_ptr<CaptureFactory> captures;
    std::shared_ptr<AudioSystem> audio;
    // The monotonic clock of the timing rules: the tracker's quiet time, the 60 s of a short
    // automatic recording, the 10 s of a snapshot carried into a new recording, the watch loop's
    // 2 s between passes and the level tick.
    std::shared_ptr<Clock> clock = Clock::steady();
    // The wall clock that names recordings and dates their start; the system's when empty.
    std::function<QDateTime()> now;
    // The clock the captures place sound on: a recording's time origin is read from it together
    // with its start date. The system's monotonic clock when none.
    std::shared_ptr<CaptureClock> captureClock;
    // A test run: building stops after the quit handler (no recovery, bridge or watch loop).
    bool testRun = false;
    // The language of the recordings folder and names; Locale::app()'s when empty.
    QString language;
    // The settings that hold "autoRecord"; the standard ones when null.
    Defaults *store = nullptr;
    // A sandbox library (auto-record off unless a launch argument gives it, never stored); when
    // none, Library::rootIsOverridden() at each read.
    std::optional<bool> sandbox;
    // The browser extension's record; the shared one when null.
    ExtensionLink *extension = nullptr;
    // Where the browser gate reads the browsers' pages; the recorder's call log when null.
    const TabSource *tabs = nullptr;
    quint16 bridgePort = BrowserBridge::port;
    std::chrono::milliseconds bridgeRetry = std::chrono::seconds(1);
};

class Recorder : public QObject {
    Q_OBJECT
public:
    // A recording the watch loop finishes sooner than this after its start is thrown away.
    static constexpr std::chrono::seconds shortest{60};
    static constexpr std::chrono::seconds watchInterval{2};
    static constexpr std::chrono::milliseconds tickInterval{83};

    Recorder(Library &library, RecorderOptions options, QObject *parent = nullptr);
    ~Recorder() override;

    // The line told when the recovery could not mix the tracks left in `folder`, for `reason`
    // (the mix's own words).
    static QString unmixedText(const QString &reason, const QString &folder);
    // The line told when the tracks in `folder` were mixed but the library did not make the
    // meeting's record, for `reason` (the library's sentence).
    static QString unlistedText(const QString &reason, const QString &folder);
    // The line told when the recovery could not take up the tracks left in `folder`: the disk
    // does not let them be touched, for `reason` (the person's words).
    static QString unwritableText(const QString &reason, const QString &folder);

    // ---- observable state ----

    // Start of the running recording; none while idle and while a start is under way.
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    // The meeting application of an automatic recording; none while idle and by hand.
    std::optional<QString> app() const { return m_app; }
    // The line shown to the user; none when there is nothing to show.
    std::optional<QString> error() const { return m_error; }
    // Time of the last level tick, in seconds since 2001-01-01 00:00 UTC.
    double pulse() const { return m_pulse; }
    const LevelHistory &levels() const { return m_levels; }
    bool starting() const { return m_starting; }
    // Finished recordings whose hand-over is under way.
    int saving() const { return m_saving; }
    bool autoRecord() const { return m_autoRecord; }
    // Auto-record is on because a launch argument turned it on, and no switch has changed it
    // since.
    bool autoRecordByArgument() const { return m_autoRecord && m_autoRecordByArgument; }
    // Stores the setting as well, unchanged value included, except for a sandbox library. A
    // value the settings file refuses changes nothing, and the result is false.
    bool setAutoRecord(bool on);

    // ---- operations ----

    // A recording of `app` (automatic) or, without one, by hand. Does nothing while a
    // recording runs or starts, or while the library moves; a failure ends in `error`.
    QFuture<void> start(const std::optional<QString> &app = std::nullopt);
    // Ends the running recording and hands it over; `automatic` only when the watch loop saw
    // the call end (a short automatic recording is then thrown away). The future finishes once
    // the hand-over has ended.
    QFuture<void> finish(bool automatic);
    // Ends the running recording and throws it away.
    QFuture<void> discard();
    void dismissError();

    // The recordings folder of this run, fixed by its first use.
    QString recordings() const;
    // The snapshots of the browser extension, and the running recording's call log.
    CallLog &callLog() { return *m_callLog; }
    const CallTracker &tracker() const { return m_tracker; }
    // One pass of the watch loop; the loop runs them itself, tests call it too.
    QFuture<void> watch();
    // The bridge; none under a test run or when it could not be made.
    BrowserBridge *bridge() const { return m_bridge.get(); }
    // The recovery of this launch; none under a test run.
    Recovery *recovery() const { return m_recovery; }

Q_SIGNALS:
    void startedAtChanged();
    void appChanged();
    void errorChanged();
    void pulseChanged();
    void levelsChanged();
    void startingChanged();
    void savingChanged();
    void autoRecordChanged();

private:
    void setStartedAt(const std::optional<QDateTime> &value);
    void setApp(const std::optional<QString> &value);
    void setError(const std::optional<QString> &value);
    void setStarting(bool value);
    void setSaving(int value);
    void setLevels(const LevelHistory &value);

    bool isSandbox() const;
    Defaults &store() const;
    QDateTime now() const;
    QString language() const;
    CallTracker::Time trackerTime() const;

    void open(const std::optional<QString> &app, const std::shared_ptr<QPromise<void>> &promise);
    // Removes the recorder's files of a recording that is not kept, then lets go of its lock.
    void throwAway(const QString &folder, std::shared_ptr<RecordingLock> lock,
                   const std::shared_ptr<QPromise<void>> &promise);
    QFuture<void> stopCapture();
    void tick(quint64 generation);
    void watchLater(std::chrono::nanoseconds delay);
    void pass(const QList<AudioProcess> &processes, const std::shared_ptr<QPromise<void>> &promise);
    void quitting();
    // Says that the library did not make the record of the recording mixed from `folder`, for
    // `reason`, until a retry makes it.
    void tellUnlisted(const QString &folder, const QString &reason);

    Library &m_library;
    RecorderOptions m_options;
    std::shared_ptr<CaptureClock> m_captureClock;

    std::optional<QDateTime> m_startedAt;
    std::optional<QString> m_app;
    std::optional<QString> m_error;
    double m_pulse = 0;
    LevelHistory m_levels;
    bool m_starting = false;
    int m_saving = 0;
    bool m_autoRecord = false;
    bool m_autoRecordByArgument = false;

    std::shared_ptr<SystemAudioCapture> m_system;
    std::shared_ptr<MicCapture> m_mic;
    std::optional<QString> m_folder;
    std::shared_ptr<RecordingLock> m_writing;
    std::optional<QString> m_callApp;
    // When the running recording started, on the monotonic clock.
    Clock::Instant m_startedMonotonic{};
    CallTracker m_tracker;
    QString m_lastSeen;
    QString m_skipped;
    quint64 m_tickGeneration = 0;
    // The opening under way, for the quit handler.
    std::shared_ptr<RecordingOpening> m_opening;
    // Every recording folder this run made, which the recovery leaves alone.
    QSet<QString> m_ownFolders;
    std::shared_ptr<RecordingsFolder> m_place;

    CallLog *m_callLog = nullptr;
    std::unique_ptr<BrowserBridge> m_bridge;
    Recovery *m_recovery = nullptr;
    // The lines said of recordings whose record the library refused, by their mixed file.
    QHash<QString, QString> m_unlisted;
};
