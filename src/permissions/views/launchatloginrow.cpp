/*
 * Shows the start-with-session status as a switch, or as a settings button when it is denied. Each
 * launchAtLoginChanged runs refresh(), which rewrites the detail line and then either updates the
 * switch in place or hands a new control to the fading slot. User actions go to Permissions, and
 * the row changes again only through its signal.
 */
#include "permissions/views/launchatloginrow.h"

#include "permissions/views/fadingslot.h"
#include "ui/buttonstyles.h"
#include "ui/icontile.h"
#include "ui/themedlabel.h"
#include "ui/toggleswitch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

LaunchAtLoginRow::LaunchAtLoginRow(Permissions &permissions, QWidget *parent)
    : QWidget(parent)
    , m_permissions(permissions)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconTile(QStringLiteral("power"), Color::success(), 36, this), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(new ThemedLabel(title(), Color::ink(), Font::system(14, QFont::DemiBold), this));
    m_detail = new ThemedLabel(QString(), Color::inkSoft(), Font::system(12), this);
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
    row->addSpacing(12);
    m_control = new FadingSlot(this);
    row->addWidget(m_control, 0, Qt::AlignVCenter);

    // The cross-fade is asked for only while the row can be seen; the first fill below is
    // immediate.
    connect(&m_permissions, &Permissions::launchAtLoginChanged, this, [this] { refresh(isVisible()); });
    connect(&m_permissions, &Permissions::isLoadedChanged, this,
            [this] { m_control->setVisible(m_permissions.isLoaded()); });
    m_control->setVisible(m_permissions.isLoaded());
    refresh(false);
}

ToggleSwitch *LaunchAtLoginRow::toggle() const
{
    // The slot holds either kind of control, so the cast gives null while the settings button is
    // there.
    return qobject_cast<ToggleSwitch *>(m_control->control());
}

QWidget *LaunchAtLoginRow::control() const
{
    return m_control->control();
}

bool LaunchAtLoginRow::controlShown() const
{
    return !m_control->isHidden();
}

QString LaunchAtLoginRow::detail() const
{
    return m_detail->text();
}

void LaunchAtLoginRow::refresh(bool animate)
{
    const PermissionStatus status = m_permissions.launchAtLogin();
    const bool denied = status.kind == PermissionStatus::Kind::Denied;
    if (denied) {
        m_detail->setText(Permissions::hint(PermissionPane::LoginItems));
        m_detail->setColor(Color::warning());
    } else {
        m_detail->setText(QStringLiteral("Ждать созвоны с самого включения компьютера"));
        m_detail->setColor(Color::inkSoft());
    }
    // Going between on and off keeps the same switch, so it can move and is not replaced under the
    // user's hand. Only entering or leaving Denied swaps the control. m_built lets the first call
    // through: m_deniedShown starts false, so a status that is not denied would otherwise look
    // already shown and leave the slot empty.
    if (m_built && denied == m_deniedShown) {
        if (ToggleSwitch *toggle = this->toggle())
            toggle->setOn(status.kind == PermissionStatus::Kind::Granted);
        return;
    }
    m_built = true;
    m_deniedShown = denied;
    if (denied) {
        // Created without a parent because setControl() takes the control over and retires the
        // previous one.
        auto *button = new CapsuleButton(QStringLiteral("Открыть настройки"), SecondaryButtonStyle{false});
        button->setToolTip(QStringLiteral("Автозапуск Talvoren выключен в настройках сеанса"));
        button->setAccessibleName(QStringLiteral("Открыть настройки: %1").arg(title()));
        connect(button, &QAbstractButton::clicked, this,
                [this] { m_permissions.openPane(PermissionPane::LoginItems); });
        m_control->setControl(button, animate);
        return;
    }
    auto *toggle = new ToggleSwitch(title());
    toggle->setToolTip(QStringLiteral("Talvoren откроется сам при входе в систему"));
    // Set before the signal is connected, so filling in the current status cannot come back as a
    // request to change it.
    toggle->setOn(status.kind == PermissionStatus::Kind::Granted);
    // The switch moves when the entry has been written and read back.
    connect(toggle, &ToggleSwitch::toggleRequested, this, [this](bool on) { m_permissions.setLaunchAtLogin(on); });
    m_control->setControl(toggle, animate);
}
