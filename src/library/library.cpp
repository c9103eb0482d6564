#include "library/library.h"

#include "engine/enginerun.h"
#include "engine/summaryprovider.h"
#include "library/export.h"
#include "library/librarymove.h"
#include "library/librarypath.h"
#include "library/meeting.h"
#include "services/defaults.h"
#include "services/installid.h"
#include "services/keychain.h"
#include "services/notifier.h"
#include "services/settings.h"
#include "services/log.h"
#include "services/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

struct PhraseIndex {
    QHash<QString, QList<Phrase>> phrases;
    QStringList tiles;
};

// Runs on a worker thread: reads only the files it is given and hands back plain values.
PhraseIndex readPhrases(const QStringList &folders)
{
    PhraseIndex out;
    for (const QString &folder : folders) {
        if (auto list = Phrase::read(folder + QLatin1Char('/') + MeetingFile::segments))
            out.phrases.insert(folder, *list);
        if (auto tile = Tile::read(folder + QLatin1Char('/') + MeetingFile::speakers); tile && tile->me)
            out.tiles << *tile->me;
    }
    return out;
}

QMap<QString, QString> readRooms(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return {};
    QMap<QString, QString> rooms;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            return {};
        rooms.insert(it.key(), it.value().toString());
    }
    return rooms;
}

// The path of a file without its last extension: "<dir>/a.b.m4a" gives "<dir>/a.b".
QString withoutExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base);
}

// A rename, or a copy and delete when the two paths lie on different file systems.
bool moveFile(const QString &from, const QString &to)
{
    if (QFile::rename(from, to))
        return true;
    if (!QFile::copy(from, to))
        return false;
    if (!QFile::remove(from)) {
        QFile::remove(to);
        return false;
    }
    return true;
}

qint64 allocated(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return qint64(st.st_blocks) * 512;
}

const QRegularExpression &anonymousLabel()
{
    static const QRegularExpression re(QStringLiteral("^SPEAKER_\\d+$"));
    return re;
}

} // namespace

Library::Library(LibraryOptions options, QObject *parent)
    : QObject(parent), m_root(QDir::cleanPath(options.root)), m_options(std::move(options))
{
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] { setNotice(std::nullopt); });
    if (m_options.testRun)
        return;
    scan();
}

Library::~Library() = default;

QString Library::root()
{
    static const QString root = [] {
        if (qEnvironmentVariableIsSet("TALVOREN_LIBRARY"))
            return QDir::cleanPath(QDir::current().absoluteFilePath(qEnvironmentVariable("TALVOREN_LIBRARY")));
        if (auto folder = Defaults::standard().string(QStringLiteral("libraryFolder")); folder && !folder->isEmpty())
            return QDir::cleanPath(QDir::current().absoluteFilePath(*folder));
        return Paths::defaultLibrary();
    }();
    return root;
}

bool Library::rootIsOverridden()
{
    return isSandbox(root(), qEnvironmentVariableIsSet("TALVOREN_LIBRARY"), QDir::tempPath());
}

bool Library::isSandbox(const QString &root, bool fromEnvironment, const QString &tempFolder)
{
    if (fromEnvironment)
        return true;
    return QDir::cleanPath(root).startsWith(QDir::cleanPath(tempFolder) + QLatin1Char('/'));
}

QString Library::roomsFile(const QString &root)
{
    return root + QStringLiteral("/rooms.json");
}

Meeting *Library::meeting(const QString &folder) const
{
    for (Meeting *m : m_meetings)
        if (m->folder() == folder)
            return m;
    return nullptr;
}

void Library::scan()
{
    QDir().mkpath(m_root);
    const QFileInfoList entries = QDir(m_root).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString folder = entry.absoluteFilePath();
        auto meta = Meta::read(folder + QLatin1Char('/') + MeetingFile::meta);
        if (!meta)
            continue;
        m_meetings << new Meeting(folder, *meta, m_root, this);
    }
    sortMeetings();
    assignMe();

    m_rooms = readRooms(roomsFile(m_root));
    for (Meeting *m : std::as_const(m_meetings)) {
        std::optional<QString> name;
        if (const auto &link = m->meta().link)
            if (auto key = Meeting::room(*link); key && m_rooms.contains(*key))
                name = m_rooms.value(*key);
        m->setRoomName(name);
    }
    for (Meeting *m : std::as_const(m_meetings))
        m->loadDuration();
    startIndexing();
    pruneAudio(keepAudioDays());
    pump();
    Q_EMIT meetingsChanged();
}

void Library::startIndexing()
{
    QStringList folders;
    for (Meeting *m : std::as_const(m_meetings))
        folders << m->folder();
    auto *watcher = new QFutureWatcher<PhraseIndex>(this);
    connect(watcher, &QFutureWatcher<PhraseIndex>::finished, this, [this, watcher] {
        const PhraseIndex index = watcher->result();
        watcher->deleteLater();
        for (Meeting *m : std::as_const(m_meetings)) {
            if (m->transcriptText() || !index.phrases.contains(m->folder()))
                continue;
            QList<Segment> segments;
            for (const Phrase &p : index.phrases.value(m->folder()))
                segments << Segment::fromPhrase(p);
            m->index(segments);
        }
        QList<QSet<QString>> named;
        for (Meeting *m : std::as_const(m_meetings)) {
            QSet<QString> names;
            for (const SpeakerStat &s : m->speakers()) {
                const auto given = m->meta().names.constFind(s.label);
                if (given != m->meta().names.cend())
                    names << *given;
                else if (!anonymousLabel().match(s.label).hasMatch())
                    names << s.label;
            }
            named << names;
        }
        QStringList also{m_options.fullUserName.value_or(systemFullUserName())};
        also << index.tiles;
        setMe(meNamed(named, also));
    });
    watcher->setFuture(QtConcurrent::run(readPhrases, folders));
}

QSet<QString> Library::meNamed(const QList<QSet<QString>> &named, const QStringList &also)
{
    QSet<QString> result;
    for (const QString &name : also)
        if (!name.isEmpty())
            result << name;
    int n = 0;
    QHash<QString, int> counts;
    for (const QSet<QString> &set : named) {
        if (set.isEmpty())
            continue;
        ++n;
        for (const QString &name : set)
            ++counts[name];
    }
    QString best;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    if (bestCount > 0 && 2 * bestCount > n)
        result << best;
    return result;
}

QString Library::systemFullUserName()
{
    if (const passwd *pw = ::getpwuid(::getuid())) {
        // The GECOS field: the full name, then office, phones and so on after commas.
        const QString gecos = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "").section(QLatin1Char(','), 0, 0).trimmed();
        if (!gecos.isEmpty())
            return gecos;
        if (pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
    }
    return qEnvironmentVariable("USER");
}

void Library::setMe(const QSet<QString> &me)
{
    const bool changed = me != m_me;
    m_me = me;
    assignMe();
    if (changed)
        Q_EMIT meChanged();
}

void Library::assignMe()
{
    for (Meeting *m : std::as_const(m_meetings))
        m->setMe(m_me);
}

void Library::sortMeetings()
{
    std::stable_sort(m_meetings.begin(), m_meetings.end(),
                     [](const Meeting *a, const Meeting *b) { return a->date() > b->date(); });
}

void Library::setSelection(const std::optional<QString> &folder)
{
    if (folder == m_selection)
        return;
    m_selection = folder;
    Q_EMIT selectionChanged();
}

void Library::setNotice(const std::optional<QString> &text)
{
    if (text == m_notice)
        return;
    m_notice = text;
    Q_EMIT noticeChanged();
}

void Library::notify(const QString &text, double seconds)
{
    setNotice(text);
    m_noticeTimer->start(std::max(0, int(seconds * 1000)));
}

QString Library::uniqueFolder(const QString &baseName) const
{
    QString candidate = m_root + QLatin1Char('/') + baseName;
    for (int k = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++k)
        candidate = m_root + QLatin1Char('/') + baseName + QLatin1Char(' ') + QString::number(k);
    return candidate;
}

void Library::add(const QStringList &files, const std::optional<QString> &link, const std::optional<QString> &app)
{
    for (const QString &file : files) {
        if (file.endsWith(QLatin1Char('/')) || QFileInfo(file).isDir())
            continue;
        const QString source = QFileInfo(file).absoluteFilePath();
        QString base = QFileInfo(withoutExtension(source)).fileName();
        if (base.isEmpty())
            base = QFileInfo(source).fileName();
        const QString folder = uniqueFolder(base);

        Meta meta;
        meta.source = source;
        meta.addedAt = QDateTime::currentDateTimeUtc();
        meta.link = link;
        meta.app = app;
        meta.fresh = true;
        auto *meeting = new Meeting(folder, meta, m_root, this);

        if (link)
            if (auto key = Meeting::room(*link); key && m_rooms.contains(*key))
                meeting->setRoomName(m_rooms.value(*key));

        if (!QDir().mkpath(folder)) {
            meeting->setState(Meeting::State::failed(tr("Не удалось создать папку встречи: %1").arg(folder)));
        } else if (QString error; !meeting->saveMeta(&error)) {
            meeting->setState(Meeting::State::failed(error));
        }

        const QString stem = withoutExtension(source);
        for (const QString &side : {MeetingFile::speakers, MeetingFile::callLog}) {
            const QString from = stem + QLatin1Char('.') + side;
            if (QFileInfo::exists(from))
                moveFile(from, folder + QLatin1Char('/') + side);
        }

        m_meetings << meeting;
        meeting->setMe(m_me);
        meeting->loadDuration();
    }
    sortMeetings();
    Q_EMIT meetingsChanged();
    pump();
}

bool Library::ownsPath(const QString &path) const
{
    return LibraryPath::contains(m_root, path);
}

void Library::remove(Meeting *meeting)
{
    QStringList items{meeting->folder()};
    if (auto own = meeting->ownSource())
        items << *own;
    // The trash lives in the data folder, which a fresh account may not have yet. Without it
    // Qt would make a trash in the working folder, so nothing is trashed then.
    if (QDir().mkpath(Paths::dataHome())) {
        for (const QString &item : items)
            if (ownsPath(item))
                QFile::moveToTrash(item);
    }

    const qsizetype i = m_meetings.indexOf(meeting);
    if (i < 0)
        return;
    m_meetings.removeAt(i);
    if (m_selection == meeting->folder()) {
        if (m_meetings.isEmpty())
            setSelection(std::nullopt);
        else
            setSelection(m_meetings.at(std::min<qsizetype>(i, m_meetings.size() - 1))->folder());
    }
    Q_EMIT meetingsChanged();
    meeting->deleteLater();
}

void Library::rename(Meeting *meeting, const QString &title, bool everywhere)
{
    const QString trimmed = title.trimmed();
    const std::optional<QString> name = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    std::optional<QString> key;
    if (everywhere && meeting->meta().link)
        key = Meeting::room(*meeting->meta().link);

    Meta meta = meeting->meta();
    meta.title = key ? std::nullopt : name;
    meeting->setMeta(meta);
    meeting->saveMeta();

    if (key) {
        if (name)
            m_rooms.insert(*key, *name);
        else
            m_rooms.remove(*key);
        meeting->setRoomName(name);
        QList<QPointer<Meeting>> others;
        for (Meeting *other : std::as_const(m_meetings)) {
            if (other == meeting || !other->meta().link)
                continue;
            if (Meeting::room(*other->meta().link) == key) {
                other->setRoomName(name);
                others << other;
            }
        }
        // The given meeting's own export and the room file come first; the rest of the room
        // follows one meeting at a time, leaving the GUI free in between.
        exportLater(others);
        writeRooms();
    }
    Export::autoExport(*meeting, Export::folder());
}

void Library::exportLater(QList<QPointer<Meeting>> meetings)
{
    if (meetings.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, meetings]() mutable {
        const QPointer<Meeting> next = meetings.takeFirst();
        if (next)
            Export::autoExport(*next, Export::folder());
        exportLater(std::move(meetings));
    });
}

void Library::writeRooms()
{
    QJsonObject o;
    for (auto it = m_rooms.cbegin(); it != m_rooms.cend(); ++it)
        o.insert(it.key(), it.value());
    // QJsonDocument writes members sorted by key and leaves "/" alone. Replaced in one step, so
    // a crash mid-write cannot cost every room its name.
    QString reason;
    if (!replaceFile(roomsFile(m_root), QJsonDocument(o).toJson(QJsonDocument::Indented), &reason))
        Log::write(QStringLiteral("названия комнат не сохранены: ") + reason);
}

QList<Meeting *> Library::expiredAudio(qint64 days, const QDateTime &now) const
{
    QList<Meeting *> out;
    if (days < 1)
        return out;
    const QDateTime cutoff = now.addSecs(-days * 86400);
    for (Meeting *m : m_meetings) {
        if (!m->state().isDone() || !(m->date() < cutoff))
            continue;
        const QStringList files = m->audioFiles();
        // Only files that a prune may delete count: a recording reached through a link out of
        // the library would otherwise be "deleted" and logged again at every launch.
        if (std::any_of(files.begin(), files.end(),
                        [this](const QString &f) { return QFileInfo::exists(f) && ownsPath(f); }))
            out << m;
    }
    return out;
}

void Library::pruneAudio(qint64 days)
{
    if (days < 1)
        return;
    for (Meeting *m : expiredAudio(days, QDateTime::currentDateTime())) {
        for (const QString &file : m->audioFiles())
            if (QFileInfo::exists(file) && ownsPath(file))
                QFile::remove(file);
        Log::write(QStringLiteral("срок хранения звука %1 дн.: удалён звук «%2»").arg(days).arg(m->title()));
    }
}

qint64 Library::size(const QStringList &paths)
{
    qint64 total = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                total += allocated(it.next());
        } else {
            total += allocated(path);
        }
    }
    return total;
}

std::optional<QString> Library::move(const QString &oldRoot, const QString &newRoot)
{
    return LibraryMove::run(oldRoot, newRoot);
}

qint64 Library::keepAudioDays() const
{
    if (m_options.keepAudioDays)
        return m_options.keepAudioDays();
    return Defaults::standard().integer(QStringLiteral("keepAudioDays")).value_or(0);
}

QMap<QString, QString> Library::secrets()
{
    QMap<QString, QString> out;
    const SummaryProvider provider = SummaryProvider::current();
    switch (SummaryProvider::Value(provider)) {
    case SummaryProvider::OpenAI:
        if (auto key = Keychain::read(QStringLiteral("openai")))
            out.insert(QStringLiteral("OPENAI_API_KEY"), *key);
        break;
    case SummaryProvider::OpenRouter:
        if (auto key = Keychain::read(QStringLiteral("openrouter")))
            out.insert(QStringLiteral("OPENAI_API_KEY"), *key);
        out.insert(QStringLiteral("OPENAI_BASE_URL"), QStringLiteral("https://openrouter.ai/api/v1"));
        break;
    case SummaryProvider::Cloud:
        // The cloud service authenticates the installation by its identifier. Without a
        // "cloudURL" the built-in address never answers, so no key is given and the engine is
        // asked for no summary: a local recognition then still finishes.
        if (Settings::hasCloudURL())
            out.insert(QStringLiteral("OPENAI_API_KEY"), Install::id(Defaults::standard()));
        out.insert(QStringLiteral("OPENAI_BASE_URL"), Settings::cloudURL() + QStringLiteral("/v1"));
        break;
    }
    const QString model = provider.model();
    if (!model.isEmpty())
        out.insert(QStringLiteral("SCRIBE_MODEL"), model);
    if (auto token = Keychain::read(QStringLiteral("huggingface")))
        out.insert(QStringLiteral("HF_TOKEN"), *token);
    return out;
}

void Library::pump()
{
    if (m_processing || !m_options.processing)
        return;
    Meeting *next = nullptr;
    for (auto it = m_meetings.crbegin(); it != m_meetings.crend(); ++it) {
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
    m_worker = Engine::run(
        next->meta().source, next->folder(), next->meta().names, secrets(),
        [meeting](const QString &stage, double progress) {
            if (meeting)
                meeting->setState(Meeting::State::running(stage, progress));
        },
        this);
    connect(m_worker, &Engine::Run::finished, this, [this, meeting, firstRun](const Engine::Outcome &outcome) {
        if (outcome.cancelled)
            return; // the task stays, so nothing more is processed in this run
        if (!meeting) {
            processingEnded();
            return;
        }
        if (outcome.failure) {
            meeting->setState(Meeting::State::failed(outcome.failure->errorDescription.value_or(QString())));
            processingEnded();
            return;
        }
        succeeded(meeting, firstRun);
    });
}

void Library::succeeded(Meeting *meeting, bool firstRun)
{
    meeting->finish();
    QPointer<Meeting> guard(meeting);
    auto *duration = new QFutureWatcher<std::optional<double>>(this);
    connect(duration, &QFutureWatcherBase::finished, this, [this, guard, duration, firstRun] {
        duration->deleteLater();
        if (guard)
            Export::autoExport(*guard, Export::folder());
        pruneAudio(keepAudioDays());
        if (!guard || !firstRun) {
            processingEnded();
            return;
        }
        auto *announced = new QFutureWatcher<void>(this);
        connect(announced, &QFutureWatcherBase::finished, this, [this, announced] {
            announced->deleteLater();
            processingEnded();
        });
        announced->setFuture(Notifier::summaryReady(guard));
    });
    duration->setFuture(meeting->loadDuration());
}

void Library::processingEnded()
{
    m_processing = false;
    m_worker = nullptr;
    pump();
}

void Library::cancelProcessing()
{
    if (m_worker)
        m_worker->cancel();
}
