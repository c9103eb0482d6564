#include "permissions/installedapps.h"

#include "recording/detect/meetingapp.h"
#include "services/regularfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>

namespace {

// The programs each application installs on PATH, by the first bundle id of its row.
// Chromium counts as Chrome, as it does for call detection.
const QHash<QString, QStringList> &launchers()
{
    static const QHash<QString, QStringList> rows = {
        {QStringLiteral("com.google.Chrome"),
         {QStringLiteral("google-chrome-stable"), QStringLiteral("google-chrome"), QStringLiteral("chromium"),
          QStringLiteral("chromium-browser")}},
        {QStringLiteral("com.microsoft.edgemac"),
         {QStringLiteral("microsoft-edge-stable"), QStringLiteral("microsoft-edge")}},
        {QStringLiteral("ru.yandex.desktop.yandex-browser"),
         {QStringLiteral("yandex-browser-stable"), QStringLiteral("yandex-browser")}},
        {QStringLiteral("org.mozilla.firefox"), {QStringLiteral("firefox"), QStringLiteral("firefox-esr")}},
        {QStringLiteral("us.zoom.xos"), {QStringLiteral("zoom")}},
        {QStringLiteral("com.microsoft.teams2"), {QStringLiteral("teams-for-linux")}},
        {QStringLiteral("ru.keepcoder.Telegram"), {QStringLiteral("telegram-desktop")}},
        {QStringLiteral("com.tinyspeck.slackmacgap"), {QStringLiteral("slack")}},
        {QStringLiteral("com.hnc.Discord"), {QStringLiteral("discord")}},
        {QStringLiteral("com.skype.skype"), {QStringLiteral("skypeforlinux")}},
    };
    return rows;
}

// Icon files are a few kilobytes; a large one is refused before it is read.
constexpr qint64 iconLimit = 4 * RegularFile::MiB;

} // namespace

namespace InstalledApps {

IconKind iconKind(const QString &value)
{
    static const QRegularExpression themeName(QStringLiteral("^[A-Za-z0-9_+][A-Za-z0-9._+-]*$"));
    static const QStringList imageSuffixes = {QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("svgz"),
                                              QStringLiteral("xpm"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    if (value.isEmpty())
        return IconKind::None;
    if (value.startsWith(u'/')) {
        return imageSuffixes.contains(QFileInfo(value).suffix().toLower()) ? IconKind::ImageFile : IconKind::None;
    }
    return themeName.match(value).hasMatch() ? IconKind::ThemeName : IconKind::None;
}

QImage readIcon(const QString &path, int pixels)
{
    const RegularFile::Result file = RegularFile::read(path, iconLimit);
    if (!file.ok())
        return {};
    QBuffer buffer;
    buffer.setData(file.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // Drawings are rendered at the size shown; pictures are decoded whole, then fitted.
    if (size.isValid() && (size.width() > pixels || size.height() > pixels))
        reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<InstalledApp> locate(const MeetingApp &app, const ProgramSearch &programs)
{
    InstalledApp found;
    found.name = app.name;
    if (const std::optional<DesktopEntry> entry = programs.desktopEntry(app.desktopIds + app.flatpakIds)) {
        found.location = entry->file;
        switch (iconKind(entry->icon)) {
        case IconKind::ThemeName: found.iconName = entry->icon; break;
        case IconKind::ImageFile: found.iconFile = entry->icon; break;
        case IconKind::None: break;
        }
        return found;
    }
    for (const QString &launcher : launchers().value(app.bundleIDs.value(0))) {
        const QString program = programs.find(launcher);
        if (!program.isEmpty()) {
            found.location = program;
            return found;
        }
    }
    for (const QString &id : app.flatpakIds) {
        if (programs.hasFlatpak(id)) {
            for (const QString &folder : programs.flatpakFolders()) {
                const QString deployment = folder + u'/' + id;
                if (QFileInfo::exists(deployment + QStringLiteral("/current"))) {
                    found.location = deployment;
                    break;
                }
            }
            return found;
        }
    }
    return std::nullopt;
}

QList<InstalledApp> find(const ProgramSearch &programs)
{
    QList<InstalledApp> installed;
    for (const MeetingApp &app : MeetingApp::all()) {
        std::optional<InstalledApp> found = locate(app, programs);
        if (!found)
            continue;
        if (!found->iconFile.isEmpty())
            found->iconImage = readIcon(found->iconFile);
        installed.append(*found);
    }
    return installed;
}

} // namespace InstalledApps
