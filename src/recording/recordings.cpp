/*
 * Decides where recordings live and what they are called, and removes the recorder's own files. A
 * recording is a folder named by a word and its start second, with its mixed file beside it under
 * the same name plus ".m4a", so a name is free only when both are absent. Names are built from a
 * language code and can be read back into a date without knowing the language. The recordings
 * folder is looked up once and then remembered.
 */
#include "recording/recordings.h"

#include "recording/bridge/calllog.h"
#include "recording/recordinglock.h"
#include "recording/tracks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString fallbackLanguage = QStringLiteral("en");

// lstat does not follow links, so a dangling symbolic link still counts as an entry and its name
// as taken.
bool entryExists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

namespace Recordings {

// Each name here is also one that recordingsFolder looks for in every language; a code without a
// row falls back to English.
const QMap<QString, QString> &folderNames()
{
    static const QMap<QString, QString> names{
        {QStringLiteral("ru"), QStringLiteral("Записи")},       {QStringLiteral("en"), QStringLiteral("Recordings")},
        {QStringLiteral("de"), QStringLiteral("Aufnahmen")},    {QStringLiteral("fr"), QStringLiteral("Enregistrements")},
        {QStringLiteral("es"), QStringLiteral("Grabaciones")}, {QStringLiteral("ja"), QStringLiteral("録音")},
    };
    return names;
}

const QMap<QString, QString> &callWords()
{
    static const QMap<QString, QString> words{
        {QStringLiteral("ru"), QStringLiteral("Созвон")}, {QStringLiteral("en"), QStringLiteral("Call")},
        {QStringLiteral("de"), QStringLiteral("Call")},   {QStringLiteral("fr"), QStringLiteral("Appel")},
        {QStringLiteral("es"), QStringLiteral("Llamada")}, {QStringLiteral("ja"), QStringLiteral("通話")},
    };
    return words;
}

QString language(const QString &localeName)
{
    // "de_DE" and "de-DE" both give "de". A code the tables do not know is returned as it is; the
    // lookups fall back later.
    const QString code = localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    if (code.isEmpty() || code == QLatin1String("C") || code == QLatin1String("POSIX"))
        return fallbackLanguage;
    return code;
}

QString recordingsFolder(const QString &root, const QString &language)
{
    const QString own = folderNames().value(language, folderNames().value(fallbackLanguage));
    QStringList names = folderNames().values();
    // By Unicode scalar values; these names lie in the Basic Multilingual Plane, where UTF-16
    // order is the same.
    std::sort(names.begin(), names.end());
    // The language's own name is tried first, then the others in a fixed order. With "de" and only
    // "Recordings" on disk, that folder is used, so a change of language does not split the
    // recordings. With none on disk the own name is returned, and nothing is created here.
    names.prepend(own);
    const QDir dir(root);
    for (const QString &candidate : std::as_const(names)) {
        if (entryExists(dir.filePath(candidate)))
            return dir.filePath(candidate);
    }
    return dir.filePath(own);
}

// For 5 March 2024, 14:07:09 local time, "ru" gives "Созвон 05.03.2024 14-07-09" and "en" gives
// "Call 2024-03-05 14-07-09". `date()` relies on this layout.
QString name(const QDateTime &date, const QString &language)
{
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    const QString datePart = language == QLatin1String("ru")
                                 ? QString::asprintf("%02d.%02d.%d", day.day(), day.month(), day.year())
                                 : QString::asprintf("%d-%02d-%02d", day.year(), day.month(), day.day());
    const QString timePart = QString::asprintf("%02d-%02d-%02d", time.hour(), time.minute(), time.second());
    return callWords().value(language, callWords().value(fallbackLanguage)) + QLatin1Char(' ') + datePart
           + QLatin1Char(' ') + timePart;
}

std::optional<QDateTime> date(const QString &name)
{
    // Both layouts are 19 characters long (10 for the date, a space, 8 for the time), so the word
    // in front does not matter.
    const QString tail = name.right(19);
    const QLocale posix = QLocale::c();
    for (const QString &format : {QStringLiteral("dd.MM.yyyy HH-mm-ss"), QStringLiteral("yyyy-MM-dd HH-mm-ss")}) {
        const QDateTime parsed = posix.toDateTime(tail, format);
        if (parsed.isValid())
            return parsed;
    }
    return std::nullopt;
}

// Only looks and reserves nothing: another process can take the name before it is used. If
// 14-07-09 is taken, 14-07-10 is tried next.
QString freeName(const QString &recordings, const QDateTime &date, const QString &language)
{
    const QDir dir(recordings);
    // Every taken second is an entry of the folder, so the search ends.
    for (QDateTime second = date;; second = second.addSecs(1)) {
        const QString candidate = name(second, language);
        if (!entryExists(dir.filePath(candidate)) && !entryExists(dir.filePath(candidate + QStringLiteral(".m4a"))))
            return candidate;
    }
}

QString makeFolder(const QString &recordings, const QDateTime &date, const QString &language, QString *failure)
{
    const auto fail = [failure](int error) {
        if (failure)
            *failure = QString::fromLocal8Bit(std::generic_category().message(error).c_str());
        return QString();
    };
    std::error_code made;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(recordings).toStdString()), made);
    if (made)
        return fail(made.value());
    const QDir dir(recordings);
    for (QDateTime second = date;; second = second.addSecs(1)) {
        const QString candidate = name(second, language);
        if (entryExists(dir.filePath(candidate + QStringLiteral(".m4a"))))
            continue;
        const QString folder = dir.filePath(candidate);
        // mkdir is the one test that no other process can overtake.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0)
            return folder;
        // Only a taken name is worth another second; a refusal such as missing write access would
        // repeat for each later one.
        if (errno != EEXIST)
            return fail(errno);
    }
}

// `remove()` deletes exactly these, so a file the recorder leaves in the folder but not in this
// list would keep the folder from being removed.
QStringList ownFiles()
{
    return Tracks::candidates() + QStringList{CallLog::fileName, RecordingLock::fileName};
}

QString mixedFile(const QString &folder)
{
    // Cleaned first, because with a trailing slash fileName() would be empty. The whole name is
    // kept, since a Russian one has dots in its date that a base name could cut at.
    const QFileInfo info(QDir::cleanPath(folder));
    return info.dir().filePath(info.fileName() + QStringLiteral(".m4a"));
}

QString callLog(const QString &folder)
{
    const QString own = QDir(folder).filePath(CallLog::fileName);
    const QFileInfo info(QDir::cleanPath(folder));
    const QString beside = info.dir().filePath(info.fileName() + QLatin1Char('.') + CallLog::fileName);
    struct stat status {};
    // The log beside the folder is used only when the folder has none and the other is a regular
    // file. Otherwise the inner path is returned, even if nothing is there yet.
    if (!entryExists(own) && ::lstat(QFile::encodeName(beside).constData(), &status) == 0 && S_ISREG(status.st_mode))
        return beside;
    return own;
}

bool remove(const QString &folder)
{
    // Through a descriptor of the folder itself: a folder that is a symbolic link is not
    // emptied, and a file that is one loses only the link.
    const QByteArray path = QFile::encodeName(folder);
    const int dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that is already gone counts as removed.
    if (dir < 0)
        return !entryExists(folder);
    for (const QString &file : ownFiles())
        ::unlinkat(dir, QFile::encodeName(file).constData(), 0);
    ::close(dir);
    // Failed deletions are not checked one by one: rmdir refuses a folder that still holds
    // anything, so a file the user put there survives and the result is false.
    return ::rmdir(path.constData()) == 0 || !entryExists(folder);
}

} // namespace Recordings

QString RecordingsFolder::get()
{
    std::lock_guard lock(m_mutex);
    // The first call decides for the object's lifetime, even if a folder of another language
    // appears later; the mutex makes concurrent first calls agree on one answer.
    if (!m_folder)
        m_folder = Recordings::recordingsFolder(m_root, m_language);
    return *m_folder;
}
