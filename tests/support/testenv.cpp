#include "testenv.h"

#include "platform/linux/secretservicestore.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>

namespace {
const QByteArray vars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
}

TempHome::TempHome()
{
    for (const QByteArray &v : vars)
        m_saved.insert(v, qgetenv(v.constData()));
    const QString root = m_dir.path();
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/.cache").toUtf8());
    qputenv("XDG_STATE_HOME", (root + "/.local/state").toUtf8());
}

TempHome::~TempHome()
{
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value().isEmpty())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
}

std::optional<QByteArray> MemorySecretStore::read(const QString &service, const QString &account)
{
    auto it = items.constFind({service, account});
    if (it == items.cend())
        return std::nullopt;
    return *it;
}

bool MemorySecretStore::store(const QString &service, const QString &account, const QByteArray &value)
{
    if (failStores)
        return false;
    items.insert({service, account}, value);
    return true;
}

bool MemorySecretStore::remove(const QString &service, const QString &account)
{
    return items.remove({service, account}) > 0;
}

namespace TestSession {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool hasSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}

bool hasSoundServer()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (server.startsWith(QLatin1String("unix:")))
        return QFile::exists(server.mid(5));
    return QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/native");
}

bool hasSecretService()
{
    return hasSessionBus() && SecretServiceStore::serviceReachable();
}

QProcessEnvironment programEnvironment(const QString &library, const QString &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XCTestConfigurationFilePath"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("TALVOREN_LIBRARY"), library);
    env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    return env;
}

} // namespace TestSession
