#include "menubar/menubar.h"

#include "library/library.h"
#include "library/meeting.h"
#include "library/notifier.h"
#include "menubar/menubarlabel.h"
#include "menubar/menupanel.h"
#include "menubar/traysources.h"
#include "services/defaults.h"
#include "services/settings.h"
#include "services/windowhandoff.h"
#include "ui/theme.h"

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Tells the tray when its panel has closed.
class CloseWatch : public QObject {
public:
    CloseWatch(QElapsedTimer &closed, QObject *parent) : QObject(parent), m_closed(closed) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_closed.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &m_closed;
};

constexpr qint64 closingClick = 300; // ms

} // namespace

MenuBar::MenuBar(Models models, QObject *parent)
    : QObject(parent), m_models(models)
{
    m_tray = new QSystemTrayIcon(this);
    m_label = new MenuBarLabel(*m_tray, models.recorder, models.library, this);

    m_menu = new QMenu;
    QAction *open = m_menu->addAction(tr("Открыть Talvoren"));
    connect(open, &QAction::triggered, this, [] { WindowHandOff::setPending(QStringLiteral("main")); });
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(tr("Выйти из Talvoren"));
    connect(quit, &QAction::triggered, this, &MenuBar::quitRequested);
    m_tray->setContextMenu(m_menu);

    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
}

MenuBar::~MenuBar()
{
    delete m_panel;
    delete m_menu;
}

void MenuBar::start(Opener opener, HotKey hotKey)
{
    if (m_started)
        return;
    m_started = true;
    Theme::apply(Settings::appearance());
    // The whole application follows a new choice at once, whichever window made it.
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [](const QString &key) {
        if (key == QLatin1String("appearance"))
            Theme::apply(Settings::appearance());
    });
    m_tray->show();
    WindowHandOff::setOpener(std::move(opener));
    if (hotKey.setAction)
        hotKey.setAction([bar = QPointer<MenuBar>(this)] {
            if (bar)
                bar->hotKeyPressed();
        });
    if (hotKey.registerStored)
        hotKey.registerStored();
    if (m_models.notifier && m_models.library)
        connectOpenMeeting(*m_models.notifier, *m_models.library);
}

void MenuBar::hotKeyPressed()
{
    // Only the start time decides: a press while a start is under way asks for a start again,
    // which the recorder refuses.
    QTimer::singleShot(0, this, [recorder = QPointer<TrayRecorder>(m_models.recorder)] {
        if (!recorder)
            return;
        if (recorder->startedAt())
            recorder->finish();
        else
            recorder->start();
    });
}

void MenuBar::openMeeting(Library &library, const QString &folder)
{
    // A location may come with a trailing slash or dot segments; the library's folders never do.
    const Meeting *meeting = library.meeting(QDir::cleanPath(folder));
    library.setSelection(meeting ? std::optional<QString>(meeting->folder()) : std::nullopt);
    // A meeting found is where the keyboard goes; without one, the window as it was.
    WindowHandOff::setPending(meeting ? QStringLiteral("meeting") : QStringLiteral("main"));
}

void MenuBar::connectOpenMeeting(Notifier &notifier, Library &library)
{
    QObject::connect(&notifier, &Notifier::openMeetingRequested, &library,
                     [store = &library](const QString &folder) { openMeeting(*store, folder); });
}

void MenuBar::togglePanel()
{
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (m_panelClosed.isValid() && m_panelClosed.elapsed() < closingClick)
        return;
    showPanel();
}

void MenuBar::showPanel()
{
    if (!m_panel) {
        m_panel = new MenuPanel(m_models.recorder, m_models.library, m_models.permissions);
        m_panel->installEventFilter(new CloseWatch(m_panelClosed, m_panel));
        connect(m_panel, &MenuPanel::quitRequested, this, &MenuBar::quitRequested);
    }
    m_panel->adjustSize();
    // XEmbed hosts tell where the icon is; StatusNotifierItem hosts do not, so the pointer that
    // just clicked it stands in. A Wayland compositor places the window itself.
    QRect anchor = m_tray->geometry();
    if (anchor.isEmpty())
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    const QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        m_panel->move(MenuPanel::placement(anchor, m_panel->size(), screen->availableGeometry()));
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}
