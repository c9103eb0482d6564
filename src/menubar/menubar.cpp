#include "menubar/menubar.h"

#include "services/settings.h"
#include "services/windowhandoff.h"
#include "ui/assets.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

MenuBar::MenuBar(QObject *parent)
    : QObject(parent)
{
    m_tray = new QSystemTrayIcon(Assets::trayIcon(), this);
    m_tray->setToolTip(QStringLiteral("Talvoren"));

    m_menu = new QMenu;
    QAction *open = m_menu->addAction(tr("Открыть Talvoren"));
    connect(open, &QAction::triggered, this, [] { WindowHandOff::setPending(QStringLiteral("main")); });
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(tr("Выйти из Talvoren"));
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    m_tray->setContextMenu(m_menu);

    connect(m_tray, &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            WindowHandOff::setPending(QStringLiteral("main"));
    });
}

MenuBar::~MenuBar()
{
    delete m_menu;
}

void MenuBar::start(Opener opener)
{
    if (m_started)
        return;
    m_started = true;
    m_tray->show();
    WindowHandOff::setOpener(std::move(opener));
    Theme::apply(Settings::appearance());
}
