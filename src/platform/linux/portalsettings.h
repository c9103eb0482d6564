#pragma once
// One setting of the desktop portal's settings interface, read and watched over the session
// bus without ever waiting on it. Without a session bus nothing is asked and nothing is heard.

#include <QString>
#include <QVariant>

#include <functional>

class QObject;

// The portal wraps a value in one or two variants depending on its version: the bare value.
QVariant portalSettingValue(QVariant value);

// Connects the portal's SettingChanged signal to `slot` of `receiver` (it takes the group, the
// key and a QDBusVariant) and asks once for `group`'s `key`: `read` gets the bare value when
// the portal answers, never after `receiver` is gone.
void watchPortalSetting(QObject *receiver, const char *slot, const QString &group, const QString &key,
                        std::function<void(const QVariant &value)> read);
