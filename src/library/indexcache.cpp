/*
 * Keeps what was read from a library's meeting folders in one SQLite file: facts, records, search
 * signatures and the transcripts in compressed parts. open() returns an object in each case; when
 * no file could be had, usable() is false and the reads answer with "not known", so callers go to
 * the meeting files. Reads share one connection under m_reading and writes another under
 * m_writing, so a search can read while the index is being written. Signatures rule folders out
 * cheaply, and textParts() then fetches only as much text as is asked for. An error that means
 * corruption sets m_broken, which turns the object off until its destructor deletes the files.
 */
#include "library/indexcache.h"

#include "library/searchsignature.h"
#include "services/log.h"
#include "services/paths.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <filesystem>

namespace {

// Marks the file as this program's cache of a meeting index, and which layout it has: a file of
// another layout (an older program's) is made anew rather than read.
constexpr int applicationId = 0x54616C76;  // "Talv"
// Compared with the file's user_version in openFile(). Raise it with any change to the tables
// below or to the byte layout of the blobs, or files of the old layout would be read as if they
// had the new one.
constexpr int format = 5;

// The facts of a meeting stay small, so that reading them all at a launch reads little; the
// signatures have a table of their own, each in one page, so that a search reads them without
// the texts, and the texts another, in compressed parts (partsOf()), so that a search that finds
// its query early in a text reads only its first part. `rest` counts the parts after a part.
const char *schema = R"(
CREATE TABLE library(root TEXT NOT NULL);
CREATE TABLE meetings(
    folder TEXT PRIMARY KEY,
    date INTEGER,
    segments BLOB NOT NULL,
    transcript INTEGER NOT NULL,
    textLength INTEGER NOT NULL,
    speakers BLOB,
    lastEnd REAL,
    audio BLOB NOT NULL,
    probed REAL,
    tile BLOB NOT NULL,
    me TEXT
);
CREATE TABLE records(folder TEXT PRIMARY KEY, metaKey BLOB NOT NULL, meta BLOB NOT NULL, summaryKey BLOB, summary BLOB);
CREATE TABLE signatures(folder TEXT PRIMARY KEY, signature BLOB NOT NULL);
CREATE TABLE texts(folder TEXT NOT NULL, part INTEGER NOT NULL, rest INTEGER NOT NULL, text BLOB NOT NULL,
                   PRIMARY KEY(folder, part));
)";

// Pages large enough for a long transcript's signature.
constexpr int pageSize = 16384;

// A statement that finalizes itself.
class Statement {
public:
    // A failed prepare leaves the statement null and its reason in code(), so callers ask ok()
    // before they step.
    Statement(sqlite3 *db, const char *sql)
    {
        m_code = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
    }
    // Finalizing null does nothing, so a failed prepare needs no special case. A statement has to
    // be gone before close(), since sqlite3_close() refuses a connection that still has one.
    ~Statement() { sqlite3_finalize(m_statement); }
    // A copy would finalize the same statement a second time.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_code == SQLITE_OK && m_statement; }
    int code() const { return m_code; }
    sqlite3_stmt *get() const { return m_statement; }

    // SQLITE_TRANSIENT makes SQLite take its own copy, because `utf8` is gone when this returns.
    // Parameters are numbered from 1, the columns read below from 0.
    void bind(int at, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_statement, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int at, const QByteArray &blob)
    {
        sqlite3_bind_blob(m_statement, at, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    }
    // An absent value is stored as NULL, which keeps "not known" apart from 0 when
    // optionalDouble() reads it back.
    void bind(int at, const std::optional<double> &value)
    {
        if (value)
            sqlite3_bind_double(m_statement, at, *value);
        else
            sqlite3_bind_null(m_statement, at);
    }
    void bind(int at, const std::optional<qint64> &value)
    {
        if (value)
            sqlite3_bind_int64(m_statement, at, *value);
        else
            sqlite3_bind_null(m_statement, at);
    }
    void bind(int at, const std::optional<QByteArray> &value)
    {
        if (value)
            bind(at, *value);
        else
            sqlite3_bind_null(m_statement, at);
    }
    void bind(int at, const std::optional<QString> &value)
    {
        if (value)
            bind(at, *value);
        else
            sqlite3_bind_null(m_statement, at);
    }

    // The text is fetched before its size is asked for, so that the size counts the bytes of the
    // UTF-8 form. The string is a copy and outlives the next step.
    QString text(int column) const
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
    }
    std::optional<QString> optionalText(int column) const
    {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return std::nullopt;
        return text(column);
    }
    // Copies the bytes, since SQLite's pointer holds only until the statement is stepped, reset or
    // finalized.
    QByteArray blob(int column) const
    {
        const void *bytes = sqlite3_column_blob(m_statement, column);
        return QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(m_statement, column));
    }
    std::optional<double> optionalDouble(int column) const
    {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_double(m_statement, column);
    }
    std::optional<qint64> optionalInteger(int column) const
    {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(m_statement, column);
    }

private:
    sqlite3_stmt *m_statement = nullptr;
    int m_code = SQLITE_OK;
};

// Takes several statements separated by ";" and stops at the first that fails. The reason stays
// with the connection until its next call.
bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The statistics in a form that reads back without parsing: counts, numbers and UTF-16 texts as
// they lie in memory, little-endian.
class Writer {
public:
    // The bits of the double go out unchanged, so it reads back exactly, without the rounding of a
    // decimal form.
    void number(double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        integer(bits);
    }
    void integer(quint64 value)
    {
        const quint64 little = qToLittleEndian(value);
        m_out.append(reinterpret_cast<const char *>(&little), sizeof little);
    }
    // The length in UTF-16 units comes first, then the units: "ab" takes 8 + 2 * 2 = 12 bytes.
    void text(const QString &value)
    {
        integer(quint64(value.size()));
        const qsizetype at = m_out.size();
        m_out.resize(at + value.size() * 2);
        qToLittleEndian<quint16>(value.constData(), value.size(), m_out.data() + at);
    }
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// Reads what Writer wrote, from memory it does not own, which must outlive it. A failure sticks,
// so a caller may read a whole record and ask failed() once afterwards.
class Reader {
public:
    Reader(const char *data, qsizetype size) : m_at(data), m_end(data + size) {}

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_at == m_end; }
    quint64 integer()
    {
        quint64 value = 0;
        // The remaining bytes are counted before the read, so cut-off data fails here instead of
        // being read past its end.
        if (m_end - m_at < qsizetype(sizeof value)) {
            m_failed = true;
            return 0;
        }
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return qFromLittleEndian(value);
    }
    double number()
    {
        const quint64 bits = integer();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QString text()
    {
        const quint64 length = integer();
        // The rest is halved rather than the length doubled: a broken length of 2^63 would wrap to
        // 0 when doubled and pass the test.
        if (m_failed || length > quint64(m_end - m_at) / 2) {
            m_failed = true;
            return {};
        }
        QString value(qsizetype(length), Qt::Uninitialized);
        qFromLittleEndian<quint16>(m_at, qsizetype(length), value.data());
        m_at += length * 2;
        return value;
    }

private:
    const char *m_at;
    const char *m_end;
    bool m_failed = false;
};

// The count, then the fields of each speaker in a fixed order that speakersOf() repeats; change
// both together, and `format` with them. An absent sample speaker still writes a flag of 0 and an
// empty text, so each record has the same sequence of fields.
QByteArray speakersBlob(const QList<SpeakerStat> &speakers)
{
    Writer out;
    out.integer(quint64(speakers.size()));
    for (const SpeakerStat &s : speakers) {
        out.text(s.label);
        out.number(s.talk);
        out.number(s.share);
        out.number(s.sample.start);
        out.number(s.sample.end);
        out.text(s.sample.text);
        out.integer(s.sample.speaker ? 1 : 0);
        out.text(s.sample.speaker.value_or(QString()));
    }
    return out.take();
}

// The inverse of speakersBlob(). Data that is too short, too long or has an impossible count gives
// none, which entries() takes as a folder it does not know. A NULL column arrives as size 0 and
// fails at the count.
std::optional<QList<SpeakerStat>> speakersOf(const char *data, qsizetype size)
{
    Reader in(data, size);
    const quint64 count = in.integer();
    // One speaker takes at least 64 bytes (five numbers or flags and three text lengths of 8
    // each), so a count above the size in bytes cannot be true. The test keeps such a count away
    // from reserve().
    if (in.failed() || count > quint64(size))
        return std::nullopt;
    QList<SpeakerStat> out;
    out.reserve(qsizetype(count));
    for (quint64 i = 0; i < count && !in.failed(); ++i) {
        SpeakerStat s;
        s.label = in.text();
        s.talk = in.number();
        s.share = in.number();
        s.sample.start = in.number();
        s.sample.end = in.number();
        s.sample.text = in.text();
        // The flag tells a missing speaker from one with an empty name; the text is read either
        // way, to stay in step with the writer.
        const bool labelled = in.integer() != 0;
        QString speaker = in.text();
        if (labelled)
            s.sample.speaker = std::move(speaker);
        out << std::move(s);
    }
    // Bytes left over mean that the data was not written in this layout, even if every field could
    // be read.
    if (in.failed() || !in.atEnd())
        return std::nullopt;
    return out;
}

// Takes the units in the machine's own byte order, as partsOf() compressed them from the string's
// memory. An odd byte at the end is dropped by the division.
QString fromUtf16(QByteArrayView bytes)
{
    QString text(bytes.size() / qsizetype(sizeof(QChar)), Qt::Uninitialized);
    std::memcpy(text.data(), bytes.constData(), size_t(text.size()) * sizeof(QChar));
    return text;
}

} // namespace

// A fingerprint of the file's state without reading its content: size, modification time and
// change time, five numbers of 8 bytes, so 40 bytes. The change time also moves when a file is
// rewritten and its modification date set back. A file that cannot be examined gives an empty key.
QByteArray IndexCache::keyOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const qint64 fields[] = {qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                             qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)};
    QByteArray key(sizeof fields, Qt::Uninitialized);
    qToLittleEndian<qint64>(fields, std::size(fields), key.data());
    return key;
}

QString IndexCache::defaultFolder()
{
    return Paths::cacheHome() + QStringLiteral("/Talvoren/index");
}

IndexCache::IndexCache(const QString &root, const QString &path)
    : m_root(root)
    , m_path(path)
{
}

// The connections are closed before the files go, as SQLite may still write to them while it
// closes.
IndexCache::~IndexCache()
{
    close();
    // A broken file would only be found broken again: it goes now, and the next launch makes it anew.
    if (m_broken)
        removeFiles(m_path);
}

// The journal files go along with the main one, since a "-wal" left behind would not belong to the
// file made next under the same name. A file that is not there is no error.
void IndexCache::removeFiles(const QString &path)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
}

// cleanPath() makes "/a/b/" and "/a/b" the same library. The 24 hex digits kept are 96 bits of the
// hash; openFile() compares the stored root as well.
QString IndexCache::fileOf(const QString &root, const QString &folder)
{
    // One file per library, named after its root: a library moved elsewhere is another library
    // to the cache, and two libraries never share a file.
    const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(root).toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QDir(folder).filePath(QString::fromLatin1(hash) + QStringLiteral(".sqlite"));
}

void IndexCache::remove(const QString &root, const QString &folder)
{
    removeFiles(fileOf(root, folder));
}

namespace {

// The cache holds every transcript of the library: only its owner may read it. A folder or file
// that an older program made open to others is closed again.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit to be entered, even by its owner.
constexpr QFileDevice::Permissions ownerFolder = ownerOnly | QFileDevice::ExeOwner;

// Makes `folder` (with the folders above it) for the owner alone; the system's reason when it
// cannot.
std::optional<QString> makePrivateFolder(const QString &folder)
{
    // This overload reports through `made` instead of throwing, and a folder that already exists
    // is no error.
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), made);
    if (made)
        return qt_error_string(made.value());
    // Set on each call, so a folder that existed before is closed as well. A failure counts as a
    // refusal, and open() then goes without a cache.
    if (!QFile::setPermissions(folder, ownerFolder))
        return QStringLiteral("не закрывается от других");
    return std::nullopt;
}

// Creates the file for the owner alone before SQLite opens it, so that its journal files, which
// SQLite makes with the file's own permissions, are the owner's too.
void makePrivateFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Only a file made here is opened here: closing a descriptor of a file drops every lock the
    // process holds on it, a connection's of SQLite included.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
    // Runs for an existing file too, which the exclusive open above leaves alone. Where a journal
    // file does not exist, chmod() fails and nothing more happens.
    for (const QByteArray &file : {name, name + "-wal", name + "-shm"})
        ::chmod(file.constData(), 0600);
}

// SQLite's extended codes carry the primary one in their low byte: SQLITE_CORRUPT_VTAB is 267, and
// 267 & 0xff is 11, SQLITE_CORRUPT. Without the mask such codes would pass for a passing failure.
bool isCorruption(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

} // namespace

// Returns an object even on failure; the caller learns from usable() whether there is a cache. An
// existing file is kept when it fits, left untouched when it cannot be had now, emptied in place
// when it is another library's or format's, and deleted only when broken. The last case falls
// through to the making of a new file below.
std::shared_ptr<IndexCache> IndexCache::open(const QString &root, const QString &folder)
{
    const QString path = fileOf(root, folder);
    std::shared_ptr<IndexCache> cache(new IndexCache(QDir::cleanPath(root), path));
    if (const std::optional<QString> refused = makePrivateFolder(folder)) {
        Log::write(QStringLiteral("кэш библиотеки не создан: папка %1: %2").arg(folder, *refused));
        return cache;
    }
    // Asked before makePrivateFile(), which would create the file and make each one look as if it
    // had existed.
    const bool existed = QFileInfo::exists(path);
    makePrivateFile(path);
    QString why = QStringLiteral("его не было");
    if (existed) {
        switch (cache->openFile(&why, false)) {
        case Opening::Opened:
            return cache;
        case Opening::Unavailable:
            // Not broken, only not to be had now (another copy holds it, the disk refused): it is
            // left as it is, a live journal of another copy included, and this run goes without.
            cache->close();
            Log::write(QStringLiteral("кэш библиотеки не открыт (%1): %2").arg(why, path));
            return cache;
        case Opening::Foreign:
            // Readable, only not this library's as this program keeps it: emptied through SQLite
            // itself, which leaves whoever else has it open a whole file.
            if (cache->empty() && cache->makeSchema()) {
                // openFile() returned before this step for a foreign file, so the long timeout and
                // m_open are set here.
                cache->setBusyTimeout();
                cache->m_open = true;
                cache->m_new = true;
                Log::write(QStringLiteral("кэш библиотеки создан заново (%1): %2").arg(why, path));
                return cache;
            }
            cache->close();
            Log::write(QStringLiteral("кэш библиотеки не создан (%1): %2").arg(why, path));
            return cache;
        case Opening::Corrupt:
            // Only a file found broken goes.
            cache->close();
            removeFiles(path);
            makePrivateFile(path);
            break;
        }
    }
    // Reached when there was no file or a broken one was just removed. The null `why` tells
    // openFile() to skip the checks of content, which an empty file could not pass; the tables
    // follow in makeSchema().
    if (cache->openFile(nullptr, true) != Opening::Opened || !cache->makeSchema()) {
        cache->close();
        removeFiles(path);
        Log::write(QStringLiteral("кэш библиотеки не создан: %1").arg(path));
        return cache;
    }
    cache->m_new = true;
    Log::write(QStringLiteral("кэш библиотеки создан заново (%1): %2").arg(why, path));
    return cache;
}

// Opens both connections, sets the journal mode and, when `why` is given, checks that the content
// is this library's in this format. `fresh` marks a file without content. On any result but
// Opened, m_open stays false while the connections may be open: the caller either closes them or,
// for Foreign, goes on with the writer.
IndexCache::Opening IndexCache::openFile(QString *why, bool fresh)
{
    // The code decides the result: one that means corruption gives Corrupt, so that the file is
    // made anew, and another, such as SQLITE_BUSY, gives Unavailable, so that it is left alone.
    const auto unavailable = [why](int code) {
        if (why)
            *why = QString::fromUtf8(sqlite3_errstr(code));
        return isCorruption(code) ? Opening::Corrupt : Opening::Unavailable;
    };
    const auto corrupt = [why] {
        if (why)
            *why = QStringLiteral("файл повреждён");
        return Opening::Corrupt;
    };
    const QByteArray file = QFile::encodeName(m_path);
    // With NOMUTEX SQLite does not guard a connection against use from two threads at once;
    // m_writing and m_reading do that, one for each connection.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // A failed open usually still leaves a handle in m_writer, which the caller's close()
    // releases.
    if (const int code = sqlite3_open_v2(file.constData(), &m_writer, flags, nullptr); code != SQLITE_OK)
        return unavailable(code);
    if (const int code = sqlite3_open_v2(file.constData(), &m_reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        code != SQLITE_OK)
        return unavailable(code);
    // A file that another copy of the program holds is not waited for long at the open: the
    // launch reads the library without it.
    for (sqlite3 *db : {m_writer, m_reader})
        sqlite3_busy_timeout(db, 250);
    // The extended code is fetched at once, before another call on the connection replaces it.
    // SQLITE_OK is 0, so the tests below enter their branch only on an error.
    const auto step = [&](const char *sql) {
        const int code = sqlite3_exec(m_writer, sql, nullptr, nullptr, nullptr);
        return code == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(m_writer);
    };
    // The page size can no longer change once the file is in WAL mode, so it has to be set before
    // the journal mode.
    if (fresh) {
        if (const int code = step(QByteArray("PRAGMA page_size=" + QByteArray::number(pageSize)).constData()))
            return unavailable(code);
    }
    // A cache needs no more safety than this: a torn write leaves a file that is made anew.
    if (const int code = step("PRAGMA journal_mode=WAL"))
        return isCorruption(code) ? corrupt() : unavailable(code);
    // In WAL mode this syncs at checkpoints instead of at each commit: a power cut may cost the
    // last commits, but the file stays consistent.
    if (const int code = step("PRAGMA synchronous=NORMAL"))
        return isCorruption(code) ? corrupt() : unavailable(code);
    // A new file has neither the identity nor the tables that the checks below ask for.
    if (!why) {
        setBusyTimeout();
        m_open = true;
        return Opening::Opened;
    }
    Statement pragma(m_writer, "SELECT (SELECT application_id FROM pragma_application_id), (SELECT user_version FROM pragma_user_version)");
    const int pragmaCode = pragma.ok() ? sqlite3_step(pragma.get()) : pragma.code();
    if (pragmaCode != SQLITE_ROW)
        return isCorruption(pragmaCode) ? corrupt() : unavailable(pragmaCode);
    // Checked before the tables are touched, as those of another format may have other columns.
    // The statement is finalized on return, so it does not stand in the way of the drops in
    // empty().
    if (sqlite3_column_int(pragma.get(), 0) != applicationId || sqlite3_column_int(pragma.get(), 1) != format) {
        *why = QStringLiteral("другой формат");
        return Opening::Foreign;
    }
    Statement library(m_writer, "SELECT root FROM library");
    const int libraryCode = library.ok() ? sqlite3_step(library.get()) : library.code();
    // The file has just said that it has this format, so a missing table (SQLITE_ERROR) or a table
    // without its row (SQLITE_DONE) counts as damage, not as a passing failure.
    if (libraryCode != SQLITE_ROW)
        return libraryCode == SQLITE_DONE || libraryCode == SQLITE_ERROR || isCorruption(libraryCode) ? corrupt()
                                                                                                    : unavailable(libraryCode);
    if (library.text(0) != m_root) {
        *why = QStringLiteral("он от другой библиотеки");
        return Opening::Foreign;
    }
    // The number itself is not used; counting shows that the table is there and can be gone
    // through.
    Statement count(m_writer, "SELECT count(*) FROM meetings");
    const int countCode = count.ok() ? sqlite3_step(count.get()) : count.code();
    if (countCode != SQLITE_ROW)
        return countCode == SQLITE_ERROR || isCorruption(countCode) ? corrupt() : unavailable(countCode);
    setBusyTimeout();
    m_open = true;
    return Opening::Opened;
}

// Replaces the 250 ms of openFile() with 5 s on both connections, on each way to a usable cache.
void IndexCache::setBusyTimeout()
{
    // Once open, a search's reading may wait a moment for the index's writing.
    for (sqlite3 *db : {m_writer, m_reader})
        sqlite3_busy_timeout(db, 5000);
}

// Turns a foreign file into an empty one without deleting it. False means that it could not be
// done, and the caller then closes the cache.
bool IndexCache::empty()
{
    // Every table and index of whatever the file held, in one transaction, and the file then
    // made as small as what is left.
    QList<QByteArray> drops;
    {
        // The names are collected first and the statement is finalized at the end of the block,
        // because a table cannot be dropped while a read is pending. Names beginning with
        // "sqlite_" are SQLite's own and cannot be dropped by hand.
        Statement objects(m_writer, "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'index', 'view', 'trigger') "
                                    "AND name NOT LIKE 'sqlite_%'");
        if (!objects.ok())
            return false;
        while (sqlite3_step(objects.get()) == SQLITE_ROW) {
            const QByteArray type = objects.blob(0).toUpper();
            // Indexes and triggers go with their tables.
            if (type != "TABLE" && type != "VIEW")
                continue;
            // A quote within a quoted name is written twice: a"b becomes "a""b".
            QByteArray name = objects.blob(1);
            name.replace('"', "\"\"");
            // IF EXISTS, since one drop may take other tables of the list with it, as a virtual
            // table does with its shadow tables.
            drops << "DROP " + type + " IF EXISTS \"" + name + '"';
        }
    }
    // IMMEDIATE takes the write lock now, so a file that someone else is writing is noticed before
    // the first drop.
    if (!run(m_writer, "BEGIN IMMEDIATE"))
        return false;
    for (const QByteArray &drop : std::as_const(drops)) {
        if (!run(m_writer, drop.constData())) {
            run(m_writer, "ROLLBACK");
            return false;
        }
    }
    // The identity is cleared in the same transaction as the drops. If the program ends before
    // makeSchema() commits, the next open finds a foreign file and empties it again, instead of
    // taking a file without tables for a broken one.
    if (!run(m_writer, "PRAGMA application_id=0; PRAGMA user_version=0") || !run(m_writer, "COMMIT")) {
        run(m_writer, "ROLLBACK");
        return false;
    }
    // The space goes back to the disk; a file someone else reads meanwhile keeps it until later.
    run(m_writer, "VACUUM");
    return true;
}

// Tables, root and identity become visible together at the COMMIT, so no one finds the format
// number without its tables. On failure the transaction is left open; open() then closes the
// connection, which rolls it back.
bool IndexCache::makeSchema()
{
    if (!run(m_writer, "BEGIN") || !run(m_writer, schema))
        return false;
    Statement root(m_writer, "INSERT INTO library(root) VALUES (?)");
    if (!root.ok())
        return false;
    root.bind(1, m_root);
    if (sqlite3_step(root.get()) != SQLITE_DONE)
        return false;
    const QByteArray pragmas =
        QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2").arg(applicationId).arg(format).toLatin1();
    return run(m_writer, pragmas.constData()) && run(m_writer, "COMMIT");
}

// The kept statement goes first, since sqlite3_close() refuses a connection with a statement left.
// Each of these calls accepts null, so a second close(), as by the destructor after discard(),
// does nothing.
void IndexCache::close()
{
    m_open = false;
    sqlite3_finalize(m_partsRows);
    m_partsRows = nullptr;
    // The writer closes last: the last connection moves the journal into the main file and removes
    // it, which a read-only one cannot do.
    sqlite3_close(m_reader);
    sqlite3_close(m_writer);
    m_reader = nullptr;
    m_writer = nullptr;
}

// The public methods take their lock before they ask this, so close() within discard() cannot come
// between the answer and the use of the connection.
bool IndexCache::usable() const
{
    return m_open && !m_broken;
}

// Takes both locks, while the other methods take one each, so no two threads can wait for each
// other. Afterwards usable() is false, and later calls answer as for a cache that never opened.
void IndexCache::discard()
{
    {
        // Whatever reads or writes it now ends first.
        const QMutexLocker writing(&m_writing);
        const QMutexLocker reading(&m_reading);
        close();
    }
    removeFiles(m_path);
}

// Tells lasting damage from a passing failure. Corruption sets m_broken, which ends all further
// use, and is logged only the first time, as exchange() returns the old value. After another error
// the cache stays in use.
void IndexCache::failed(int code, const char *what)
{
    if (isCorruption(code)) {
        if (!m_broken.exchange(true))
            Log::write(QStringLiteral("кэш библиотеки повреждён (%1), он будет создан заново: %2")
                           .arg(QString::fromUtf8(what), m_path));
        return;
    }
    Log::write(QStringLiteral("кэш библиотеки: %1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errstr(code))));
}

// None means that the cache could not answer at all; a folder missing from the hash is merely one
// it does not know. One statement serves all the folders.
std::optional<QHash<QString, IndexCache::Entry>> IndexCache::entries(const QStringList &folders)
{
    const QMutexLocker lock(&m_reading);
    if (!usable())
        return std::nullopt;
    Statement row(m_reader, "SELECT date, segments, transcript, speakers, textLength, lastEnd, audio, probed, tile, me "
                            "FROM meetings WHERE folder = ?");
    if (!row.ok()) {
        failed(row.code(), "чтение встреч");
        return std::nullopt;
    }
    QHash<QString, Entry> out;
    out.reserve(folders.size());
    for (const QString &folder : folders) {
        // A statement that has been stepped refuses new bindings until it is reset.
        sqlite3_reset(row.get());
        row.bind(1, folder);
        const int code = sqlite3_step(row.get());
        if (code == SQLITE_DONE)
            continue;
        if (code != SQLITE_ROW) {
            failed(code, "чтение встреч");
            return std::nullopt;
        }
        Entry entry;
        entry.date = row.optionalInteger(0);
        entry.segmentsKey = row.blob(1);
        entry.transcript = sqlite3_column_int(row.get(), 2) != 0;
        // Without a transcript the speakers column is NULL, which speakersOf() would reject, so it
        // is read only when the flag is set.
        if (entry.transcript) {
            const auto *blob = static_cast<const char *>(sqlite3_column_blob(row.get(), 3));
            const std::optional<QList<SpeakerStat>> speakers = speakersOf(blob, sqlite3_column_bytes(row.get(), 3));
            // A row that does not read back is read from its file again.
            if (!speakers)
                continue;
            entry.speakers = *speakers;
        }
        entry.textLength = sqlite3_column_int64(row.get(), 4);
        entry.lastEnd = row.optionalDouble(5);
        entry.audioKey = row.blob(6);
        entry.probed = row.optionalDouble(7);
        entry.tileKey = row.blob(8);
        entry.me = row.optionalText(9);
        out.insert(folder, entry);
    }
    return out;
}

// Meetings without a date are left out, so a caller cannot tell them here from folders that are
// not cached.
QHash<QString, qint64> IndexCache::dates()
{
    const QMutexLocker lock(&m_reading);
    QHash<QString, qint64> out;
    if (!usable())
        return out;
    Statement rows(m_reader, "SELECT folder, date FROM meetings WHERE date IS NOT NULL");
    if (!rows.ok())
        return out;
    while (sqlite3_step(rows.get()) == SQLITE_ROW)
        out.insert(rows.text(0), sqlite3_column_int64(rows.get(), 1));
    return out;
}

// Writes all the changes in one transaction or none of them. A change whose segments were not read
// updates only the small facts; one whose segments were read replaces the row, the signature and
// the text parts together, so they belong to the same transcript. With no changes the answer is
// just whether the cache can be used.
bool IndexCache::store(const QList<Change> &changes)
{
    const QMutexLocker lock(&m_writing);
    if (!usable() || changes.isEmpty())
        return usable();
    if (!run(m_writer, "BEGIN")) {
        failed(sqlite3_extended_errcode(m_writer), "запись");
        return false;
    }
    Statement whole(m_writer, "INSERT OR REPLACE INTO meetings(folder, date, segments, transcript, textLength, speakers, "
                              "lastEnd, audio, probed, tile, me) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement facts(m_writer, "UPDATE meetings SET date = ?, audio = ?, probed = ?, tile = ?, me = ? WHERE folder = ?");
    Statement signature(m_writer, "INSERT OR REPLACE INTO signatures(folder, signature) VALUES (?, ?)");
    Statement text(m_writer, "INSERT INTO texts(folder, part, rest, text) VALUES (?, ?, ?, ?)");
    Statement noSignature(m_writer, "DELETE FROM signatures WHERE folder = ?");
    Statement noText(m_writer, "DELETE FROM texts WHERE folder = ?");
    bool ok = whole.ok() && facts.ok() && signature.ok() && text.ok() && noSignature.ok() && noText.ok();
    // After the first failure no more steps run. Clearing the bindings matters for `whole`:
    // parameter 6 is left unbound for a meeting without a transcript, and would otherwise still
    // hold the speakers of the meeting before.
    const auto step = [&ok](Statement &statement) {
        ok = ok && sqlite3_step(statement.get()) == SQLITE_DONE;
        sqlite3_reset(statement.get());
        sqlite3_clear_bindings(statement.get());
    };
    for (const Change &change : changes) {
        if (!ok)
            break;
        const Entry &e = change.entry;
        // The segments key, the speakers and the text keep their stored values. For a folder
        // without a row the UPDATE changes nothing and still counts as done.
        if (!change.segmentsRead) {
            facts.bind(1, e.date);
            facts.bind(2, e.audioKey);
            facts.bind(3, e.probed);
            facts.bind(4, e.tileKey);
            facts.bind(5, e.me);
            facts.bind(6, change.folder);
            step(facts);
            continue;
        }
        whole.bind(1, change.folder);
        whole.bind(2, e.date);
        whole.bind(3, e.segmentsKey);
        // The flag follows the presence of a text, not its length, so an empty transcript is
        // stored as 1 with length 0. The length counts UTF-16 units.
        sqlite3_bind_int(whole.get(), 4, change.text ? 1 : 0);
        sqlite3_bind_int64(whole.get(), 5, change.text ? change.text->size() : 0);
        if (change.text)
            whole.bind(6, speakersBlob(e.speakers));
        whole.bind(7, e.lastEnd);
        whole.bind(8, e.audioKey);
        whole.bind(9, e.probed);
        whole.bind(10, e.tileKey);
        whole.bind(11, e.me);
        step(whole);
        if (change.text) {
            signature.bind(1, change.folder);
            signature.bind(2, change.signature);
            step(signature);
            // The old parts go first, as the new text may have fewer: with 5 parts replaced by 3,
            // numbers 3 and 4 would stay behind, and the plain INSERT would clash on 0 to 2.
            noText.bind(1, change.folder);
            step(noText);
            // Parts that the caller has already compressed are taken as they are, which keeps that
            // work out of the transaction.
            QList<QByteArray> parts = change.parts.isEmpty() ? partsOf(*change.text) : change.parts;
            // An empty text still gets one row, because textParts() takes a folder without rows
            // for an unknown one.
            if (parts.isEmpty())
                parts << QByteArray();
            for (qsizetype i = 0; i < parts.size(); ++i) {
                text.bind(1, change.folder);
                sqlite3_bind_int64(text.get(), 2, i);
                // Counts down to 0 at the last part: three parts get 2, 1 and 0. A reader thus
                // knows from any part whether more follow.
                sqlite3_bind_int64(text.get(), 3, parts.size() - 1 - i);
                text.bind(4, parts.at(i));
                step(text);
            }
        } else {
            // The transcript is gone, so its signature and parts must not answer searches any
            // longer.
            noSignature.bind(1, change.folder);
            step(noSignature);
            noText.bind(1, change.folder);
            step(noText);
        }
    }
    if (ok && run(m_writer, "COMMIT"))
        return true;
    // The code is read before the ROLLBACK, which would replace it.
    failed(sqlite3_extended_errcode(m_writer), "запись");
    run(m_writer, "ROLLBACK");
    return false;
}

// A folder without a stored record is missing from the result. A read that fails midway gives an
// empty hash instead of the part read so far.
QHash<QString, IndexCache::Record> IndexCache::records(const QStringList &folders)
{
    const QMutexLocker lock(&m_reading);
    QHash<QString, Record> out;
    if (!usable())
        return out;
    Statement row(m_reader, "SELECT metaKey, meta, summaryKey, summary FROM records WHERE folder = ?");
    if (!row.ok())
        return out;
    out.reserve(folders.size());
    for (const QString &folder : folders) {
        sqlite3_reset(row.get());
        row.bind(1, folder);
        const int code = sqlite3_step(row.get());
        if (code == SQLITE_ROW) {
            // NULL, for no summary key, is kept apart from a key that is empty.
            const std::optional<QByteArray> summaryKey = sqlite3_column_type(row.get(), 2) == SQLITE_NULL
                ? std::nullopt
                : std::optional(row.blob(2));
            out.insert(folder, Record{row.blob(0), row.blob(1), summaryKey, row.blob(3)});
        } else if (code != SQLITE_DONE) {
            failed(code, "чтение записей");
            return {};
        }
    }
    return out;
}

// Replaces the whole row of each folder, all in one transaction. The records have a table of their
// own, so store() leaves them as they are.
bool IndexCache::storeRecords(const QHash<QString, Record> &records)
{
    const QMutexLocker lock(&m_writing);
    if (!usable() || records.isEmpty())
        return usable();
    Statement row(m_writer, "INSERT OR REPLACE INTO records(folder, metaKey, meta, summaryKey, summary) VALUES (?, ?, ?, ?, ?)");
    bool ok = row.ok() && run(m_writer, "BEGIN");
    for (auto it = records.cbegin(); ok && it != records.cend(); ++it) {
        sqlite3_reset(row.get());
        sqlite3_clear_bindings(row.get());
        row.bind(1, it.key());
        row.bind(2, it->metaKey);
        row.bind(3, it->meta);
        row.bind(4, it->summaryKey);
        row.bind(5, it->summary);
        ok = sqlite3_step(row.get()) == SQLITE_DONE;
    }
    if (ok && run(m_writer, "COMMIT"))
        return true;
    failed(sqlite3_extended_errcode(m_writer), "запись записей");
    // If the statement could not be prepared, no transaction was begun; the ROLLBACK then fails
    // without effect.
    run(m_writer, "ROLLBACK");
    return false;
}

// Deletes everything kept of folders that are not in the set; an empty set clears all four tables.
// The answer is true also when there was nothing to delete.
bool IndexCache::keepOnly(const QSet<QString> &folders)
{
    const QMutexLocker lock(&m_writing);
    if (!usable())
        return false;
    // These two tables name every folder there is, since store() writes signatures and texts only
    // along with a row of `meetings`. A folder may have a record without such a row, hence the
    // UNION, which also drops duplicates.
    Statement rows(m_writer, "SELECT folder FROM meetings UNION SELECT folder FROM records");
    if (!rows.ok())
        return false;
    QStringList gone;
    while (sqlite3_step(rows.get()) == SQLITE_ROW)
        if (const QString folder = rows.text(0); !folders.contains(folder))
            gone << folder;
    // Spares a write transaction in the common case that no folder has gone.
    if (gone.isEmpty())
        return true;
    bool ok = run(m_writer, "BEGIN");
    for (const char *sql : {"DELETE FROM meetings WHERE folder = ?", "DELETE FROM signatures WHERE folder = ?",
                            "DELETE FROM texts WHERE folder = ?", "DELETE FROM records WHERE folder = ?"}) {
        Statement remove(m_writer, sql);
        ok = ok && remove.ok();
        for (const QString &folder : std::as_const(gone)) {
            if (!ok)
                break;
            sqlite3_reset(remove.get());
            remove.bind(1, folder);
            ok = sqlite3_step(remove.get()) == SQLITE_DONE;
        }
    }
    if (ok && run(m_writer, "COMMIT"))
        return true;
    failed(sqlite3_extended_errcode(m_writer), "удаление");
    run(m_writer, "ROLLBACK");
    return false;
}

namespace {

// The signature is tested where it lies in SQLite's memory, without a copy; that memory holds
// until the row's statement moves on, which is after the test.
bool holds(sqlite3_stmt *row, int column, const SearchSignature::Query &query)
{
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(row, column));
    return SearchSignature::mayHold(QByteArray::fromRawData(bytes, sqlite3_column_bytes(row, column)), query);
}

} // namespace

// Returns the folders that a search still has to look into. Doubt keeps a folder in: a query that
// rules nothing out, an unusable cache or a failed read gives them all back, so the cache can cost
// time but does not hide a folder by failing. A folder in the result need not contain the query.
QSet<QString> IndexCache::mayHold(const QStringList &folders, const SearchSignature::Query &query)
{
    const QSet<QString> all(folders.cbegin(), folders.cend());
    if (query.tellsNothing())
        return all;
    const QMutexLocker lock(&m_reading);
    if (!usable())
        return all;
    Statement row(m_reader, "SELECT signature FROM signatures WHERE folder = ?");
    if (!row.ok())
        return all;
    QSet<QString> out;
    for (const QString &folder : folders) {
        sqlite3_reset(row.get());
        row.bind(1, folder);
        const int code = sqlite3_step(row.get());
        // A folder the cache has no signature of is read from its files.
        if (code == SQLITE_DONE || (code == SQLITE_ROW && holds(row.get(), 0, query))) {
            out.insert(folder);
        } else if (code != SQLITE_ROW) {
            failed(code, "чтение подписей");
            return all;
        }
    }
    return out;
}

// Tests every stored signature in one pass, without a list of folders. A folder in `known` but not
// in `mayHold` is ruled out; one that is not in `known` has no signature here, and nothing can be
// said of it.
IndexCache::Narrowed IndexCache::narrow(const SearchSignature::Query &query)
{
    const QMutexLocker lock(&m_reading);
    Narrowed out;
    if (!usable())
        return out;
    Statement rows(m_reader, "SELECT folder, signature FROM signatures");
    if (!rows.ok())
        return out;
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(rows.get())) == SQLITE_ROW) {
        const QString folder = rows.text(0);
        if (holds(rows.get(), 1, query))
            out.mayHold.insert(folder);
        out.known.insert(folder);
    }
    // A scan that broke off is thrown away whole, so that its answer is not taken for a complete
    // one.
    if (code != SQLITE_DONE) {
        failed(code, "чтение подписей");
        return {};
    }
    return out;
}

// Cuts the text into separately compressed pieces that give exactly the text when joined. The
// first has a length of its own, firstPartLength, and the lengths are minimums: each end moves on
// to the next place where a cut is allowed. A text without such a place after that length, as one
// in a script without blanks, stays one part to its end. An empty text gives no parts.
QList<QByteArray> IndexCache::partsOf(const QString &text)
{
    // A part ends before a blank that follows a letter or a digit of the common scripts: no
    // character, grapheme or match of a word spans the cut, so a search over the parts read so
    // far finds in them what it would find there in the whole text.
    const auto cutBefore = [&text](qsizetype i) {
        if (text.at(i) != QLatin1Char(' '))
            return false;
        const QChar before = text.at(i - 1);
        // Below 0x500 lie Latin, Greek and Cyrillic among others. A blank after a full stop is no
        // place to cut, nor is one after a letter of a higher range.
        return before.unicode() < 0x500 && before.isLetterOrNumber();
    };
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = std::min(from + (from == 0 ? firstPartLength : partLength), text.size());
        // If the length falls inside "meeting" in "the meeting ended", the end moves on to the
        // blank before "ended".
        while (end < text.size() && !cutBefore(end))
            ++end;
        // Speed over size: a long library is compressed once, at its first launch, and read
        // at every search.
        parts << qCompress(reinterpret_cast<const uchar *>(text.constData() + from),
                           (end - from) * qsizetype(sizeof(QChar)), 1);
        // The blank at the cut begins the next part, so nothing is lost between two parts.
        from = end;
    }
    return parts;
}

// Reads up to `count` parts beginning with number `from`, still compressed, so that the unpacking
// happens outside the lock. None when there are no such parts, when one is missing in between or
// when the read fails. `last` says whether the final part read is also the end of the text.
std::optional<IndexCache::StoredParts> IndexCache::textParts(const QString &folder, int from, int count)
{
    const QMutexLocker lock(&m_reading);
    if (!usable())
        return std::nullopt;
    // A search asks for thousands of texts: the statement is made once.
    if (!m_partsRows
        && sqlite3_prepare_v3(m_reader, "SELECT part, rest, text FROM texts WHERE folder = ? AND part >= ? ORDER BY part LIMIT ?",
                              -1, SQLITE_PREPARE_PERSISTENT, &m_partsRows, nullptr) != SQLITE_OK) {
        // The failed prepare left the pointer null, so the next call tries again.
        sqlite3_finalize(m_partsRows);
        m_partsRows = nullptr;
        return std::nullopt;
    }
    sqlite3_stmt *rows = m_partsRows;
    // Runs on each way out. A statement left in the middle of its rows would keep its read
    // transaction open, and with it the old state of the file, and would refuse the bindings of
    // the next call.
    const auto done = qScopeGuard([rows] {
        sqlite3_reset(rows);
        sqlite3_clear_bindings(rows);
    });
    const QByteArray name = folder.toUtf8();
    // SQLITE_STATIC spares the copy: `name` lives until the function returns, and the statement is
    // not stepped after that.
    sqlite3_bind_text(rows, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(rows, 2, from);
    sqlite3_bind_int64(rows, 3, count);
    StoredParts out;
    int code = SQLITE_ROW;
    // Rows come in order of part, so each number must be `from` plus the parts held so far. From
    // 1, the rows 1 and 2 pass (1 + 0, 1 + 1), while 1 and 3 fail at the second, where 2 is
    // expected.
    while ((code = sqlite3_step(rows)) == SQLITE_ROW) {
        // A part missing in between leaves the text unknown.
        if (sqlite3_column_int64(rows, 0) != from + out.parts.size())
            return std::nullopt;
        const void *bytes = sqlite3_column_blob(rows, 2);
        out.parts << QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(rows, 2));
        // Overwritten by each row, so what remains is the answer for the last part read.
        out.last = sqlite3_column_int64(rows, 1) == 0;
    }
    if (code != SQLITE_DONE) {
        failed(code, "чтение текста");
        return std::nullopt;
    }
    if (out.parts.isEmpty())
        return std::nullopt;
    return out;
}

// Turns one part from textParts() back into its text; none when it is damaged. It needs no lock,
// as it uses nothing but its argument.
std::optional<QString> IndexCache::uncompress(const QByteArray &part)
{
    // An empty text is kept as one empty part; any other part uncompresses to something.
    if (part.isEmpty())
        return QString();
    const QByteArray bytes = qUncompress(part);
    // qUncompress() gives an empty array for data it cannot read, and partsOf() makes no part from
    // an empty piece, so empty means damage here.
    if (bytes.isEmpty())
        return std::nullopt;
    return fromUtf16(bytes);
}

// The whole transcript, or none when anything of it is missing or damaged; a partial text is not
// returned.
std::optional<QString> IndexCache::text(const QString &folder)
{
    const std::optional<StoredParts> stored = textParts(folder, 0, std::numeric_limits<int>::max());
    // Without the part whose `rest` is 0 the end of the text is missing, even if the parts before
    // it follow one another.
    if (!stored || !stored->last)
        return std::nullopt;
    QString whole;
    for (const QByteArray &part : stored->parts) {
        const std::optional<QString> piece = uncompress(part);
        if (!piece)
            return std::nullopt;
        whole += *piece;
    }
    return whole;
}
