/*
 * Draws a row of equally wide choices and reports the user's pick without applying it. Mouse,
 * keyboard and accessibility actions end in activated(); the choice shown changes only when
 * setCurrent() is called, which moves m_current at once and lets the spring carry m_pill after it.
 * Painting, hit testing and the accessible rectangles rest on the same division of the width. For
 * assistive technology a factory builds a PickerFace for the picker, and that creates its
 * PickerOption children on demand and finds them by index.
 */
#include "ui/segmentedpicker.h"

#include "ui/shadow.h"
#include "ui/theme.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>

#include <cmath>

namespace {

// The height of the track, painted from the top of the widget; the pill inside it is 28 - 2 * 2 =
// 24 high.
constexpr qreal trackHeight = 28;
constexpr qreal inset = 2;
constexpr qreal textPadding = 12;

// The weight depends on the choice, so sizeHint() measures with the chosen one, leaving room for
// it in whichever segment is picked.
QFont segmentFont(bool chosen)
{
    return Font::system(12.5, chosen ? QFont::DemiBold : QFont::Medium);
}

// One choice of a picker as a radio button: checked while it is the current one, focused while
// the picker has the keyboard and it is the current one.
class PickerOption : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PickerOption(SegmentedPicker *picker, int index) : m_picker(picker), m_index(index) {}

    // The picker is held by a QPointer, so an option that a client still holds turns invalid once
    // the picker is destroyed; the other methods test this before they touch the picker.
    bool isValid() const override { return m_picker && m_index < m_picker->segments().size(); }
    // An option has no QObject behind it, which is why PickerFace registers it and keeps it by id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_picker ? m_picker->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_picker.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return isValid() && t == QAccessible::Name ? m_picker->segments().at(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Rounded outwards to whole pixels: in a picker 200 wide with three segments, segment 1
        // spans 67.33 to 132.67 and is reported as starting at 67 with a width of 66.
        const QRect local = m_picker->segmentRect(m_index).toAlignedRect();
        return QRect(m_picker->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool current = m_picker->current() == m_index;
        s.invisible = !m_picker->isVisible();
        s.disabled = !m_picker->isEnabled();
        s.focusable = true;
        s.focused = current && m_picker->hasFocus();
        s.checkable = true;
        s.checked = current;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The explicit cast matters: the action interface is the second base and lies at another
        // address than the object, and the caller gets an untyped pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Toggle is accepted as well, though actionNames() offers only press. A disabled picker
        // ignores both, as it would a click.
        if ((name != pressAction() && name != toggleAction()) || !isValid() || !m_picker->isEnabled())
            return;
        // Chosen as a click chooses, once the call has been answered: the owner may rebuild the
        // page around the picker.
        QMetaObject::invokeMethod(
            m_picker, [picker = m_picker, index = m_index] { Q_EMIT picker->activated(index); }, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<SegmentedPicker> m_picker;
    int m_index;
};

// The picker as a group named by its label, holding its choices.
class PickerFace : public QAccessibleWidget {
public:
    explicit PickerFace(SegmentedPicker *picker) : QAccessibleWidget(picker, QAccessible::Grouping) {}
    // The options were registered with Qt's accessibility cache, which does not tie them to this
    // object, so they are removed here by id. An id whose interface has already gone is skipped.
    ~PickerFace() override
    {
        for (QAccessible::Id id : std::as_const(m_options))
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    SegmentedPicker *picker() const { return static_cast<SegmentedPicker *>(widget()); }

    int childCount() const override { return int(picker()->segments().size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Filled in order, so that position i of m_options is always choice i: asking first for
        // child 2 registers 0, 1 and 2. The list is mutable because Qt asks through a const
        // method.
        while (m_options.size() <= index)
            m_options << QAccessible::registerAccessibleInterface(new PickerOption(picker(), int(m_options.size())));
        return QAccessible::accessibleInterface(m_options.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Looks only among the options registered so far, since one that was never created cannot
        // be passed in.
        for (int i = 0; i < m_options.size(); ++i)
            if (QAccessible::accessibleInterface(m_options.at(i)) == child)
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int index = picker()->segmentAt(picker()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        return picker()->hasFocus() ? child(picker()->current()) : nullptr;
    }

private:
    mutable QList<QAccessible::Id> m_options;
};

// Null leaves every other object to the remaining factories.
QAccessibleInterface *pickerFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("SegmentedPicker") && object && object->isWidgetType())
        return new PickerFace(static_cast<SegmentedPicker *>(object));
    return nullptr;
}

// The choice `index` of `picker` has the keyboard now.
void tellFocus(SegmentedPicker *picker, int index)
{
    // The event names the picker and a child index; Qt finds the option through
    // PickerFace::child().
    QAccessibleEvent focus(picker, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
}

} // namespace

SegmentedPicker::SegmentedPicker(const QString &label, const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_segments(segments), m_slide(Spring{0.3, 0.85})
{
    // A static initialiser runs once in the process, so the first picker built installs the
    // factory for all of them.
    static const bool described = (QAccessible::installFactory(pickerFactory), true);
    Q_UNUSED(described);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_slide.reset(0.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pill = v.toReal();
        update();
    });
}

// An index out of range or already current is ignored, so a picker without segments stays at 0 and
// sends no events.
void SegmentedPicker::setCurrent(int index)
{
    if (index < 0 || index >= m_segments.size() || index == m_current)
        return;
    const int was = m_current;
    m_current = index;
    // Both the old and the new choice change state, so each gets an event. The flag says which
    // state changed, not its new value; a client reads that from state(), so m_current has to be
    // set before this.
    if (QAccessible::isActive()) {
        QAccessible::State checked;
        checked.checked = true;
        for (int changed : {was, index}) {
            QAccessibleStateChangeEvent event(this, checked);
            event.setChild(changed);
            QAccessible::updateAccessibility(&event);
        }
        if (hasFocus())
            tellFocus(this, index);
    }
    // Before the first show there is nothing to slide from, so the pill is put straight at the
    // choice.
    if (m_shown) {
        m_slide.retarget(qreal(index));
    } else {
        m_slide.reset(qreal(index));
        m_pill = index;
    }
    update();
}

// With a width of 304 and three segments each is (304 - 4) / 3 = 100 wide, and segment 1 starts at
// 2 + 100 = 102. The qMax keeps an empty picker from dividing by zero.
QRectF SegmentedPicker::segmentRect(int index) const
{
    const qreal width = (this->width() - 2 * inset) / qMax<qsizetype>(1, m_segments.size());
    return QRectF(inset + index * width, inset, width, trackHeight - 2 * inset);
}

// QRectF counts its edges as inside, so a point on a shared border belongs to the segment on the
// left. The inset around the segments yields -1.
int SegmentedPicker::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(pos))
            return i;
    return -1;
}

QSize SegmentedPicker::sizeHint() const
{
    qreal widest = 0;
    for (const QString &segment : m_segments)
        widest = qMax(widest, QFontMetricsF(segmentFont(true)).horizontalAdvance(segment));
    // All segments take the width of the widest: two of them with a widest text of 40 ask for (40
    // + 24) * 2 + 4 = 132.
    return {int(std::ceil((widest + 2 * textPadding) * m_segments.size() + 2 * inset)), int(trackHeight)};
}

QSize SegmentedPicker::minimumSizeHint() const
{
    // Below the size hint texts are elided when painted, so 40 pixels a segment is enough.
    return {int(m_segments.size() * 40), int(trackHeight)};
}

void SegmentedPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Never cleared on hiding, so every change after the first show goes through the spring.
    m_shown = true;
}

// Chooses on the press, not the release, and does nothing after the signal.
void SegmentedPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int index = segmentAt(event->position().toPoint());
    if (index >= 0)
        Q_EMIT activated(index);
}

void SegmentedPicker::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
    // The reader goes on from the group to the choice that has the keyboard, as in a radio group:
    // once Qt has told it that the group took the keyboard, which it does after this event.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again because the focus may have moved on before this queued call runs.
            if (hasFocus() && QAccessible::isActive())
                tellFocus(this, m_current);
        },
        Qt::QueuedConnection);
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event)
{
    int index = -1;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up)
        index = m_current - 1;
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down)
        index = m_current + 1;
    else if (event->key() == Qt::Key_Home)
        index = 0;
    else if (event->key() == Qt::Key_End)
        index = int(m_segments.size()) - 1;
    // The choice does not wrap: Left on the first gives -1 and Right on the last gives the count.
    // Both go to the base class, as does any other key, for which index is still -1.
    if (index < 0 || index >= m_segments.size())
        return QWidget::keyPressEvent(event);
    Q_EMIT activated(index);
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), trackHeight);
    QColor well = Color::well().current();
    painter.setPen(Qt::NoPen);
    painter.setBrush(well);
    painter.drawRoundedRect(track, 8, 8);

    // The pill between the segments it moves between.
    const qreal segmentWidth = (width() - 2 * inset) / qMax<qsizetype>(1, m_segments.size());
    // m_pill is a fractional index: at 0.5 in a picker 304 wide with three segments the pill
    // starts at 2 + 50 = 52.
    const QRectF pill(inset + m_pill * segmentWidth, inset, segmentWidth, trackHeight - 2 * inset);
    QPainterPath pillShape;
    pillShape.addRoundedRect(pill, 6, 6);
    Shadow::paint(painter, pillShape, QColor(0, 0, 0, Theme::isDark() ? 90 : 38), 2, QPointF(0, 1));
    painter.fillPath(pillShape, Theme::isDark() ? Color::rule().current() : Color::paper().current());

    for (int i = 0; i < m_segments.size(); ++i) {
        // Follows m_current, not the pill, so weight and colour change at once while the pill is
        // still on its way.
        const bool chosen = i == m_current;
        painter.setFont(segmentFont(chosen));
        painter.setPen(chosen ? Color::ink().current() : Color::inkSoft().current());
        const QRectF r = segmentRect(i);
        const QString shown = QFontMetricsF(painter.font()).elidedText(m_segments[i], Qt::ElideRight, r.width() - 8);
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    // The outline is moved in by 1, half the pen's width, so the ring is not cut off at the
    // widget's edge.
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), 7, 7);
    }
}
