#include "recording/handover.h"

#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/trash.h"
#include "recording/bridge/speakertimeline.h"
#include "recording/capture/captureerror.h"
#include "recording/recordinglock.h"
#include "recording/recordings.h"
#include "recording/tracks.h"
#include "services/futures.h"
#include "services/log.h"
#include "services/workpools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUnhandledException>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

struct Work {
    HandOver::Recording recording;
    QString output;
    QString callLog;
    bool hasCallLog = false;
    SpeakerTimeline timeline;
    std::function<void(const std::optional<HandOver::Refusal> &)> done;
};

// "<name>.m4a" with its last extension replaced by `side`.
QString besideMix(const QString &output, const QString &side)
{
    const QFileInfo info(output);
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + side);
}

// The side files beside the mixed file; failures are passed over.
void writeSideFiles(Work &work, const std::optional<Tracks::Voice> &voice)
{
    SpeakerTimeline &timeline = work.timeline;
    if (voice) {
        timeline.mic = voice->mic;
        timeline.call = voice->call;
        if (!timeline.me)
            timeline.me = Library::systemFullUserName();
    } else {
        timeline.me.reset();
    }
    const QStringList sides = SpeakerTimeline::sidecars();
    if (work.hasCallLog || timeline.me) {
        // Whole or not at all: a timeline that a full disk cut short would read as none, and
        // the log says why there is none.
        const QString file = besideMix(work.output, sides.at(0));
        if (QString reason; !replaceFile(file, timeline.toJson(), &reason))
            Log::write(QStringLiteral("хронология говорящих не записана: %1: %2").arg(file, reason));
    }
    // A call log that an earlier hand-over moved already lies where it goes.
    if (const QString to = besideMix(work.output, sides.at(1)); work.hasCallLog && work.callLog != to) {
        if (std::rename(QFile::encodeName(work.callLog).constData(), QFile::encodeName(to).constData()) != 0)
            Log::write(QStringLiteral("журнал созвона не перенесён: %1: %2").arg(to, qt_error_string(errno)));
    }
}

void finishDelivery(const QPointer<Library> &library, QObject *context, const std::shared_ptr<Work> &work)
{
    if (!library)
        return;
    // The library gets the recording before the folder goes: a quit in between leaves a folder
    // whose mixed file is already a meeting's source, which the next launch only clears away.
    // Where the library does not make the meeting's record, the folder stays for the next
    // launch, which hands it over again; the unwritten meeting's retry may make it sooner.
    QString refusal;
    if (!library->add({work->output}, work->recording.link, work->recording.app, &refusal)) {
        Log::write(HandOver::unlistedLine(work->output, work->recording.folder));
        HandOver::awaitRecord(*library, work->recording.folder);
        work->done(HandOver::Refusal{HandOver::Refusal::Step::Record, refusal});
        return;
    }
    Log::write(QStringLiteral("в очередь: %1, реплик по снимкам из браузера: %2, твоих по микрофону: %3")
                   .arg(QFileInfo(work->output).fileName())
                   .arg(work->timeline.speaking.size())
                   .arg(work->timeline.mic.size()));
    whenFinished(context, QtConcurrent::run(WorkPools::brief(), [folder = work->recording.folder] { Recordings::remove(folder); }),
                 [work] { work->done(std::nullopt); });
}

} // namespace

namespace HandOver {

QString refusedFolder(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError &capture) {
        return capture.folder();
    } catch (const QUnhandledException &unhandled) {
        return unhandled.exception() ? refusedFolder(unhandled.exception()) : QString();
    } catch (...) {
        return QString();
    }
}

void awaitRecord(Library &library, const QString &folder)
{
    const QString mixed = QDir::cleanPath(QFileInfo(Recordings::mixedFile(folder)).absoluteFilePath());
    const auto isMix = [mixed](const Meeting *meeting) { return QDir::cleanPath(meeting->meta().source) == mixed; };
    // Whichever comes first ends both.
    auto made = std::make_shared<QMetaObject::Connection>();
    auto removed = std::make_shared<QMetaObject::Connection>();
    *made = QObject::connect(&library, &Library::recordMade, &library, [made, removed, isMix, folder](Meeting *meeting) {
        if (!isMix(meeting))
            return;
        QObject::disconnect(*made);
        QObject::disconnect(*removed);
        // Under the folder's lock, as the recovery clears a folder: another copy of the program
        // recovering it just now keeps it.
        (void)QtConcurrent::run(WorkPools::brief(), [folder] {
            if (const auto lock = RecordingLock::take(folder))
                Recordings::remove(folder);
        });
    });
    *removed = QObject::connect(&library, &Library::meetingRemoved, &library, [made, removed, isMix, folder](Meeting *meeting) {
        if (!isMix(meeting))
            return;
        QObject::disconnect(*made);
        QObject::disconnect(*removed);
        // Never deleted outright: from the Trash the person can still take the tracks back, with
        // the side files that waited beside the mix for the meeting's folder.
        (void)QtConcurrent::run(WorkPools::brief(), [folder] {
            const auto lock = RecordingLock::take(folder);
            if (!lock)
                return;
            QStringList items{folder};
            for (const QString &side : SpeakerTimeline::sidecars())
                items << besideMix(Recordings::mixedFile(folder), side);
            for (const QString &item : std::as_const(items)) {
                if (!QFileInfo::exists(item))
                    continue;
                if (QString reason; !Trash::move(item, &reason))
                    Log::write(QStringLiteral("запись удалённой встречи не убрать в Корзину: %1 (%2)").arg(item, reason));
            }
        });
    });
}

QString unlistedLine(const QString &mixed, const QString &folder)
{
    return QStringLiteral("встреча не создана: %1 — сырые дорожки остались в %2").arg(QFileInfo(mixed).fileName(), folder);
}

QString failure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError &capture) {
        return capture.description();
    } catch (const QUnhandledException &unhandled) {
        // QtConcurrent::run wraps what is not a QException.
        if (unhandled.exception())
            return failure(unhandled.exception());
        return QStringLiteral("неизвестная ошибка");
    } catch (const std::exception &other) {
        return QString::fromLocal8Bit(other.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

void deliver(Library &library, const Recording &recording, QObject *context,
             std::function<void(const std::optional<Refusal> &refusal)> done)
{
    const QPointer<Library> held(&library);
    auto work = std::make_shared<Work>();
    work->recording = recording;
    work->output = Recordings::mixedFile(recording.folder);
    work->done = std::move(done);

    const auto read = QtConcurrent::run(WorkPools::brief(), [work] {
        work->callLog = Recordings::callLog(work->recording.folder);
        work->hasCallLog = QFileInfo(work->callLog).isFile();
        work->timeline = work->hasCallLog
                             ? SpeakerTimeline::fromCallLog(work->callLog, work->recording.from, work->recording.to,
                                                            work->recording.callLogFull)
                             : SpeakerTimeline::fromSnapshots({}, work->recording.from, work->recording.to);
    });
    whenFinished(context, read, [held, context, work] {
        const QFuture<void> mixed = Tracks::mix(work->recording.folder, work->output, work->timeline.selfMuted);
        whenFinished(context, mixed, [held, context, work](QFuture<void> mixed) {
            try {
                mixed.waitForFinished();
            } catch (...) {
                work->done(Refusal{Refusal::Step::Mix, failure(std::current_exception())});
                return;
            }
            const auto voice = Tracks::voice(work->recording.folder, work->timeline.selfMuted);
            whenFinished(context, voice, [held, context, work](QFuture<std::optional<Tracks::Voice>> voice) {
                std::optional<Tracks::Voice> found;
                try {
                    found = voice.result();
                } catch (...) {
                    // No levels to go by: the recording goes on without own-voice spans.
                }
                whenFinished(context, QtConcurrent::run(WorkPools::brief(), [work, found] { writeSideFiles(*work, found); }),
                             [held, context, work] { finishDelivery(held, context, work); });
            });
        });
    });
}

} // namespace HandOver
