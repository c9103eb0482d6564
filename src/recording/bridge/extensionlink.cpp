#include "recording/bridge/extensionlink.h"

#include "services/defaults.h"
#include "services/paths.h"
#include "services/settings.h"

#include <QFileInfo>

namespace {

// A contact this long after the last one starts a new stream of contacts.
constexpr qint64 pauseMs = 60 * 1000;

} // namespace

ExtensionLink::ExtensionLink(Defaults *store, Now now, QObject *parent)
    : QObject(parent), m_store(store), m_now(std::move(now))
{
    m_lastSeen = Settings::extensionLastSeen(this->store());
}

ExtensionLink &ExtensionLink::shared()
{
    static ExtensionLink *link = new ExtensionLink;
    return *link;
}

Defaults &ExtensionLink::store() const
{
    return m_store ? *m_store : Defaults::standard();
}

QDateTime ExtensionLink::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

void ExtensionLink::saw(const std::optional<QString> &platform, const std::optional<QString> &version)
{
    const QDateTime now = this->now();
    if (!m_lastSeen || m_lastSeen->msecsTo(now) > pauseMs)
        Settings::setExtensionLastSeen(store(), now);
    if (m_lastSeen != now) {
        m_lastSeen = now;
        Q_EMIT lastSeenChanged();
    }
    if (platform && platform != m_platform) {
        m_platform = platform;
        Q_EMIT platformChanged();
    }
    if (version) {
        qsizetype length = qMin(version->size(), longestVersion);
        // Never half a character.
        if (length < version->size() && length > 0 && version->at(length - 1).isHighSurrogate())
            --length;
        const QString kept = version->left(length);
        if (kept != m_version) {
            m_version = kept;
            Q_EMIT versionChanged();
        }
    }
}

bool ExtensionLink::contactWithin(std::chrono::milliseconds window) const
{
    return m_lastSeen && std::abs(m_lastSeen->msecsTo(now())) <= window.count();
}

std::optional<QString> ExtensionLink::folder()
{
    return folder(Paths::resources());
}

std::optional<QString> ExtensionLink::folder(const QString &resources)
{
    const QFileInfo info(resources + QStringLiteral("/extension"));
    if (!info.isDir())
        return std::nullopt;
    return info.absoluteFilePath();
}
