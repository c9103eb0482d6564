#include "settings/audioretention.h"

#include "library/library.h"
#include "library/meeting.h"
#include "services/defaults.h"
#include "services/futures.h"
#include "services/locale.h"
#include "services/settings.h"
#include "services/workpools.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct Sizes {
    qint64 total = 0;
    qint64 audio = 0;
};

} // namespace

const QList<AudioRetention::Choice> &AudioRetention::choices()
{
    static const QList<Choice> all{{tr("Всегда"), 0}, {tr("Год"), 365}, {tr("3 месяца"), 90}, {tr("Месяц"), 30}};
    return all;
}

AudioRetention::AudioRetention(Library &library, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_now(std::move(now))
{
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String("keepAudioDays"))
            Q_EMIT keepAudioChanged();
    });
}

QDateTime AudioRetention::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTime();
}

qint64 AudioRetention::keepAudio() const
{
    return Settings::keepAudioDays();
}

void AudioRetention::choose(qint64 days)
{
    if (days != 0 && !m_library.expiredAudio(days, now()).isEmpty()) {
        m_pending = days;
        Q_EMIT pendingChanged();
        return;
    }
    Settings::setKeepAudioDays(days);
}

QString AudioRetention::title(qsizetype count, qint64 bytes)
{
    // "звук 1 встречи", "звук 2 встреч", "звук 5 встреч", "звук 21 встречи".
    return Locale::plural(count, {tr("Удалить звук %1 встречи? Освободится %2."),
                                  tr("Удалить звук %1 встреч? Освободится %2."),
                                  tr("Удалить звук %1 встреч? Освободится %2.")})
        .arg(Locale::byteCount(bytes));
}

QString AudioRetention::pendingTitle() const
{
    if (!m_pending)
        return {};
    const QList<Meeting *> expired = m_library.expiredAudio(*m_pending, now());
    QStringList files;
    for (const Meeting *meeting : expired)
        files << meeting->audioFiles();
    return title(expired.size(), Library::size(files));
}

QString AudioRetention::confirmationMessage()
{
    return tr("Стенограммы и резюме останутся, а звук этих встреч удалится сразу и насовсем: прослушать и "
              "распознать их заново будет нельзя.");
}

QString AudioRetention::confirmationAction()
{
    return tr("Удалить звук");
}

void AudioRetention::confirm()
{
    if (!m_pending)
        return;
    const qint64 days = *m_pending;
    m_pending.reset();
    Q_EMIT pendingChanged();
    // A measurement while files go would show a size that is neither before nor after: the note
    // is measured once the audio is gone. Storing the setting asks for a measurement of its own,
    // so the wait starts before the store, and a measurement already under way is dropped.
    ++m_pruning;
    // A retention the settings file did not take is no choice at all: nothing is deleted for it.
    // The picker follows what the file holds, and the screen says why.
    if (!Settings::setKeepAudioDays(days)) {
        --m_pruning;
        return;
    }
    ++m_measures;
    whenFinished(this, m_library.pruneAudio(days, now()), [this] {
        --m_pruning;
        measure();
    });
}

void AudioRetention::cancel()
{
    if (!m_pending)
        return;
    m_pending.reset();
    Q_EMIT pendingChanged();
}

QString AudioRetention::note(qint64 total, qint64 audio)
{
    if (audio < 1)
        return Locale::byteCount(total);
    return tr("%1, из них звук — %2").arg(Locale::byteCount(total), Locale::byteCount(audio));
}

void AudioRetention::measure()
{
    if (m_pruning > 0)
        return;
    // Plain values only: which files are a meeting's own audio is worked out on the worker too,
    // since it looks at the disk (links, other meetings' folders).
    struct Own {
        QString folder;
        QString source;
    };
    const QString root = m_library.libraryRoot();
    QList<Own> meetings;
    meetings.reserve(m_library.meetings().size());
    for (const Meeting *meeting : m_library.meetings())
        meetings << Own{meeting->folder(), meeting->meta().source};
    const quint64 measure = ++m_measures;
    const QFuture<Sizes> sizes = QtConcurrent::run(WorkPools::bulk(), [root, meetings] {
        QStringList audio;
        for (const Own &own : meetings)
            audio << Meeting::audioFiles(own.folder, own.source, root);
        return Sizes{Library::size({root}), Library::size(audio)};
    });
    whenFinished(this, sizes, [this, measure](const QFuture<Sizes> &done) {
        if (measure != m_measures)
            return;
        const Sizes measured = done.result();
        const QString used = note(measured.total, measured.audio);
        if (m_used == used)
            return;
        m_used = used;
        Q_EMIT usedChanged();
    });
}
