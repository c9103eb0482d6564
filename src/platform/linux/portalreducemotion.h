#pragma once
// The desktop's "reduce motion": the GNOME interface setting "enable-animations" read and
// watched through the desktop portal's settings interface, which KDE and other desktops answer
// too. Asked without waiting; until the portal answers, and where there is no portal or no
// session bus, motion stays on.

#include "services/reducemotion.h"

#include <QDBusVariant>

#include <optional>

class PortalReduceMotion : public ReduceMotionSource {
    Q_OBJECT
public:
    explicit PortalReduceMotion(QObject *parent = nullptr);

    bool reduceMotion() const override { return m_reduce; }

    // What a value of "enable-animations" means: false reduces motion; anything that is not a
    // Boolean says nothing.
    static std::optional<bool> reduceFromPortal(const QVariant &value);

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply(const QVariant &value);

    bool m_reduce = false;
};
