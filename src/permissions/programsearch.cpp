/*
 * Looks for programs, Flatpak applications and desktop entries by checking files in lists of
 * folders. Each list comes from the object's own field if that is set, otherwise from the
 * environment and the usual system places. Folder order is priority: find() takes the first match,
 * and desktopEntry() lets the first readable entry for an id settle it. DesktopEntry::read() is
 * the small parser behind that last search.
 */
#include "permissions/programsearch.h"

#include "services/paths.h"
#include "services/regularfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// Desktop entries are a few kilobytes; anything far larger is not one.
constexpr qint64 entryLimit = 256 * RegularFile::KiB;

// A string value of a key file with its escapes (\s \n \t \r \\) undone.
QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Steps over the character after the backslash, so it is not examined again: two
        // backslashes followed by n become one backslash and an n, not a line break. A lone
        // backslash at the end was kept as it is above.
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        // An unknown escape is kept whole, backslash included.
        default:
            out += c;
            out += next;
        }
    }
    return out;
}

} // namespace

// Reads only the keys of the "[Desktop Entry]" group. Gives nothing when the file cannot be read
// within the limit or has no such group.
std::optional<DesktopEntry> DesktopEntry::read(const QString &file)
{
    const RegularFile::Result bytes = RegularFile::read(file, entryLimit);
    if (!bytes.ok())
        return std::nullopt;
    DesktopEntry entry;
    entry.file = file;
    bool inEntry = false;
    bool found = false;
    const QString text = QString::fromUtf8(bytes.bytes);
    for (QStringView raw : QStringView(text).split(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header switches this off again, so an "Icon=" in an action's group
            // does not replace the entry's own.
            inEntry = line == QLatin1String("[Desktop Entry]");
            found = found || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        // Only the first "=" separates, so a value may contain more of them. Keys must match
        // exactly, which leaves out localised ones such as "Icon[ru]"; of a repeated key the last
        // one wins.
        const QStringView key = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
        else if (key == QLatin1String("Icon"))
            entry.icon = unescaped(value);
    }
    if (!found)
        return std::nullopt;
    return entry;
}

QStringList ProgramSearch::pathFolders() const
{
    // A list that is set but empty is still used, and then nothing is found; only an unset one
    // falls back to the environment.
    if (path)
        return *path;
    return qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
}

QStringList ProgramSearch::flatpakFolders() const
{
    if (flatpakApps)
        return *flatpakApps;
    return {QStringLiteral("/var/lib/flatpak/app"), Paths::dataHome() + QStringLiteral("/flatpak/app")};
}

QStringList ProgramSearch::desktopEntryFolders() const
{
    if (desktopFolders)
        return *desktopFolders;
    return desktopFolderDefaults();
}

QStringList ProgramSearch::desktopFolderDefaults()
{
    QStringList folders{Paths::dataHome() + QStringLiteral("/applications")};
    QStringList data;
    // The XDG rules ignore relative folders.
    for (const QString &folder : qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            data.append(QDir::cleanPath(folder));
    }
    // Applies when XDG_DATA_DIRS is unset, and also when it holds nothing but relative folders.
    if (data.isEmpty())
        data = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString &folder : data)
        folders.append(folder + QStringLiteral("/applications"));
    folders.append(Paths::dataHome() + QStringLiteral("/flatpak/exports/share/applications"));
    folders.append(QStringLiteral("/var/lib/flatpak/exports/share/applications"));
    folders.append(QStringLiteral("/var/lib/snapd/desktop/applications"));
    // Keeps the first of equal folders, so a Flatpak or Snap folder already named in XDG_DATA_DIRS
    // keeps its earlier place.
    folders.removeDuplicates();
    return folders;
}

QString ProgramSearch::find(const QString &name) const
{
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    for (const QString &folder : pathFolders()) {
        const QFileInfo file(QDir(folder).filePath(name));
        // Folders can carry the executable bit too, so being a regular file is checked as well.
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return {};
}

bool ProgramSearch::hasFlatpak(const QString &id) const
{
    if (id.isEmpty() || id.contains(u'/'))
        return false;
    // An installed application has its active deployment under "current".
    for (const QString &folder : flatpakFolders()) {
        if (QFileInfo(QDir(folder).filePath(id + QStringLiteral("/current"))).exists())
            return true;
    }
    return false;
}

std::optional<DesktopEntry> ProgramSearch::desktopEntry(const QStringList &ids) const
{
    // Ids already settled by an earlier folder. An entry hidden in the user's folder therefore
    // also hides the visible one of the same id in /usr/share, while an unreadable entry settles
    // nothing and a later folder may still supply the id.
    QSet<QString> decided;
    for (const QString &folder : desktopEntryFolders()) {
        // Folders are the outer loop, so a later id in an earlier folder wins over the first id in
        // a later folder.
        for (const QString &id : ids) {
            if (id.isEmpty() || id.contains(u'/') || decided.contains(id))
                continue;
            const QString file = QDir(folder).filePath(id + QStringLiteral(".desktop"));
            if (!QFileInfo::exists(file))
                continue;
            // An entry that cannot be read is passed over, as a desktop's menu would.
            const std::optional<DesktopEntry> entry = DesktopEntry::read(file);
            if (!entry)
                continue;
            decided.insert(id);
            if (!entry->hidden)
                return entry;
        }
    }
    return std::nullopt;
}
