/*
 * Puts odd things in the place of a file and describes what stands at a path, so that a test can
 * tell whether an edit left it alone. The kind lists become rows of a data table; a row's kind
 * goes to make, touch can then shift the modification time, and snapshots from before and after
 * are compared as plain bytes. Nothing is kept between calls, and failures come back as false, or
 * in snapshot as a fixed word.
 */
#include "unreadablefile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace UnreadableFile {

QList<std::pair<const char *, Kind>> kinds()
{
    return {{"another encoding", Kind::OtherEncoding},
            {"over the limit", Kind::OverLimit},
            {"a FIFO", Kind::Fifo},
            {"a folder in its place", Kind::Folder}};
}

QList<std::pair<const char *, Kind>> jsonMapKinds()
{
    return {{"a comment", Kind::Comment},
            {"a trailing comma", Kind::TrailingComma},
            {"a value that is not text", Kind::NotText},
            {"a name in another encoding", Kind::NameInOtherEncoding},
            {"over the limit", Kind::OverLimit},
            {"a FIFO", Kind::Fifo},
            {"a folder in its place", Kind::Folder}};
}

namespace {

// The column has to exist before the first row is added, since each row streams its kind into it.
void addRows(const QList<std::pair<const char *, Kind>> &all)
{
    QTest::addColumn<Kind>("unreadable");
    for (const auto &[name, kind] : all)
        QTest::newRow(name) << kind;
}

// NewOnly makes this fail when something is already at `path`, and a short write counts as a
// failure too.
bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void addRows()
{
    addRows(kinds());
}

void addJsonMapRows()
{
    addRows(jsonMapKinds());
}

bool touch(const QString &path, int seconds)
{
    // Counted in milliseconds and then split for timespec: 1700000000250 becomes 1700000000 s and
    // 250000000 ns. Both entries get the same time, the first for access and the second for
    // modification.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() + qint64(seconds) * 1000;
    const struct timespec times[2] = {{at / 1000, (at % 1000) * 1000000}, {at / 1000, (at % 1000) * 1000000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool make(const QString &path, Kind kind, qint64 limit)
{
    switch (kind) {
    case Kind::OtherEncoding: {
        // "Итоги: отчёт в пятницу" as an editor set to Windows-1251 saves it.
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            && file.write("\xc8\xf2\xee\xe3\xe8\x3a\x20\xee\xf2\xf7\xb8\xf2\x20\xe2\x20\xef\xff\xf2\xed\xe8\xf6\xf3\x0a") == 23;
    }
    case Kind::OverLimit: {
        QFile file(path);
        // Two bytes are written and the rest comes from the resize, so a large limit costs little:
        // with a limit of 1000 the file ends up 1001 bytes long.
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write("# ") == 2 && file.resize(limit + 1);
    }
    case Kind::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Kind::Folder:
        // The file inside gives the folder an entry, so its loss would show in the names that
        // snapshot lists.
        return QDir().mkdir(path) && QFile(QDir(path).filePath(QStringLiteral("inside.txt"))).open(QIODevice::WriteOnly);
    case Kind::Comment:
        return put(path, "// стендапы\n{\"meet.google.com/abc-defg\": \"Планёрка\", \"zoom.us/j/42\": \"Ретро\"}\n");
    case Kind::TrailingComma:
        return put(path, "{\n  \"meet.google.com/abc-defg\": \"Планёрка\",\n  \"zoom.us/j/42\": \"Ретро\",\n}\n");
    case Kind::NotText:
        return put(path, "{\"meet.google.com/abc-defg\": \"Планёрка\", \"zoom.us/j/42\": 42}\n");
    case Kind::NameInOtherEncoding:
        // "Планёрка" as an editor set to Windows-1251 saves it.
        return put(path, "{\"meet.google.com/abc-defg\": \"\xcf\xeb\xe0\xed\xb8\xf0\xea\xe0\", \"zoom.us/j/42\": \"Retro\"}\n");
    }
    return false;
}

QByteArray snapshot(const QString &path)
{
    // lstat does not follow a symbolic link, so a link put in place of the file is described as a
    // link.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArrayLiteral("nothing");
    // The inode number tells a replaced file from an untouched one even when the bytes and the
    // time agree.
    QByteArray out = QByteArray::number(info.st_mode, 8) + ' ' + QByteArray::number(qint64(info.st_size)) + ' '
        + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec))
        + ' ' + QByteArray::number(qulonglong(info.st_ino));
    if (S_ISREG(info.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            out += ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    } else if (S_ISDIR(info.st_mode)) {
        // Joined with a slash because no entry name can contain one.
        out += ' ' + QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u'/').toUtf8();
    }
    return out;
}

} // namespace UnreadableFile
