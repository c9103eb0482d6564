/*
 * Covers two moments when nothing may be left on screen: a watched window closing and an automatic
 * recording starting. Close events reach the event filter, which defers to check(), and that may
 * end in post(). The recorder's change signal goes through recordingChanged() straight to the
 * window hand-off. Both paths stop when a tray host is there or a watched window is visible.
 */
#include "menubar/backgroundnotice.h"

#include "menubar/traysources.h"
#include "services/settings.h"
#include "services/windowhandoff.h"

#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>

bool BackgroundNotice::systemTrayHost()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

BackgroundNotice::BackgroundNotice(std::shared_ptr<NotificationCenter> center, const QList<QWidget *> &windows,
                                   TrayHost trayHost, QObject *parent)
    : QObject(parent), m_center(std::move(center)), m_trayHost(std::move(trayHost))
{
    for (QWidget *window : windows) {
        m_windows.append(window);
        window->installEventFilter(this);
    }
    if (m_center)
        connect(m_center.get(), &NotificationCenter::responded, this,
                [](const QMap<QString, QString> &userInfo, const QString &) {
                    // The click brings back the userInfo that content() put in; a response without
                    // that key opens nothing.
                    if (const auto window = userInfo.constFind(windowKey); window != userInfo.cend())
                        WindowHandOff::setPending(*window);
                });
}

NotificationRequest BackgroundNotice::content()
{
    NotificationRequest request;
    request.identifier = identifier;
    request.title = tr("Talvoren ждёт созвонов в фоне");
    request.subtitle = tr("Окно вернётся, если снова запустить Talvoren из меню приложений");
    request.userInfo = {{windowKey, QStringLiteral("main")}};
    return request;
}

void BackgroundNotice::watchRecorder(TrayRecorder &recorder)
{
    m_recorder = &recorder;
    connect(&recorder, &TrayRecorder::changed, this, &BackgroundNotice::recordingChanged);
}

void BackgroundNotice::recordingChanged()
{
    if (!m_recorder)
        return;
    const std::optional<QDateTime> start = m_recorder->startedAt();
    if (!start || !m_recorder->app() || start == m_seenStart)
        return;
    // Noted before the tray and window tests, so a recording that began with a window visible does
    // not call it back when a later change finds it closed.
    m_seenStart = start;
    if (m_trayHost && m_trayHost())
        return;
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        if (window && window->isVisible())
            return;
    WindowHandOff::setPending(QStringLiteral("main"));
}

bool BackgroundNotice::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees Close before the window handles it, so the window is still visible here and
    // may yet refuse; the zero timer looks at the outcome.
    if (event->type() == QEvent::Close)
        QTimer::singleShot(0, this, &BackgroundNotice::check);
    return QObject::eventFilter(watched, event);
}

void BackgroundNotice::check()
{
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        if (window && window->isVisible())
            return;
    if (!m_center || m_posting || Settings::backgroundNoticeShown() || (m_trayHost && m_trayHost()))
        return;
    post();
}

void BackgroundNotice::post()
{
    m_posting = true;
    // The answers may come after this object is gone, so they test self, while the static
    // content() needs no object. The weak pointer keeps the request from holding the centre alive.
    const QPointer<BackgroundNotice> self(this);
    std::weak_ptr<NotificationCenter> centre = m_center;
    m_center->requestAuthorization([self, centre](bool granted) {
        const std::shared_ptr<NotificationCenter> c = centre.lock();
        if (!granted || !c) {
            if (self)
                self->m_posting = false;
            return;
        }
        c->add(content(), [self](bool shown) {
            // A notification that was not shown leaves the setting alone, so the next close tries
            // again.
            if (shown)
                Settings::setBackgroundNoticeShown(true);
            if (self)
                self->m_posting = false;
        });
    });
}
