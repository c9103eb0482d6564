#pragma once
// Whether a screen reader runs, as the desktop's accessibility bus tells it: the property
// "ScreenReaderEnabled" of org.a11y.Status on the session bus's org.a11y.Bus, which follows the
// desktop's switch for its screen reader (GNOME's "screen-reader-enabled", with which Orca is
// started and stopped; an Orca started by hand sets only "IsEnabled"). It is asked without
// waiting and followed through the property's change signal; when the accessibility bus comes
// later it is asked then, and when it goes, no screen reader runs. Asking never starts the bus.
// Without a session bus, or until the answer comes, no screen reader runs. GUI thread only.

#include "services/screenreader.h"

#include <QDBusConnection>
#include <QVariantMap>

class QDBusServiceWatcher;

class AtSpiScreenReader : public ScreenReaderSource {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.a11y.Bus");
    static inline const QString path = QStringLiteral("/org/a11y/bus");
    static inline const QString interface = QStringLiteral("org.a11y.Status");
    static inline const QString property = QStringLiteral("ScreenReaderEnabled");

    explicit AtSpiScreenReader(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool running() const override { return m_running; }

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void ask();
    void set(bool running);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    quint64 m_asked = 0; // the latest question; older answers are stale
    bool m_running = false;
};
