/*
 * Draws a capsule chip for each browser Permissions lists, and one note beneath them. A chip asks
 * Permissions for its status whenever it paints or tests a click; the copy it keeps serves only to
 * notice a change to granted. On automationChanged the chips refresh themselves and the row picks
 * its note again, while browsersChanged discards the chips and builds new ones. A click goes to
 * Permissions, and the chip's look follows from the status read back, not from the click.
 */
#include "permissions/views/browsersrow.h"

#include "permissions/views/permissionrow.h"
#include "services/sound.h"
#include "ui/chipflow.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/themedlabel.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal chipHeight = 24;
constexpr qreal chipPadding = 9;
constexpr qreal chipIcon = 12;
constexpr qreal chipGap = 5;

QFont chipFont()
{
    return Font::system(11.5, QFont::Medium);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

using Kind = PermissionStatus::Kind;

} // namespace

// The stored status is read in the initialiser list, which needs the browser and the Permissions
// reference declared before it. The statusChanged() call at the end then finds no difference, so a
// chip built for an already granted browser sets its tool tip, focus and cursor without playing
// the sound.
BrowserChip::BrowserChip(const Permissions::Browser &browser, Permissions &permissions, QWidget *parent)
    : QAbstractButton(parent)
    , m_browser(browser)
    , m_permissions(permissions)
    , m_shown(status())
    , m_hover(Spring{0.2, 0.85})
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_hover.reset(0.0);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, &BrowserChip::act);
    connect(&m_permissions, &Permissions::automationChanged, this, &BrowserChip::statusChanged);
    statusChanged();
}

bool BrowserChip::clickable() const
{
    const Kind kind = status().kind;
    return kind == Kind::Denied || kind == Kind::NotDetermined;
}

QString BrowserChip::help() const
{
    const PermissionStatus s = status();
    switch (s.kind) {
    case Kind::Granted: return QStringLiteral("Разрешено");
    case Kind::Denied: return QStringLiteral("Запрещено — открыть настройки");
    case Kind::NotDetermined: return QStringLiteral("Поставить расширение — покажем как");
    case Kind::Unavailable: return s.reason;
    }
    return {};
}

// The hover spring changes the fill only for NotDetermined, from 0.05 at rest to 0.05 + 0.05 =
// 0.10 when fully lit. A denied chip also takes clicks, but keeps its fill and answers the pointer
// through its border alone.
QColor BrowserChip::background() const
{
    const qreal hover = m_hover.value().toReal();
    switch (status().kind) {
    case Kind::Granted: return withAlpha(Color::success().current(), 0.16);
    case Kind::Denied: return withAlpha(Color::warning().current(), 0.16);
    case Kind::NotDetermined: return withAlpha(Color::ink().current(), 0.05 + 0.05 * hover);
    case Kind::Unavailable: return withAlpha(Color::ink().current(), 0.05);
    }
    return {};
}

QColor BrowserChip::border() const
{
    // Asking clickable() here drops the highlight at once when the chip stops taking clicks, even
    // while the spring is still running back. Fully lit, the border's opacity is 0.1 + 0.14 =
    // 0.24.
    const qreal hover = clickable() ? m_hover.value().toReal() : 0;
    return withAlpha(Color::ink().current(), 0.1 + 0.14 * hover);
}

QSize BrowserChip::sizeHint() const
{
    const qreal text = QFontMetricsF(chipFont()).horizontalAdvance(m_browser.name);
    // Rounded up so the name is never given less than its measured width: a name 40.3 wide needs 9
    // + 12 + 5 + 40.3 + 9 = 75.3, which becomes 76.
    return {int(std::ceil(chipPadding + chipIcon + chipGap + text + chipPadding)), int(chipHeight)};
}

bool BrowserChip::hitButton(const QPoint &pos) const
{
    // QAbstractButton asks this for mouse presses only; the keyboard is kept out by the focus
    // policy set in statusChanged().
    return clickable() && rect().contains(pos);
}

void BrowserChip::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void BrowserChip::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void BrowserChip::setHovering(bool hovering)
{
    // A chip that takes no clicks never looks hovered.
    hovering = hovering && clickable();
    // A repeated request must not send the spring off again towards the target it already has.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover.retarget(hovering ? 1.0 : 0.0);
}

// Brings everything derived from the status up to date. The old status has to be compared before
// it is overwritten, as the sound belongs to the step into Granted: NotDetermined to Granted after
// a click plays it, Granted to Granted does not, and neither does a grant that arrives without
// this chip having been clicked.
void BrowserChip::statusChanged()
{
    const PermissionStatus now = status();
    const bool grantedNow = now.kind == Kind::Granted && m_shown.kind != Kind::Granted;
    m_shown = now;
    setToolTip(help());
    setAccessibleName(QStringLiteral("%1: %2").arg(m_browser.name, help()));
    setFocusPolicy(clickable() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(clickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The status can change with the pointer still resting on the chip, when no leave event comes
    // to end the hover.
    if (!clickable())
        setHovering(false);
    updateGeometry();
    update();
    if (grantedNow && m_asked)
        Sound(Sound::Granted).play(1.0f);
}

void BrowserChip::act()
{
    // Set before the request, so a status change reported during the call already counts as asked
    // for. It stays set for the life of the chip.
    m_asked = true;
    if (status().kind == Kind::Denied) {
        m_permissions.openPane(PermissionPane::Automation);
        return;
    }
    m_permissions.requestAutomation(m_browser);
}

void BrowserChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel border is centred inside the widget's edge
    // and not cut off by it.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(shape, background());
    painter.setPen(QPen(border(), 1));
    painter.drawPath(shape);

    // These starting values are the look of NotDetermined; the other cases override what differs.
    QString icon = QStringLiteral("lock");
    QColor iconColor = Color::ink().current();
    QColor nameColor = Color::ink().current();
    switch (status().kind) {
    case Kind::Granted:
        icon = QStringLiteral("checkmark-circle-02-solid");
        iconColor = Color::success().current();
        break;
    case Kind::Denied:
        icon = QStringLiteral("alert-02-solid");
        iconColor = Color::warning().current();
        break;
    case Kind::NotDetermined:
        break;
    case Kind::Unavailable:
        icon = QStringLiteral("clock-01");
        iconColor = Color::inkSoft().current();
        nameColor = Color::inkSoft().current();
        break;
    }
    const qreal y = (height() - chipIcon) / 2;
    Icon::paint(painter, QRectF(chipPadding, y, chipIcon, chipIcon), icon, iconColor);
    painter.setFont(chipFont());
    painter.setPen(nameColor);
    const qreal x = chipPadding + chipIcon + chipGap;
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     m_browser.name);
    if (hasFocus()) {
        QColor ring = Color::accent().current();
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

BrowsersRow::BrowsersRow(Permissions &permissions, QWidget *parent)
    : QWidget(parent)
    , m_permissions(permissions)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconTile(QStringLiteral("browser"), PermissionRow::neutralTint(), 36, this), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(new ThemedLabel(title(), Color::ink(), Font::system(14, QFont::DemiBold), this));
    auto *subtitle = new ThemedLabel(QStringLiteral("Автозапись — только на сайтах созвонов"), Color::inkSoft(),
                                     Font::system(12), this);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(6);
    m_chips = new QWidget(this);
    // The chips are hidden until Permissions has loaded; keeping their space stops the note and
    // the rows around from jumping when they appear.
    QSizePolicy policy = m_chips->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_chips->setSizePolicy(policy);
    m_flow = new ChipFlow(m_chips, 6, 6);
    m_flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);
    column->addSpacing(2);
    m_note = new ThemedLabel(QString(), Color::inkSoft(), Font::system(11.5), this);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    row->addLayout(column, 1);

    connect(&m_permissions, &Permissions::browsersChanged, this, &BrowsersRow::rebuild);
    // Only the note needs the row here, since each chip listens to the same signal itself.
    connect(&m_permissions, &Permissions::automationChanged, this, &BrowsersRow::updateNote);
    connect(&m_permissions, &Permissions::isLoadedChanged, this,
            [this] { m_chips->setVisible(m_permissions.isLoaded()); });
    m_chips->setVisible(m_permissions.isLoaded());
    rebuild();
}

QList<BrowserChip *> BrowsersRow::chips() const
{
    QList<BrowserChip *> list;
    for (int i = 0; i < m_flow->count(); ++i) {
        if (auto *chip = qobject_cast<BrowserChip *>(m_flow->itemAt(i)->widget()))
            list.append(chip);
    }
    return list;
}

QString BrowsersRow::note() const
{
    // isHidden() reports the note's own setting, so the answer also holds while the window around
    // it is not shown; isVisible() would be false then.
    return m_note->isHidden() ? QString() : m_note->text();
}

bool BrowsersRow::chipsShown() const
{
    return !m_chips->isHidden();
}

// takeAt() gives up the layout item but leaves the widget alive under its parent, so both are
// deleted here. The loop ends when the layout is empty and returns null. The chips are new objects
// afterwards: pointers got earlier from chips() dangle, and what a chip remembered of a click is
// gone.
void BrowsersRow::rebuild()
{
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Permissions::Browser &browser : m_permissions.browsers())
        m_flow->addWidget(new BrowserChip(browser, m_permissions, m_chips));
    updateNote();
}

void BrowsersRow::updateNote()
{
    bool warn = false;
    bool unavailable = false;
    for (const Permissions::Browser &browser : m_permissions.browsers()) {
        const Kind kind = m_permissions.automation(browser).kind;
        warn = warn || kind == Kind::Denied || kind == Kind::NotDetermined;
        unavailable = unavailable || kind == Kind::Unavailable;
    }
    // A browser that needs action outranks one that is merely unavailable: Granted, Unavailable
    // and Denied together give the warning, Granted and Unavailable the soft note.
    if (warn) {
        m_note->setText(Permissions::hint(PermissionPane::Automation));
        m_note->setColor(Color::warning());
        m_note->setFont(Font::system(11.5, QFont::Medium));
    } else if (unavailable) {
        m_note->setText(QStringLiteral("Серые не запущены — спросим при первом созвоне"));
        m_note->setColor(Color::inkSoft());
        m_note->setFont(Font::system(11.5));
    }
    // With every browser granted, or none listed, the note is hidden and keeps its old text, which
    // is why note() checks for hiding first.
    m_note->setVisible(warn || unavailable);
}
