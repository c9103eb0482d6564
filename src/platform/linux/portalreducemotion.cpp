#include "platform/linux/portalreducemotion.h"

#include "platform/linux/portalsettings.h"

namespace {

const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

} // namespace

PortalReduceMotion::PortalReduceMotion(QObject *parent)
    : ReduceMotionSource(parent)
{
    watchPortalSetting(this, SLOT(settingChanged(QString, QString, QDBusVariant)), interfaceGroup, animationsKey,
                       [this](const QVariant &value) { apply(value); });
}

std::optional<bool> PortalReduceMotion::reduceFromPortal(const QVariant &value)
{
    const QVariant v = portalSettingValue(value);
    if (v.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return !v.toBool();
}

void PortalReduceMotion::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == interfaceGroup && key == animationsKey)
        apply(value.variant());
}

void PortalReduceMotion::apply(const QVariant &value)
{
    const std::optional<bool> reduce = reduceFromPortal(value);
    if (!reduce || *reduce == m_reduce)
        return;
    m_reduce = *reduce;
    Q_EMIT changed(m_reduce);
}
