#include "recording/recorder.h"

#include "library/library.h"
#include "library/meeting.h"
#include "permissions/microphoneaccess.h"
#include "permissions/soundserver.h"
#include "recording/bridge/calllog.h"
#include "recording/bridge/extensionlink.h"
#include "recording/capture/captureclock.h"
#include "recording/capture/miccapture.h"
#include "recording/capture/systemaudiocapture.h"
#include "recording/detect/audioprocess.h"
#include "recording/detect/autorecordsites.h"
#include "recording/handover.h"
#include "recording/recordinglock.h"
#include "recording/recordingopening.h"
#include "recording/recordings.h"
#include "recording/recovery.h"
#include "recording/watchpass.h"
#include "services/defaults.h"
#include "services/futures.h"
#include "services/locale.h"
#include "services/log.h"
#include "services/settings.h"
#include "services/sound.h"
#include "services/workpools.h"
#include "services/writereason.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceDate = 978307200.0;
constexpr float soundVolume = 0.5f;

QFuture<void> done()
{
    return QtFuture::makeReadyFuture();
}

std::shared_ptr<QPromise<void>> promised()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

} // namespace

void LevelHistory::push(float micLevel, float callLevel)
{
    mic.removeFirst();
    mic.append(micLevel);
    call.removeFirst();
    call.append(callLevel);
}

Recorder::Recorder(Library &library, RecorderOptions options, QObject *parent)
    : QObject(parent), m_library(library), m_options(std::move(options))
{
    Q_ASSERT(m_options.captures && m_options.audio);
    if (!m_options.clock)
        m_options.clock = Clock::steady();
    m_captureClock = m_options.captureClock ? m_options.captureClock : CaptureClock::system();
    m_place = std::make_shared<RecordingsFolder>(m_library.libraryRoot(), language());
    ExtensionLink &extension = m_options.extension ? *m_options.extension : ExtensionLink::shared();
    m_callLog = new CallLog(extension, m_options.clock, this);

    const Defaults &settings = store();
    if (isSandbox())
        m_autoRecord = Settings::autoRecordIsArgument(settings) && Settings::autoRecord(settings).value_or(false);
    else
        m_autoRecord = Settings::autoRecord(settings).value_or(false);
    m_autoRecordByArgument = Settings::autoRecordIsArgument(settings);

    // A refusal of the library's mended by a retry is no longer said.
    connect(&m_library, &Library::recordMade, this, [this](Meeting *meeting) {
        const auto told = m_unlisted.constFind(QDir::cleanPath(meeting->meta().source));
        if (told == m_unlisted.cend())
            return;
        if (m_error == *told)
            setError(std::nullopt);
        m_unlisted.erase(told);
    });

    // On quit both tracks are closed whole; everything else is left to the next launch's
    // recovery.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Recorder::quitting);

    if (m_options.testRun)
        return;

    m_recovery = new Recovery(
        m_library, [place = m_place] { return place->get(); },
        [this](const QString &folder) { return m_ownFolders.contains(folder); }, this);
    // Tracks that the recovery could not mix are waiting in their folder: the person hears why,
    // where the recording's own failure is told.
    connect(m_recovery, &Recovery::refused, this, [this](const QString &folder, const QString &reason) {
        setError(unmixedText(reason, folder));
    });
    connect(m_recovery, &Recovery::unlisted, this, &Recorder::tellUnlisted);
    connect(m_recovery, &Recovery::unwritable, this, [this](const QString &folder, const QString &reason) {
        setError(unwritableText(reason, folder));
    });
    m_recovery->run();

    m_bridge = std::make_unique<BrowserBridge>(m_callLog->receiver(), m_options.bridgePort, m_options.bridgeRetry);
    m_bridge->setHello(BridgeWiring::hello(this, [&extension](const std::optional<QString> &version) {
        extension.saw(std::nullopt, version);
    }));
    m_bridge->setRecordingSince(BridgeWiring::recordingSince(this, [this] { return m_startedAt; }));

    watchLater(std::chrono::nanoseconds::zero());
}

QString Recorder::unmixedText(const QString &reason, const QString &folder)
{
    return tr("Не свести недописанную запись: %1. Сырые дорожки — в %2, попробую снова при следующем запуске")
        .arg(WriteReason::ofOutput(reason), QDir::toNativeSeparators(folder));
}

QString Recorder::unlistedText(const QString &reason, const QString &folder)
{
    return tr("Запись не попала в библиотеку. %1. Сырые дорожки — в %2, попробую снова при следующем запуске")
        .arg(reason, QDir::toNativeSeparators(folder));
}

QString Recorder::unwritableText(const QString &reason, const QString &folder)
{
    return tr("Не восстановить недописанную запись: %1. Сырые дорожки — в %2, попробую снова при следующем запуске")
        .arg(reason, QDir::toNativeSeparators(folder));
}

void Recorder::tellUnlisted(const QString &folder, const QString &reason)
{
    const QString text = unlistedText(reason, folder);
    m_unlisted.insert(QDir::cleanPath(QFileInfo(Recordings::mixedFile(folder)).absoluteFilePath()), text);
    setError(text);
}

Recorder::~Recorder()
{
    // The bridge's thread goes first: it calls back into what follows.
    m_bridge.reset();
}

// ---- observable state ----

void Recorder::setStartedAt(const std::optional<QDateTime> &value)
{
    if (m_startedAt == value)
        return;
    m_startedAt = value;
    Q_EMIT startedAtChanged();
}

void Recorder::setApp(const std::optional<QString> &value)
{
    if (m_app == value)
        return;
    m_app = value;
    Q_EMIT appChanged();
}

void Recorder::setError(const std::optional<QString> &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void Recorder::setStarting(bool value)
{
    if (m_starting == value)
        return;
    m_starting = value;
    Q_EMIT startingChanged();
}

void Recorder::setSaving(int value)
{
    if (m_saving == value)
        return;
    m_saving = value;
    Q_EMIT savingChanged();
}

void Recorder::setLevels(const LevelHistory &value)
{
    if (m_levels == value)
        return;
    m_levels = value;
    Q_EMIT levelsChanged();
}

bool Recorder::setAutoRecord(bool on)
{
    // A switch the settings file did not take is not kept, not even for this run: the next
    // start would not have it either. The switches stay as they were.
    if (!isSandbox() && !Settings::setAutoRecord(store(), on))
        return false;
    const bool changed = m_autoRecord != on;
    m_autoRecord = on;
    if (changed) {
        // A switch has the last word now, whatever the launch gave.
        m_autoRecordByArgument = false;
        Q_EMIT autoRecordChanged();
    }
    return true;
}

void Recorder::dismissError()
{
    setError(std::nullopt);
}

QString Recorder::recordings() const
{
    return m_place->get();
}

bool Recorder::isSandbox() const
{
    return m_options.sandbox.value_or(Library::rootIsOverridden());
}

Defaults &Recorder::store() const
{
    return m_options.store ? *m_options.store : Defaults::standard();
}

QDateTime Recorder::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

QString Recorder::language() const
{
    return m_options.language.isEmpty() ? Recordings::language(Locale::app().name()) : m_options.language;
}

CallTracker::Time Recorder::trackerTime() const
{
    return CallTracker::Time(std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_options.clock->now()));
}

// ---- starting ----

QFuture<void> Recorder::start(const std::optional<QString> &app)
{
    // A library on its way to another folder takes no new recording.
    if (m_startedAt || m_starting || m_library.isMoving())
        return done();
    setStarting(true);
    setError(std::nullopt);
    auto promise = promised();
    const auto granted = QtConcurrent::run(WorkPools::brief(), [audio = m_options.audio] { return MicrophoneAccess::check(*audio); });
    whenFinished(this, granted, [this, app, promise](QFuture<MicrophoneAccess::Answer> granted) {
        if (const MicrophoneAccess::Answer answer = granted.result(); answer != MicrophoneAccess::Answer::Allowed) {
            setError(answer == MicrophoneAccess::Answer::NoServer ? SoundServer::startFailure()
                                                                  : tr("Нет доступа к микрофону — Настройки звука → Микрофон"));
            setStarting(false);
            promise->finish();
            return;
        }
        Sound(Sound::RecordStart).play(soundVolume);
        open(app, promise);
    });
    return promise->future();
}

void Recorder::open(const std::optional<QString> &app, const std::shared_ptr<QPromise<void>> &promise)
{
    // The start's date and the tracks' origin are read together, so that the speaker timeline,
    // dated from the one, lines up with the tracks, placed from the other.
    RecordingOpening::Request request;
    request.now = now();
    request.origin = std::chrono::duration<double>(m_captureClock->now()).count();
    const Clock::Instant monotonic = m_options.clock->now();
    request.language = language();
    request.app = app;

    auto opening = std::make_shared<RecordingOpening>(m_options.captures, m_options.audio);
    m_opening = opening;
    const auto opened = QtConcurrent::run(WorkPools::brief(), [opening, request, place = m_place]() mutable {
        request.recordings = place->get();
        return opening->open(request);
    });
    whenFinished(this, opened, [this, app, promise, opening, request, monotonic](QFuture<RecordingOpening::Opened> opened) {
        if (m_opening == opening)
            m_opening.reset();
        RecordingOpening::Opened recording;
        try {
            recording = opened.result();
        } catch (...) {
            const QString description = HandOver::failure(std::current_exception());
            // A recordings folder or a track that takes no write is said in the person's words,
            // with the folder that refused; the log keeps the system's.
            if (const QString folder = HandOver::refusedFolder(std::current_exception()); !folder.isEmpty()) {
                setError(tr("Не начать запись в папке %1: %2").arg(folder, WriteReason::of(description)));
                Log::write(QStringLiteral("запись не началась: %1: %2").arg(folder, description));
            } else {
                setError(tr("Не начать запись: %1").arg(WriteReason::of(description)));
                Log::write(QStringLiteral("запись не началась: ") + description);
            }
            setStarting(false);
            promise->finish();
            return;
        }
        m_ownFolders.insert(recording.folder);
        const QString what = app ? QStringLiteral("звук %1, процессов %2").arg(*app).arg(recording.processes)
                                 : QStringLiteral("вручную, весь системный звук");
        Log::write(QStringLiteral("запись: %1 → %2").arg(what, QFileInfo(recording.folder).fileName()));
        m_callApp = recording.callApp;
        m_system = recording.system;
        m_mic = recording.mic;
        m_folder = recording.folder;
        m_writing = recording.lock;
        m_startedMonotonic = monotonic;
        // Resets the count and the link, and carries over a snapshot of the last 10 s.
        m_callLog->begin(recording.folder);
        setApp(app);
        setStartedAt(request.now);
        setLevels(LevelHistory{});
        const quint64 generation = ++m_tickGeneration;
        m_options.clock->wakeAt(m_options.clock->now(), this, [this, generation] { tick(generation); });
        setStarting(false);
        promise->finish();
    });
}

void Recorder::tick(quint64 generation)
{
    if (generation != m_tickGeneration)
        return;
    // An equal time (a wall clock that has not moved since the last tick) notifies nobody.
    if (const double pulse = double(now().toMSecsSinceEpoch()) / 1000.0 - referenceDate; pulse != m_pulse) {
        m_pulse = pulse;
        Q_EMIT pulseChanged();
    }
    m_levels.push(m_mic ? m_mic->meter().level() : 0.0f, m_system ? m_system->meter().level() : 0.0f);
    Q_EMIT levelsChanged();
    m_options.clock->wakeAt(m_options.clock->now() + tickInterval, this, [this, generation] { tick(generation); });
}

// ---- finishing and discarding ----

QFuture<void> Recorder::finish(bool automatic)
{
    if (!m_folder || !m_startedAt)
        return done();
    // Measured on the monotonic clock: a wall clock set during the call must not throw a real
    // recording away.
    const std::chrono::nanoseconds elapsed = m_options.clock->now() - m_startedMonotonic;
    const bool tooShort = automatic && m_app && elapsed < shortest;
    HandOver::Recording recording{*m_folder, *m_startedAt, now(), m_callLog->link(), m_callApp};
    recording.callLogFull = m_callLog->isFull();
    std::shared_ptr<RecordingLock> lock = std::move(m_writing);
    m_writing.reset();
    QString stopped = QStringLiteral("запись остановлена: %1 с, снимков созвона из браузера: %2")
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count())
                          .arg(m_callLog->snapshots());
    // Snapshots the call log did not take are counted apart, and only when there were any.
    if (m_callLog->refused() > 0)
        stopped += QStringLiteral(", слишком длинных не записано: %1").arg(m_callLog->refused());
    if (m_callLog->unwritten() > 0)
        stopped += QStringLiteral(", сверх предела не записано: %1").arg(m_callLog->unwritten());
    Log::write(stopped);
    Sound(Sound::RecordStop).play(soundVolume);
    if (!tooShort)
        setSaving(m_saving + 1);

    auto promise = promised();
    whenFinished(this, stopCapture(), [this, tooShort, recording, lock, promise]() mutable {
        if (tooShort) {
            Log::write(QStringLiteral("выброшена: автозапись короче 60 с — похоже на проверку микрофона"));
            throwAway(recording.folder, std::move(lock), promise);
            return;
        }
        HandOver::deliver(m_library, recording, this,
                          [this, folder = recording.folder, lock, promise](const std::optional<HandOver::Refusal> &refusal) mutable {
                              if (refusal && refusal->step == HandOver::Refusal::Step::Mix) {
                                  setError(tr("Не свести запись: %1. Сырые дорожки — в %2")
                                               .arg(refusal->reason, QDir::toNativeSeparators(folder)));
                                  Log::write(QStringLiteral("не свести: ") + refusal->reason);
                              } else if (refusal) {
                                  tellUnlisted(folder, refusal->reason);
                              }
                              setSaving(m_saving - 1);
                              lock.reset();
                              promise->finish();
                          });
    });
    return promise->future();
}

QFuture<void> Recorder::discard()
{
    if (!m_folder)
        return done();
    Log::write(QStringLiteral("выброшена по кнопке «Не записывать этот созвон»"));
    m_tracker.discard();
    Sound(Sound::RecordStop).play(soundVolume);
    std::shared_ptr<RecordingLock> lock = std::move(m_writing);
    m_writing.reset();
    const QString folder = *m_folder;
    auto promise = promised();
    whenFinished(this, stopCapture(), [this, folder, lock, promise]() mutable {
        throwAway(folder, std::move(lock), promise);
    });
    return promise->future();
}

void Recorder::throwAway(const QString &folder, std::shared_ptr<RecordingLock> lock,
                         const std::shared_ptr<QPromise<void>> &promise)
{
    // The lock goes with the worker, which lets it go once the folder is removed.
    auto held = std::make_shared<std::shared_ptr<RecordingLock>>(std::move(lock));
    whenFinished(this, QtConcurrent::run(WorkPools::brief(), [folder, held] {
        Recordings::remove(folder);
        held->reset();
    }), [promise] { promise->finish(); });
}

QFuture<void> Recorder::stopCapture()
{
    // The views see the recording as over before its files are closed.
    std::shared_ptr<SystemAudioCapture> system = std::move(m_system);
    std::shared_ptr<MicCapture> mic = std::move(m_mic);
    m_system.reset();
    m_mic.reset();
    ++m_tickGeneration;
    m_folder.reset();
    m_callLog->end();
    setApp(std::nullopt);
    setStartedAt(std::nullopt);
    return QtConcurrent::run(WorkPools::brief(), [system, mic] {
        if (system)
            system->stop();
        if (mic)
            mic->stop();
    });
}

void Recorder::quitting()
{
    if (m_opening)
        m_opening->abandon();
    if (m_system)
        m_system->stop();
    if (m_mic)
        m_mic->stop();
}

// ---- the watch loop ----

void Recorder::watchLater(std::chrono::nanoseconds delay)
{
    m_options.clock->wakeAt(m_options.clock->now() + delay, this, [this] {
        whenFinished(this, watch(), [this] { watchLater(watchInterval); });
    });
}

QFuture<void> Recorder::watch()
{
    if (!m_autoRecord && !m_app) {
        m_tracker = CallTracker{};
        return done();
    }
    auto promise = promised();
    const auto processes = QtConcurrent::run(WorkPools::brief(), [audio = m_options.audio] { return AudioProcess::all(*audio); });
    whenFinished(this, processes, [this, promise](QFuture<QList<AudioProcess>> processes) {
        pass(processes.result(), promise);
    });
    return promise->future();
}

void Recorder::pass(const QList<AudioProcess> &processes, const std::shared_ptr<QPromise<void>> &promise)
{
    const QStringList candidates = WatchPass::candidates(processes, WatchPass::isEnabled);
    std::optional<QString> candidate = candidates.isEmpty() ? std::nullopt : std::optional(candidates.first());
    // A browser takes the microphone for many things besides calls: while nothing is followed or
    // recorded it counts only on a listed meeting site. Later the call is followed whatever tab
    // is in front.
    if (!m_tracker.app && !m_startedAt && !candidates.isEmpty()) {
        const TabSource &tabs = m_options.tabs ? *m_options.tabs : *m_callLog;
        const WatchPass::Gate gate = WatchPass::gate(candidates, [&tabs](const QString &name) {
            return AutoRecordSites::skipReason(name, tabs);
        });
        candidate = gate.candidate;
        if (!candidate && gate.reason && *gate.reason != m_skipped) {
            Log::write(*gate.reason);
            m_skipped = *gate.reason;
        }
    }
    if (candidate || m_tracker.app)
        m_skipped.clear();

    const QSet<QString> active = WatchPass::active(processes);
    const QString line = WatchPass::summary(candidate, active);
    if (line != m_lastSeen) {
        Log::write(line);
        m_lastSeen = line;
    }

    const std::optional<CallTracker::Action> action = m_tracker.update(trackerTime(), candidate, active);
    const auto whenDone = [promise] { promise->finish(); };
    if (action && action->kind == CallTracker::Action::Kind::Start && m_autoRecord && !m_startedAt) {
        Log::write(QStringLiteral("созвон начался в ") + action->app);
        whenFinished(this, start(action->app), whenDone);
        return;
    }
    if (action && action->kind == CallTracker::Action::Kind::Stop && m_app) {
        Log::write(QStringLiteral("созвон кончился: 15 с приложение не трогало ни микрофон, ни звук"));
        whenFinished(this, finish(true), whenDone);
        return;
    }
    promise->finish();
}
