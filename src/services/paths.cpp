#include "services/paths.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString fromEnv(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    // The XDG rules ignore relative values.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return fallback;
}

QString installRoot()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

} // namespace

namespace Paths {

QString home() { return QDir::homePath(); }
QString dataHome() { return fromEnv("XDG_DATA_HOME", home() + QStringLiteral("/.local/share")); }
QString configHome() { return fromEnv("XDG_CONFIG_HOME", home() + QStringLiteral("/.config")); }
QString cacheHome() { return fromEnv("XDG_CACHE_HOME", home() + QStringLiteral("/.cache")); }
QString stateHome() { return fromEnv("XDG_STATE_HOME", home() + QStringLiteral("/.local/state")); }
QString runtimeDir() { return fromEnv("XDG_RUNTIME_DIR", QDir::tempPath()); }

QString settingsFile() { return configHome() + QStringLiteral("/Talvoren/Talvoren.conf"); }
QString logFile() { return stateHome() + QStringLiteral("/Talvoren/Talvoren.log"); }
QString defaultLibrary() { return dataHome() + QStringLiteral("/Talvoren"); }
QString toolsFolder() { return dataHome() + QStringLiteral("/com.brenholt.talvoren/bin"); }
QString autostartFile() { return configHome() + QStringLiteral("/autostart/talvoren.desktop"); }

QString resources() { return installRoot() + QStringLiteral("/share/talvoren"); }
QString helpers()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" TALVOREN_HELPERS_FROM_BIN));
}

} // namespace Paths
