#include "library/export.h"

#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "services/log.h"
#include "services/settings.h"
#include "services/writereason.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <cerrno>

#include <sys/stat.h>

namespace Export {

namespace {

constexpr qsizetype titleCharacters = 100;
// Linux file systems allow 255 bytes per name. The rest is kept for a number from freeName(),
// a longer extension where the clip sheet swaps ".md" for its own, and the ".~XXXXX" of the
// temporary file an atomic write puts beside the target.
constexpr qsizetype nameBytes = 240;

bool isReserved(QChar c)
{
    return c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>'
        || c.category() == QChar::Other_Control;
}

QString trimmed(const QString &text, const QString &set)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && set.contains(text.at(begin)))
        ++begin;
    while (end > begin && set.contains(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    return text.sliced(begin, end - begin);
}

// The UTF-16 ends of the user-perceived characters of `text`, in order.
QList<qsizetype> characterEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        ends.append(finder.position());
    return ends;
}

QString safeTitle(const QString &title)
{
    QString text;
    text.reserve(title.size());
    for (const QChar c : title) {
        if (c == u'/' || c == u'\\' || c == u'|')
            text.append(u'-');
        else if (!isReserved(c))
            text.append(c);
    }

    QString spaced;
    spaced.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        if (!c.isSpace())
            spaced.append(c);
        else if (!spaced.endsWith(u' '))
            spaced.append(u' ');
    }
    text = trimmed(spaced, QStringLiteral(" .-"));

    const QList<qsizetype> ends = characterEnds(text);
    if (ends.size() > titleCharacters)
        text = trimmedBlanks(text.first(ends.at(titleCharacters - 1)));
    return text;
}

QString nameFrom(const QString &date, const QString &title)
{
    return QCoreApplication::translate("Export", "%1 %2.md").arg(date, title);
}

bool existsAt(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Only a plain file of our own naming counts as this meeting's earlier export: a link or folder
// put there under that name is someone else's and must not be written through or removed.
bool isOwnFile(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.first(slash);
}

// The file name of the meeting's earlier export when that file lies in `folder`.
std::optional<QString> earlierName(const std::optional<QString> &exported, const QString &folder)
{
    if (!exported || exported->isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(exported->startsWith(u'/') ? *exported : folder + u'/' + *exported);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (!same(parentOf(path), folder) || !name.endsWith(QLatin1String(".md")))
        return std::nullopt;
    if (!isOwnFile(path))
        return std::nullopt;
    return name;
}

// Creates the file exclusively, so that a file that appeared at that name after freeName()
// looked is never replaced. False with `taken` set when something is there now.
bool claim(const QString &path, bool &taken, QString &reason)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    taken = existsAt(path);
    reason = file.errorString();
    return false;
}

// A file the person expects in their folder that is not there is told where they are, in the
// library's notice over whichever page is open; the log has it too.
void tellUnexported(Meeting &meeting, const QString &sentence)
{
    if (auto *library = qobject_cast<Library *>(meeting.parent()))
        library->tellNotSaved(sentence);
}

// Every edit of the meeting exports it again: the log says a file that keeps refusing once, in
// the system's words, and the person is told each time, in theirs.
void exportFailed(Meeting &meeting, const QString &title, const QString &file, const QString &reason)
{
    Log::refused(file, QStringLiteral("авто-экспорт «%1» не записался: %2: %3").arg(title, file, reason));
    tellUnexported(meeting, QCoreApplication::translate("Export", "Не удалось сохранить %1: %2")
                                .arg(file, WriteReason::of(reason)));
}

} // namespace

std::optional<QString> folder()
{
    const std::optional<QString> path = Settings::exportFolder();
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).absoluteFilePath();
}

Parts automaticParts()
{
    return Parts::fromInt(Settings::exportParts());
}

QString fileName(const QString &title, const QDateTime &date)
{
    const QString stamp = QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HH-mm"));
    QString text = safeTitle(title);
    if (!text.isEmpty()) {
        const QList<qsizetype> ends = characterEnds(text);
        qsizetype kept = ends.size();
        while (kept > 0 && nameFrom(stamp, text.first(ends.at(kept - 1))).toUtf8().size() > nameBytes)
            --kept;
        text = kept > 0 ? trimmedBlanks(text.first(ends.at(kept - 1))) : QString();
    }
    if (text.isEmpty())
        text = QCoreApplication::translate("Export", "Встреча");
    return nameFrom(stamp, text);
}

QString freeName(const QString &wanted, const QString &folder, const std::optional<QString> &ours)
{
    const QString stem = wanted.chopped(3);
    const QDir dir(folder);
    for (qint64 number = 1;; ++number) {
        const QString candidate =
            number == 1 ? wanted : stem + u' ' + QString::number(number) + QStringLiteral(".md");
        if (ours && candidate == *ours)
            return candidate;
        if (!existsAt(dir.filePath(candidate)))
            return candidate;
    }
}

bool same(const QString &a, const QString &b)
{
    const auto standard = [](const QString &path) {
        QString clean = QDir::cleanPath(path);
        // Above the root there is only the root.
        while (clean.startsWith(QLatin1String("/..")) && (clean.size() == 3 || clean.at(3) == u'/'))
            clean.remove(0, 3);
        return trimmed(clean, QStringLiteral("/"));
    };
    return standard(a) == standard(b);
}

void autoExport(Meeting &meeting, const std::optional<QString> &folder)
{
    if (!folder)
        return;
    if (!meeting.state().isDone())
        return;
    // Its mark in meta.json is an edit of the library like any other: while the library moves
    // it is refused with the others' notice, and no file is written that the mark would miss.
    if (Library::refusesWrite(meeting.folder()))
        return;
    const QString title = meeting.title();
    if (!QFileInfo::exists(*folder)) {
        Log::write(QStringLiteral("авто-экспорт «") + title + QStringLiteral("»: нет папки ") + *folder);
        tellUnexported(meeting, QCoreApplication::translate("Export", "Не удалось сохранить %1: нет папки %2")
                                    .arg(QDir(*folder).filePath(fileName(title, meeting.date())), *folder));
        return;
    }

    const QDir dir(*folder);
    const std::optional<QString> ours = earlierName(meeting.meta().exported, *folder);
    const QByteArray bytes = markdown(meeting, automaticParts()).toUtf8();
    const QString wanted = fileName(title, meeting.date());

    QString name;
    bool claimed = false;
    for (;;) {
        name = freeName(wanted, *folder, ours);
        if (name == ours)
            break;
        bool taken = false;
        QString reason;
        if (claim(dir.filePath(name), taken, reason)) {
            claimed = true;
            break;
        }
        if (!taken) {
            exportFailed(meeting, title, dir.filePath(name), reason);
            return;
        }
    }

    const QString target = dir.filePath(name);
    QString reason;
    if (!replaceFile(target, bytes, &reason)) {
        if (claimed)
            QFile::remove(target);
        exportFailed(meeting, title, target, reason);
        return;
    }

    if (ours && *ours != name)
        QFile::remove(dir.filePath(*ours));

    if (meeting.meta().exported != target) {
        Meta meta = meeting.meta();
        meta.exported = target;
        meeting.setMeta(meta);
        // The log has it from the record's write.
        QString error;
        if (!meeting.saveMeta(&error))
            tellUnexported(meeting, error);
    }
}

} // namespace Export
