#include "settings/themepicker.h"

#include "ui/shadow.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>

#include <cmath>

namespace {

constexpr Spring ringSpring{0.2, 0.85};

// A rounded rectangle whose corners ease into the sides (continuous curvature), as the
// designs draw windows and rings, rather than circular arcs that meet the sides abruptly.
QPainterPath continuousRect(const QRectF &r, qreal radius)
{
    const qreal k = std::min(radius * 1.28, std::min(r.width(), r.height()) / 2);
    const qreal d = 0.25 * k;
    const qreal x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    QPainterPath p;
    p.moveTo(x0 + k, y0);
    p.lineTo(x1 - k, y0);
    p.cubicTo(x1 - d, y0, x1, y0 + d, x1, y0 + k);
    p.lineTo(x1, y1 - k);
    p.cubicTo(x1, y1 - d, x1 - d, y1, x1 - k, y1);
    p.lineTo(x0 + k, y1);
    p.cubicTo(x0 + d, y1, x0, y1 - d, x0, y1 - k);
    p.lineTo(x0, y0 + k);
    p.cubicTo(x0, y0 + d, x0 + d, y0, x0 + k, y0);
    p.closeSubpath();
    return p;
}

// A line of `width` drawn inside the outline of `r`.
void strokeInside(QPainter &painter, const QRectF &r, qreal radius, qreal width, const QColor &color)
{
    const qreal half = width / 2;
    painter.strokePath(continuousRect(r.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half)),
                       QPen(color, width));
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

void capsule(QPainter &painter, qreal x, qreal y, qreal w, qreal h, const QColor &color)
{
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), h / 2, h / 2);
    painter.fillPath(p, color);
}

QString titleOf(Appearance appearance)
{
    return AppearanceInfo::title(appearance);
}

// What a screen reader hears of an item: "Тема: " and its title, as one of the radio buttons of
// the choice, checked while it is the choice.
class ThemeItemAccessible : public QAccessibleWidget {
public:
    explicit ThemeItemAccessible(ThemeItem *item) : QAccessibleWidget(item, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<ThemeItem *>(object())->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<ThemeItem *>(object())->isSelected();
        return s;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<ThemeItem *>(object())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ThemeItem") && object && object->isWidgetType())
        return new ThemeItemAccessible(static_cast<ThemeItem *>(object));
    return nullptr;
}

void installAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

namespace MiniWindow {

void paint(QPainter &painter, const QRectF &r, bool dark)
{
    const QColor well = Color::well().resolve(dark);
    const QColor sheet = Color::sheet().resolve(dark);
    const QColor paper = Color::paper().resolve(dark);
    const QColor ink = Color::ink().resolve(dark);
    const QColor rule = Color::rule().resolve(dark);
    const QColor accent = Color::accent().resolve(dark);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outer = continuousRect(r, 8);
    painter.setClipPath(outer, Qt::IntersectClip);
    painter.fillRect(r, well);

    // The window reaches the right and bottom edges; the outer clip cuts its lower-right corner.
    const QRectF window(r.left() + 12, r.top() + 10, r.width() - 12, r.height() - 10);
    const QPainterPath frame = continuousRect(window, 5);
    Shadow::paint(painter, frame, QColor(0, 0, 0, 38), 2, QPointF(0, 1));

    painter.save();
    painter.setClipPath(frame, Qt::IntersectClip);
    const QRectF sidebar(window.left(), window.top(), 34, window.height());
    painter.fillRect(sidebar, sheet);
    painter.fillRect(QRectF(sidebar.right(), window.top(), window.right() - sidebar.right(), window.height()), paper);

    // The sidebar: three window buttons, then a chosen row and two plain ones.
    const qreal left = sidebar.left() + 6;
    qreal y = window.top() + 6;
    const QColor buttons[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
    for (int i = 0; i < 3; ++i) {
        QPainterPath dot;
        dot.addEllipse(QRectF(left + i * (4.5 + 2.5), y, 4.5, 4.5));
        painter.fillPath(dot, buttons[i]);
    }
    y += 4.5 + 3 + 4;
    capsule(painter, left, y, 20, 4, accent);
    y += 4 + 4;
    capsule(painter, left, y, 16, 4, withAlpha(ink, 0.25));
    y += 4 + 4;
    capsule(painter, left, y, 19, 4, withAlpha(ink, 0.25));

    // The content: a heading and three lines of text.
    const qreal x = sidebar.right() + 7;
    y = window.top() + 15;
    capsule(painter, x, y, 30, 5, withAlpha(ink, 0.85));
    y += 5 + 4;
    for (const qreal w : {46.0, 40.0, 44.0}) {
        capsule(painter, x, y, w, 3, withAlpha(ink, 0.30));
        y += 3 + 4;
    }
    painter.restore();
    strokeInside(painter, window, 5, 0.5, rule);

    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    strokeInside(painter, r, 8, 0.5, withAlpha(ink, 0.10));
    painter.restore();
}

} // namespace MiniWindow

namespace ThemeThumbnail {

QPainterPath diagonal(const QRectF &rect)
{
    QPainterPath p;
    p.moveTo(0.62 * rect.right(), rect.top());
    p.lineTo(rect.right(), rect.top());
    p.lineTo(rect.right(), rect.bottom());
    p.lineTo(0.38 * rect.right(), rect.bottom());
    p.closeSubpath();
    return p;
}

void paint(QPainter &painter, const QRectF &rect, Appearance appearance)
{
    switch (appearance) {
    case Appearance::Light:
        MiniWindow::paint(painter, rect, false);
        return;
    case Appearance::Dark:
        MiniWindow::paint(painter, rect, true);
        return;
    case Appearance::System:
        break;
    }
    MiniWindow::paint(painter, rect, false);
    painter.save();
    // The mask is laid out in the thumbnail's own frame, which starts at x = 0.
    painter.translate(rect.topLeft());
    painter.setClipPath(diagonal(QRectF(QPointF(0, 0), rect.size())), Qt::IntersectClip);
    painter.translate(-rect.topLeft());
    MiniWindow::paint(painter, rect, true);
    painter.restore();
}

QString toolTip(Appearance appearance)
{
    if (appearance == Appearance::System)
        return QCoreApplication::translate("ThemePicker", "Светлая днём, тёмная вечером — как настроено в системе");
    return titleOf(appearance);
}

} // namespace ThemeThumbnail

// ---- ThemeItem --------------------------------------------------------------------------------

ThemeItem::ThemeItem(Appearance appearance, QWidget *parent)
    : QAbstractButton(parent)
    , m_appearance(appearance)
    , m_motion(ringSpring)
{
    installAccessible();
    setText(titleOf(appearance));
    setAccessibleName(tr("Тема: %1").arg(titleOf(appearance)));
    setToolTip(ThemeThumbnail::toolTip(appearance));
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab; a click chooses without leaving a focus mark behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_motion.reset(0.0);
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_ring = value.toReal();
        update();
    });
}

void ThemeItem::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    const qreal target = selected ? 1.0 : 0.0;
    if (m_shown) {
        m_motion.retarget(target);
    } else {
        m_motion.reset(target);
        m_ring = target;
    }
    update();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QFont ThemeItem::titleFont() const
{
    return Font::system(12, m_selected ? QFont::DemiBold : QFont::Normal);
}

QRectF ThemeItem::thumbnailRect() const
{
    const QSizeF ring(ThemeThumbnail::size.width() + 2 * ringMargin, ThemeThumbnail::size.height() + 2 * ringMargin);
    const qreal left = (width() - ring.width()) / 2;
    return QRectF(QPointF(left + ringMargin, ringMargin), ThemeThumbnail::size);
}

QSize ThemeItem::sizeHint() const
{
    const QFontMetricsF bold(Font::system(12, QFont::DemiBold));
    const qreal ringWidth = ThemeThumbnail::size.width() + 2 * ringMargin;
    const qreal ringHeight = ThemeThumbnail::size.height() + 2 * ringMargin;
    const qreal w = std::max(ringWidth, bold.horizontalAdvance(text()));
    return QSize(int(std::ceil(w)), int(std::ceil(ringHeight + titleGap + bold.height())));
}

void ThemeItem::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    m_shown = true;
}

void ThemeItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF thumbnail = thumbnailRect();
    ThemeThumbnail::paint(painter, thumbnail, m_appearance);

    const QRectF ring = thumbnail.adjusted(-ringMargin, -ringMargin, ringMargin, ringMargin);
    const qreal strength = std::clamp(m_ring, 0.0, 1.0);
    if (strength > 0)
        strokeInside(painter, ring, ringRadius, ringWidth, withAlpha(Color::accent().current(), strength));
    if (hasFocus()) {
        // The keyboard's place, apart from the choice's ring.
        painter.setPen(QPen(withAlpha(Color::accent().current(), 0.5), 1, Qt::DashLine));
        painter.drawPath(continuousRect(ring.adjusted(-1.5, -1.5, 1.5, 1.5), ringRadius + 1.5));
    }

    painter.setFont(titleFont());
    const QColor primary = Color::ink().current();
    const QColor secondary = Color::inkSoft().current();
    const auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * strength)); };
    painter.setPen(QColor(mix(secondary.red(), primary.red()), mix(secondary.green(), primary.green()),
                          mix(secondary.blue(), primary.blue())));
    const QRectF title(0, ring.bottom() + titleGap, width(), height() - ring.bottom() - titleGap);
    painter.drawText(title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
}

// ---- ThemePicker ------------------------------------------------------------------------------

ThemePicker::ThemePicker(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalMargin, 0, verticalMargin);
    row->setSpacing(itemSpacing);
    row->addStretch(1);
    for (Appearance appearance : AppearanceInfo::allCases()) {
        auto *item = new ThemeItem(appearance, this);
        row->addWidget(item, 0, Qt::AlignVCenter);
        m_items << item;
        connect(item, &QAbstractButton::clicked, this, [this, appearance] { Q_EMIT picked(appearance); });
    }
    row->addStretch(1);
    setSelection(Appearance::System);
}

void ThemePicker::setSelection(Appearance appearance)
{
    m_selection = appearance;
    for (ThemeItem *item : std::as_const(m_items))
        item->setSelected(item->appearance() == appearance);
}

ThemeItem *ThemePicker::item(Appearance appearance) const
{
    for (ThemeItem *item : m_items)
        if (item->appearance() == appearance)
            return item;
    return nullptr;
}
