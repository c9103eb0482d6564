/*
 * Lays out the permission rows in one of two styles and keeps them in step with the Permissions
 * model. Control runs in a circle: a row's button calls a request on the model, the model's change
 * signals come back here, and the slots read the new status and hand it to the rows. While the
 * list is shown, a refresh loop keeps the model reading; m_shown, m_showing and m_refreshing
 * together decide whether the loop starts, goes on or ends. The rows must be built before statuses
 * are handed out, since the pointers to them are used unchecked.
 */
#include "permissions/views/permissionslist.h"

#include "onboarding/onboardingpanel.h"
#include "permissions/views/browsersrow.h"
#include "permissions/views/launchatloginrow.h"
#include "services/futures.h"
#include "ui/themedlabel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The hairline between the rows of a panel, starting where the rows' texts start.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(inset, 0, width() - inset, 1), Color::rule().current());
    }

private:
    // The onboarding row's 36 tile plus its 14 spacing, as sizesOf in permissionrow.cpp gives
    // them; a change there needs the same change here.
    static constexpr qreal inset = 50;
};

QWidget *groupTitle(const QString &text, QWidget *parent)
{
    auto *title = new ThemedLabel(text, Color::inkSoft(), Font::system(12, QFont::DemiBold), parent);
    title->setContentsMargins(4, 0, 0, 0);
    return title;
}

// A panel row with its room above and below.
void addPanelRow(QVBoxLayout *layout, QWidget *row)
{
    // Onboarding rows have a vertical margin of 0 of their own, so this spacing is what keeps them
    // off the dividers.
    layout->addSpacing(12);
    layout->addWidget(row);
    layout->addSpacing(12);
}

} // namespace

PermissionsList::PermissionsList(PermissionStyle style, Permissions &permissions, std::shared_ptr<Clock> clock,
                                 QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_permissions(permissions)
    , m_clock(clock ? std::move(clock) : Clock::steady())
{
    if (style == PermissionStyle::Native)
        buildNative();
    else
        buildOnboarding();
    // For the three fixed rows this is the first status from the model, which PermissionRow takes
    // without animation or sound. Native browser rows already got theirs in rebuildBrowsers, and
    // an equal status changes nothing.
    updateStatuses();

    connect(&m_permissions, &Permissions::microphoneChanged, this,
            [this] { m_microphone->setStatus(m_permissions.microphone()); });
    connect(&m_permissions, &Permissions::systemAudioChanged, this,
            [this] { m_systemAudio->setStatus(m_permissions.systemAudio()); });
    connect(&m_permissions, &Permissions::notificationsChanged, this,
            [this] { m_notifications->setStatus(m_permissions.notifications()); });
    // The slot is not told which browser changed, so all rows are read again; setStatus returns
    // early for those whose status is the same.
    connect(&m_permissions, &Permissions::automationChanged, this, &PermissionsList::updateStatuses);
    connect(&m_permissions, &Permissions::browsersChanged, this, &PermissionsList::rebuildBrowsers);
    // Back from the desktop's settings: read at once what may have changed there.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // This refresh stands outside the loop: it neither sets m_refreshing nor moves the pending
        // wake.
        if (state == Qt::ApplicationActive && m_shown)
            m_permissions.refresh();
    });
}

PermissionsList::~PermissionsList() = default;

PermissionRow *PermissionsList::makeRow(const PermissionRowSpec &spec, std::function<void()> request)
{
    // The list is only the first parent. Adding the row to a layout inside a panel hands it to the
    // widget of that layout.
    return new PermissionRow(spec, m_style, m_permissions, std::move(request), this);
}

void PermissionsList::buildNative()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_microphone = makeRow({QStringLiteral("mic-01"), Color::brandBlue(), QStringLiteral("Микрофон"),
                            QStringLiteral("Твой голос на созвоне"), true, PermissionPane::Microphone},
                           [this] { m_permissions.requestMicrophone(); });
    m_systemAudio = makeRow({QStringLiteral("headphones"), Color::accent(), QStringLiteral("Запись системного звука"),
                             QStringLiteral("Голоса собеседников"), true, PermissionPane::SystemAudio},
                            [this] { m_permissions.requestSystemAudio(); });
    m_notifications = makeRow({QStringLiteral("notification-03"), Color::brandOrange(), QStringLiteral("Уведомления"),
                               QStringLiteral("Сказать, что резюме готово"), false, PermissionPane::Notifications},
                              [this] { m_permissions.requestNotifications(); });
    column->addWidget(m_microphone);
    column->addWidget(m_systemAudio);
    column->addWidget(m_notifications);
    // A layout of its own lets rebuildBrowsers append rows that still land after the fixed ones
    // and before the stretch, with no index to keep.
    m_browserColumn = new QVBoxLayout;
    m_browserColumn->setContentsMargins(0, 0, 0, 0);
    m_browserColumn->setSpacing(10);
    column->addLayout(m_browserColumn);
    column->addStretch();
    rebuildBrowsers();
}

void PermissionsList::buildOnboarding()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(groupTitle(QStringLiteral("Обязательно"), this));

    auto *required = new OnboardingPanel(16, this);
    m_microphone = makeRow({QStringLiteral("mic-01"), Color::brandBlue(), QStringLiteral("Микрофон"),
                            QStringLiteral("Твой голос на созвоне"), true, PermissionPane::Microphone},
                           [this] { m_permissions.requestMicrophone(); });
    m_systemAudio = makeRow({QStringLiteral("headphones"), Color::accent(), QStringLiteral("Запись системного звука"),
                             QStringLiteral("Голоса собеседников"), true, PermissionPane::SystemAudio},
                            [this] { m_permissions.requestSystemAudio(); });
    addPanelRow(required->content(), m_microphone);
    required->content()->addWidget(new Divider(required));
    addPanelRow(required->content(), m_systemAudio);
    column->addWidget(required);

    column->addSpacing(12);
    column->addWidget(groupTitle(QStringLiteral("По желанию"), this));
    auto *optional = new OnboardingPanel(16, this);
    m_notifications = makeRow({QStringLiteral("notification-03"), Color::brandOrange(), QStringLiteral("Уведомления"),
                               QStringLiteral("Сказать, что резюме готово"), false, PermissionPane::Notifications},
                              [this] { m_permissions.requestNotifications(); });
    addPanelRow(optional->content(), m_notifications);

    // Shown only while a browser is installed.
    m_browsersBlock = new QWidget(optional);
    auto *block = new QVBoxLayout(m_browsersBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(0);
    // The divider is inside the block so that it hides together with the browsers row; otherwise
    // two lines would stand between the notifications and the login item.
    block->addWidget(new Divider(m_browsersBlock));
    m_browsers = new BrowsersRow(m_permissions, m_browsersBlock);
    addPanelRow(block, m_browsers);
    optional->content()->addWidget(m_browsersBlock);

    optional->content()->addWidget(new Divider(optional));
    m_launchAtLogin = new LaunchAtLoginRow(m_permissions, optional);
    addPanelRow(optional->content(), m_launchAtLogin);
    column->addWidget(optional);
    column->addStretch();
    rebuildBrowsers();
}

QList<PermissionRow *> PermissionsList::rows() const
{
    // In the onboarding style m_browserRows stays empty, so the result is the three fixed rows;
    // the native style with two browsers gives five.
    return QList<PermissionRow *>{m_microphone, m_systemAudio, m_notifications} + m_browserRows;
}

BrowsersRow *PermissionsList::browsersRow() const
{
    // isHidden() tells only whether the block itself was hidden, so the row is returned even while
    // the list is not yet on screen, where isVisible() would be false.
    return m_browsersBlock && !m_browsersBlock->isHidden() ? m_browsers : nullptr;
}

void PermissionsList::rebuildBrowsers()
{
    if (m_style == PermissionStyle::Onboarding) {
        m_browsersBlock->setVisible(!m_permissions.browsers().isEmpty());
        return;
    }
    // A deleted widget leaves its layout by itself, so m_browserColumn needs no clearing, but the
    // pointers must go from m_browserRows at once because rows() hands them out. The new rows
    // start with asked() false, even for a browser whose old row had been pressed.
    qDeleteAll(m_browserRows);
    m_browserRows.clear();
    for (const Permissions::Browser &browser : m_permissions.browsers()) {
        PermissionRowSpec spec{QStringLiteral("browser"),
                               PermissionRow::neutralTint(),
                               QStringLiteral("Сайт созвона в «%1»").arg(browser.name),
                               QStringLiteral("Чтобы автозапись в браузере шла только на созвоне, а не на любом сайте"),
                               false,
                               PermissionPane::Automation,
                               QStringLiteral("Поставить расширение — покажем как")};
        // The browser is captured by value because the button may be pressed long after the loop
        // variable is gone.
        PermissionRow *row = makeRow(spec, [this, browser] { m_permissions.requestAutomation(browser); });
        row->setStatus(m_permissions.automation(browser));
        // Rows are kept in the order of browsers(); updateStatuses pairs the two by index.
        m_browserRows.append(row);
        m_browserColumn->addWidget(row);
    }
}

void PermissionsList::updateStatuses()
{
    m_microphone->setStatus(m_permissions.microphone());
    m_systemAudio->setStatus(m_permissions.systemAudio());
    m_notifications->setStatus(m_permissions.notifications());
    const QList<Permissions::Browser> browsers = m_permissions.browsers();
    // Both bounds are checked because the model's list may already differ in length from the rows:
    // with three rows and two browsers, only the first two rows are set.
    for (qsizetype i = 0; i < m_browserRows.size() && i < browsers.size(); ++i)
        m_browserRows[i]->setStatus(m_permissions.automation(browsers[i]));
}

void PermissionsList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A second show event without a hide between them must not start another refresh ahead of the
    // pause.
    if (m_shown)
        return;
    m_shown = true;
    ++m_showing;
    // A refresh still under way from an earlier showing goes on into the loop.
    if (!m_refreshing)
        loopRefresh();
}

void PermissionsList::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_shown = false;
    ++m_showing;
}

void PermissionsList::loopRefresh()
{
    // Set before the refresh is asked for, so that the callback's reset to false comes last even
    // if it were to run at once.
    m_refreshing = true;
    whenFinished(this, m_permissions.refresh(), [this] {
        m_refreshing = false;
        // The loop ends here when the list was hidden during the refresh; the next showEvent finds
        // m_refreshing false and starts it again.
        if (!m_shown)
            return;
        // Read when the refresh ends, not when it starts. If the list was hidden and shown again
        // meanwhile, showEvent left the loop to this refresh, and a number from the start would
        // make the wake stale and stop the loop.
        const quint64 showing = m_showing;
        m_clock->wakeAt(m_clock->now() + refreshPause, this, [this, showing] {
            // Say the wake was set in showing 1, then a hide made it 2 and a show made it 3 and
            // began its own loop: 1 is not 3, so this wake does nothing and two loops never run
            // side by side.
            if (m_shown && showing == m_showing && !m_refreshing)
                loopRefresh();
        });
    });
}
