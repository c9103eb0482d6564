#pragma once
// The tray item: present from launch for the whole run. Its start-up task completes the
// window hand-off and applies the appearance setting; it runs at launch whether or not the
// desktop has a tray, so windows open under any session. The item only presents state; the
// work lives in the models it is given.

#include <QObject>

#include <functional>

class QMenu;
class QSystemTrayIcon;

class MenuBar : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const QString &id)>;

    explicit MenuBar(QObject *parent = nullptr);
    ~MenuBar() override;

    // The label's start-up task; runs once. `opener` opens a window by id.
    void start(Opener opener);
    bool started() const { return m_started; }

    QSystemTrayIcon *trayIcon() const { return m_tray; }

private:
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    bool m_started = false;
};
