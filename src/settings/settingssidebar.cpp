#include "settings/settingssidebar.h"

#include "settings/settingsaccessible.h"
#include "settings/settingstabs.h"
#include "ui/accessibility.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int rowInset = 7;
constexpr int rowSpacing = 10;
constexpr qreal tileSide = 22;
constexpr qreal markSide = 14;
constexpr qreal rowRadius = 8;

} // namespace

// ---- AttentionMark ----------------------------------------------------------------------------

AttentionMark::AttentionMark(QWidget *parent)
    : QWidget(parent)
{
    setToolTip(tr("Здесь что-то не настроено"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void AttentionMark::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize AttentionMark::sizeHint() const
{
    return {int(markSide), int(markSide)};
}

void AttentionMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_selected ? QColor(Qt::white) : Color::warning().current();
    Icon::paint(painter, QRectF(0, 0, markSide, markSide), QStringLiteral("alert-02-solid"), color);
}

// ---- SidebarRow -------------------------------------------------------------------------------

SidebarRow::SidebarRow(SettingsTab tab, QWidget *parent)
    : QAbstractButton(parent)
    , m_tab(tab)
{
    SettingsAccessible::install();
    setText(SettingsTabs::title(tab));
    setAccessibleName(text());
    setFont(Font::system(13));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_mark = new AttentionMark(this);
    m_mark->resize(m_mark->sizeHint());
    m_mark->hide();
    // What the mark says is read with the tab itself.
    Accessibility::hide(m_mark);
}

bool SidebarRow::setSelected(bool selected, bool told)
{
    if (m_selected == selected)
        return false;
    m_selected = selected;
    m_mark->setSelected(selected);
    update();
    if (told)
        tellSelected();
    return true;
}

void SidebarRow::tellSelected()
{
    // Told as a list tells a choice, which the desktop's bridge passes on as the tab's selected
    // state changing.
    QAccessibleEvent event(this, m_selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
}

void SidebarRow::setAttention(bool attention)
{
    if (m_attention == attention)
        return;
    m_attention = attention;
    m_mark->setVisible(attention);
    // The description says it, and its change is what a screen reader is told: a tab has no
    // value of its own to tell.
    setAccessibleDescription(attention ? m_mark->toolTip() : QString());
}

QString SidebarRow::accessibleValue() const
{
    return m_attention ? tr("Нужно внимание") : QString();
}

QSize SidebarRow::sizeHint() const
{
    const int text = fontMetrics().horizontalAdvance(this->text());
    return {rowInset + int(tileSide) + rowSpacing + text + rowSpacing + int(markSide) + rowInset, rowHeight};
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), rowRadius, rowRadius);
    if (m_selected) {
        painter.fillPath(shape, Color::accent().current());
    } else if (m_hovered) {
        QColor hover = Color::ink().current();
        hover.setAlphaF(0.06);
        painter.fillPath(shape, hover);
    }

    const QRectF tile(rowInset, (rowHeight - tileSide) / 2, tileSide, tileSide);
    IconTile::paint(painter, tile, SettingsTabs::iconName(m_tab), SettingsTabs::tint(m_tab).resolve());

    const qreal textLeft = tile.right() + rowSpacing;
    const qreal textRight = width() - rowInset - (m_attention ? markSide + 4 : 0);
    painter.setPen(m_selected ? QColor(Qt::white) : Color::ink().current());
    painter.setFont(font());
    const QRectF textRect(textLeft, 0, qMax<qreal>(0, textRight - textLeft), rowHeight);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

void SidebarRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void SidebarRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void SidebarRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeMark();
}

void SidebarRow::placeMark()
{
    m_mark->move(width() - rowInset - int(markSide), (rowHeight - int(markSide)) / 2);
}

// ---- SettingsSidebar --------------------------------------------------------------------------

SettingsSidebar::SettingsSidebar(SettingsTab selection, std::function<bool(SettingsTab)> attention, QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_attention(std::move(attention))
{
    SettingsAccessible::install();
    setFixedWidth(fixedWidth);
    // The sidebar takes the keys as a whole; it draws no focus ring.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAccessibleName(tr("Разделы настроек"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 18, 12, 12);
    column->setSpacing(18);
    for (const QList<SettingsTab> &group : SettingsTabs::groups()) {
        auto *rows = new QVBoxLayout;
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (SettingsTab tab : group) {
            auto *row = new SidebarRow(tab, this);
            connect(row, &QAbstractButton::clicked, this, [this, tab] {
                setSelection(tab);
                Q_EMIT selected(tab);
            });
            rows->addWidget(row);
            m_rows << row;
        }
        column->addLayout(rows);
    }
    column->addStretch(1);
    setSelection(selection);
    refreshMarks();
}

void SettingsSidebar::setSelection(SettingsTab tab)
{
    const bool changed = tab != m_selection;
    m_selection = tab;
    // The tab the keys came to is told first, chosen already: a screen reader works through
    // what it is told in order, and speaks the tab only once it has read all that came before.
    // That the tabs' choice changed follows it.
    QList<SidebarRow *> changedRows;
    for (SidebarRow *row : m_rows)
        if (row->setSelected(row->tab() == tab, false))
            changedRows << row;
    if (changed && hasFocus())
        SettingsAccessible::tellFocus(row(tab));
    for (SidebarRow *row : std::as_const(changedRows))
        row->tellSelected();
}

void SettingsSidebar::refreshMarks()
{
    for (SidebarRow *row : m_rows)
        row->setAttention(m_attention && m_attention(row->tab()));
}

SidebarRow *SettingsSidebar::row(SettingsTab tab) const
{
    for (SidebarRow *row : m_rows)
        if (row->tab() == tab)
            return row;
    return nullptr;
}

SettingsTab SettingsSidebar::moved(SettingsTab from, int step)
{
    const QList<SettingsTab> &order = SettingsTabs::order();
    const qsizetype at = order.indexOf(from);
    return order.at(qBound<qsizetype>(0, at + step, order.size() - 1));
}

void SettingsSidebar::move(int step)
{
    const SettingsTab tab = moved(m_selection, step);
    setSelection(tab);
    Q_EMIT selected(tab);
}

void SettingsSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::sheet().current());
}

void SettingsSidebar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // A screen reader goes on from the sidebar to the chosen tab, as in a list: once Qt has told
    // it that the sidebar took the keyboard, which it does after this.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus())
                SettingsAccessible::tellFocus(row(m_selection));
        },
        Qt::QueuedConnection);
}

void SettingsSidebar::keyPressEvent(QKeyEvent *event)
{
    // Home and End step past either end, where the steps are held.
    const int past = int(SettingsTabs::order().size());
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Home:
        step = -past;
        break;
    case Qt::Key_End:
        step = past;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Held at the ends, and the key is spent even then: it never scrolls or moves anything else.
    move(step);
    event->accept();
}
