#include "services/settings.h"

#include "services/defaults.h"
#include "services/log.h"

#include <QDateTime>
#include <QRegularExpression>

namespace Settings {

bool onboarded()
{
    return Defaults::standard().boolean(QStringLiteral("onboarded")).value_or(false);
}

bool setOnboarded(bool value)
{
    return Defaults::standard().setBoolean(QStringLiteral("onboarded"), value);
}

Appearance appearance()
{
    const auto raw = Defaults::standard().string(QStringLiteral("appearance"));
    return raw ? AppearanceInfo::fromRaw(*raw).value_or(Appearance::System) : Appearance::System;
}

bool setAppearance(Appearance value)
{
    return Defaults::standard().set(QStringLiteral("appearance"), AppearanceInfo::rawValue(value));
}

} // namespace Settings

namespace Settings {

namespace {

// The stored text when it holds anything besides white space.
std::optional<QString> storedCloudURL()
{
    const std::optional<QString> stored = Defaults::standard().string(QStringLiteral("cloudURL"));
    if (!stored || stored->trimmed().isEmpty())
        return std::nullopt;
    return stored;
}

} // namespace

QString cloudURL()
{
    return Defaults::standard().string(QStringLiteral("cloudURL")).value_or(QString::fromLatin1(defaultCloudURL));
}

bool hasCloudURL()
{
    return storedCloudURL().has_value();
}

bool setCloudURL(const QString &address)
{
    if (address.trimmed().isEmpty())
        return Defaults::standard().remove(QStringLiteral("cloudURL"));
    return Defaults::standard().set(QStringLiteral("cloudURL"), address);
}

} // namespace Settings

namespace Settings {

bool installPinged(const Defaults &store)
{
    return store.boolean(QStringLiteral("installPinged")).value_or(false);
}

bool setInstallPinged(Defaults &store, bool value)
{
    return store.setBoolean(QStringLiteral("installPinged"), value);
}

std::optional<QString> installID(const Defaults &store)
{
    return store.string(QStringLiteral("installID"));
}

bool setInstallID(Defaults &store, const QString &value)
{
    return store.set(QStringLiteral("installID"), value);
}

} // namespace Settings

namespace Settings {

std::optional<QString> exportFolder()
{
    const std::optional<QString> path = Defaults::standard().string(QStringLiteral("exportFolder"));
    if (!path || path->isEmpty())
        return std::nullopt;
    return path;
}

bool setExportFolder(const QString &path)
{
    return Defaults::standard().set(QStringLiteral("exportFolder"), path);
}

int exportParts()
{
    const std::optional<qint64> value = Defaults::standard().integer(QStringLiteral("exportParts"));
    if (!value || *value == 0 || *value != qint64(int(*value)))
        return 7;
    return int(*value);
}

bool setExportParts(int value)
{
    return Defaults::standard().set(QStringLiteral("exportParts"), value);
}

} // namespace Settings

namespace Settings {

qint64 keepAudioDays()
{
    const QString key = QStringLiteral("keepAudioDays");
    const Defaults &store = Defaults::standard();
    if (!store.contains(key))
        return 0;
    const std::optional<qint64> days = store.integer(key);
    if (days && *days >= 0 && *days <= longestKeepAudioDays)
        return *days;
    // A value nobody can act on deletes nothing. It is read at every start, after every
    // processed meeting and by the settings: the log hears of each stored value once.
    static QString told;
    const QString raw = store.value(key).toString();
    if (raw != told) {
        told = raw;
        Log::write(QStringLiteral("срок хранения звука «%1» не понят — звук хранится всегда").arg(raw));
    }
    return 0;
}

bool setKeepAudioDays(qint64 days)
{
    return Defaults::standard().set(QStringLiteral("keepAudioDays"), days);
}

std::optional<QString> libraryFolder()
{
    const std::optional<QString> path = Defaults::standard().string(QStringLiteral("libraryFolder"));
    if (!path || path->isEmpty())
        return std::nullopt;
    return path;
}

bool setLibraryFolder(const QString &path)
{
    // The next start opens the library where this says: it counts once the file holds it.
    const QString key = QStringLiteral("libraryFolder");
    Defaults &store = Defaults::standard();
    return store.set(key, path) && store.fileHolds(key, path);
}

std::optional<MovingLibrary> movingLibrary()
{
    const Defaults &store = Defaults::standard();
    const std::optional<QString> from = store.string(QStringLiteral("libraryMove.from"));
    const std::optional<QString> to = store.string(QStringLiteral("libraryMove.to"));
    if (!from || !to || from->isEmpty() || to->isEmpty())
        return std::nullopt;
    return MovingLibrary{*from, *to};
}

bool setMovingLibrary(const MovingLibrary &move)
{
    // Each write reaches the file before the next: a half-written pair reads as no move.
    Defaults &store = Defaults::standard();
    const QString from = QStringLiteral("libraryMove.from");
    const QString to = QStringLiteral("libraryMove.to");
    return store.remove(to) && store.set(from, move.from) && store.set(to, move.to)
        && store.fileHolds(from, move.from) && store.fileHolds(to, move.to);
}

bool clearMovingLibrary()
{
    Defaults &store = Defaults::standard();
    const QString from = QStringLiteral("libraryMove.from");
    const QString to = QStringLiteral("libraryMove.to");
    return store.remove(to) && store.remove(from) && store.fileHolds(to, std::nullopt);
}

} // namespace Settings

namespace Settings {

std::optional<double> playbackRate()
{
    return Defaults::standard().number(QStringLiteral("playbackRate"));
}

bool setPlaybackRate(double value)
{
    return Defaults::standard().set(QStringLiteral("playbackRate"), value);
}

std::optional<QString> panel()
{
    return Defaults::standard().string(QStringLiteral("panel"));
}

bool setPanel(const QString &raw)
{
    return Defaults::standard().set(QStringLiteral("panel"), raw);
}

std::optional<double> panelWidth()
{
    return Defaults::standard().number(QStringLiteral("panelWidth"));
}

bool setPanelWidth(double value)
{
    return Defaults::standard().set(QStringLiteral("panelWidth"), value);
}

bool chatAll()
{
    return Defaults::standard().boolean(QStringLiteral("chatAll")).value_or(false);
}

bool setChatAll(bool value)
{
    return Defaults::standard().setBoolean(QStringLiteral("chatAll"), value);
}

bool summaryExpanded()
{
    return Defaults::standard().boolean(QStringLiteral("summaryExpanded")).value_or(false);
}

bool setSummaryExpanded(bool value)
{
    return Defaults::standard().setBoolean(QStringLiteral("summaryExpanded"), value);
}

bool fingerCursor()
{
    return Defaults::standard().boolean(QStringLiteral("tvFingerCursor")).value_or(false);
}

std::optional<QString> autoRecordSites()
{
    return Defaults::standard().string(QStringLiteral("autoRecordSites"));
}

bool setAutoRecordSites(const QString &text)
{
    return Defaults::standard().set(QStringLiteral("autoRecordSites"), text);
}

std::optional<QDateTime> extensionLastSeen(const Defaults &store)
{
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"));
    const std::optional<QString> text = store.string(QStringLiteral("extensionLastSeen"));
    if (!text || !shape.match(*text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

bool setExtensionLastSeen(Defaults &store, const QDateTime &date)
{
    return store.set(QStringLiteral("extensionLastSeen"), date.toUTC().toString(Qt::ISODateWithMs));
}

std::optional<bool> autoRecord(const Defaults &store)
{
    return store.boolean(QStringLiteral("autoRecord"));
}

bool autoRecordIsArgument(const Defaults &store)
{
    return store.isArgument(QStringLiteral("autoRecord"));
}

bool setAutoRecord(Defaults &store, bool value)
{
    return store.setBoolean(QStringLiteral("autoRecord"), value);
}

bool uiSounds()
{
    return Defaults::standard().boolean(QStringLiteral("uiSounds")).value_or(true);
}

bool setUiSounds(bool value)
{
    return Defaults::standard().setBoolean(QStringLiteral("uiSounds"), value);
}

} // namespace Settings

namespace Settings {

std::optional<QString> recordShortcut()
{
    return Defaults::standard().string(QStringLiteral("recordShortcut"));
}

bool setRecordShortcut(const QString &raw)
{
    return Defaults::standard().set(QStringLiteral("recordShortcut"), raw);
}

} // namespace Settings

namespace Settings {

bool backgroundNoticeShown()
{
    return Defaults::standard().boolean(QStringLiteral("backgroundNoticeShown")).value_or(false);
}

bool setBackgroundNoticeShown(bool value)
{
    return Defaults::standard().setBoolean(QStringLiteral("backgroundNoticeShown"), value);
}

} // namespace Settings

namespace Settings {

std::optional<QString> importFolder()
{
    const std::optional<QString> path = Defaults::standard().string(QStringLiteral("importFolder"));
    if (!path || path->isEmpty())
        return std::nullopt;
    return path;
}

bool setImportFolder(const QString &path)
{
    return Defaults::standard().set(QStringLiteral("importFolder"), path);
}

} // namespace Settings
