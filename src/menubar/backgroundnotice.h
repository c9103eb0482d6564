#pragma once
// What stands in for the tray on a desktop without a tray host: closing the last window leaves
// Talvoren running with nothing on screen, so the first time that happens one notification says
// that it goes on waiting for calls in the background and how its window comes back; a click on
// the notification opens the main window. The setting "backgroundNoticeShown" keeps it to once
// across runs, written when the desktop has taken the notification (a desktop without a
// notification server sees it later, once it has one). With a tray host the icon is the answer
// and nothing is shown.
//
// Likewise an automatic recording that starts while no window of Talvoren is on screen would be
// seen nowhere without a tray icon (a notification server, if there is one, is told nothing at
// a start): it brings the main window back through the window hand-off, so a person sees that
// the call is being recorded and can stop it. Created once by the application object; GUI
// thread only.

#include "services/notificationcenter.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class TrayRecorder;

class BackgroundNotice : public QObject {
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("background");
    static inline const QString windowKey = QStringLiteral("window");

    // Whether the desktop has a tray host now.
    using TrayHost = std::function<bool()>;
    static bool systemTrayHost();

    // Watches `windows` close; posts through `center`, which may be none (nothing is shown).
    BackgroundNotice(std::shared_ptr<NotificationCenter> center, const QList<QWidget *> &windows,
                     TrayHost trayHost = systemTrayHost, QObject *parent = nullptr);

    // The notification as it is posted.
    static NotificationRequest content();

    // Follows `recorder` for automatic recordings that start with nothing on screen.
    void watchRecorder(TrayRecorder &recorder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // After a window has closed, and after anything that closing asked for (the onboarding's end
    // opens the main window): nothing on screen, no tray, not told before.
    void check();
    void post();
    void recordingChanged();

    std::shared_ptr<NotificationCenter> m_center;
    QList<QPointer<QWidget>> m_windows;
    TrayHost m_trayHost;
    bool m_posting = false;
    QPointer<TrayRecorder> m_recorder;
    // The start of the automatic recording last looked at, so one recording brings the window
    // once, not again after the person has closed it.
    std::optional<QDateTime> m_seenStart;
};
