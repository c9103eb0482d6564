#pragma once
// The record hot key where X11 cannot grab keys (a Wayland session): the desktop portal's
// global shortcuts. Each grab opens a portal session and binds one shortcut, "record", with the
// combination as its preferred trigger; the desktop may ask the user first, so the answer can
// take a while, and the GUI thread never waits for it. Letting go closes the session. A press
// arrives as the portal's Activated signal for our session and shortcut.
//
// Answers: 0 when bound; the portal's response code when it refused (1: the user cancelled,
// 2: anything else, also a call that failed); -1 when there is no session bus or the portal
// offers no global shortcuts. GUI thread only.

#include "recording/recordhotkey.h"

#include <QDBusConnection>
#include <QVariantMap>

#include <chrono>

class QDBusMessage;

class PortalGlobalShortcuts : public GlobalHotKeys {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    static inline const QString shortcutId = QStringLiteral("record");

    explicit PortalGlobalShortcuts(QDBusConnection bus = QDBusConnection::sessionBus(),
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                   QObject *parent = nullptr);
    ~PortalGlobalShortcuts() override;

    void grab(RecordShortcut shortcut, Done done) override;
    void release() override;

    // The trigger the portal is asked for, in the notation desktops read for shortcut
    // triggers ("CTRL+ALT+r"); empty for `Off`.
    static QString trigger(RecordShortcut shortcut);

private Q_SLOTS:
    void onActivated(const QDBusMessage &message);

private:
    using Answer = std::function<void(uint code, const QVariantMap &results)>;
    // Calls `method` of the portal with a fresh request token in its options (`options` is
    // the index of the options argument) and answers with the request's Response, or with
    // code 2 when the call itself fails.
    void request(const QString &method, QVariantList arguments, int options, Answer answer);
    void createSession(quint64 generation, RecordShortcut shortcut, Done done);
    void bind(quint64 generation, const QString &session, RecordShortcut shortcut, Done done);
    void closeSession(const QString &session);
    QString requestPath(const QString &token) const;

    QDBusConnection m_bus;
    int m_timeout;
    quint64 m_generation = 0;
    int m_tokens = 0;
    // The bound session; empty while nothing is bound.
    QString m_session;
};
