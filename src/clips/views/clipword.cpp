/*
 * Draws one word chip and describes it to screen readers. Both sides read the same two flags,
 * which change only in setLook: paintEvent picks the ink and the underline from them, and the
 * accessible element works out its role and checked state from them at each question. A click
 * changes nothing here; the new look comes when setLook is called again.
 */
#include "clips/views/clipword.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

// Shared by sizeHint and paintEvent: the room added around the text there is the room taken off
// here, so changing one use alone would cut the word.
constexpr qreal inset = 3;
// Kept below the inset, so the underline fits under the text: in a chip 30 high the text's box
// ends at 27 and the line starts at 27.5.
constexpr qreal lineHeight = 2.5;

QFont chipFont()
{
    return Font::serif(17);
}

// A word of the clip is a check box, checked while the paw underlines it; a pale word is a button
// that moves the clip to it.
class ClipWordAccessible : public QAccessibleWidget {
public:
    explicit ClipWordAccessible(ClipWord *w) : QAccessibleWidget(w, QAccessible::CheckBox) {}

    // The role given to the constructor is fixed, so it is worked out here from the word's present
    // look.
    QAccessible::Role role() const override
    {
        return static_cast<const ClipWord *>(widget())->isLeft() ? QAccessible::Button : QAccessible::CheckBox;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto *word = static_cast<const ClipWord *>(widget());
        if (!word->isLeft()) {
            s.checkable = true;
            s.checked = word->isMarked();
        }
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        const auto *word = static_cast<const ClipWord *>(widget());
        if (t == QAccessible::Name)
            return word->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return {static_cast<const ClipWord *>(widget())->isLeft() ? pressAction() : toggleAction()};
    }

    void doAction(const QString &name) override
    {
        // Either name is accepted whatever the word is now, since it may have turned pale or back
        // after the reader asked for the names.
        if (name != pressAction() && name != toggleAction())
            return;
        // After the call has been answered: the clip the click changes may move the sheet's words.
        QMetaObject::invokeMethod(widget(), [word = QPointer<QWidget>(widget())] {
            if (word)
                static_cast<ClipWord *>(word.data())->click();
        }, Qt::QueuedConnection);
    }
};

QAccessibleInterface *clipWordFactory(const QString &className, QObject *object)
{
    // Returning null for other classes lets Qt go on to its other factories.
    if (className == QLatin1String("ClipWord") && object && object->isWidgetType())
        return new ClipWordAccessible(static_cast<ClipWord *>(object));
    return nullptr;
}

} // namespace

ClipWord::ClipWord(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    // A static's initializer runs once, so the factory is installed with the first word and not
    // again for each chip.
    static const bool installed = (QAccessible::installFactory(clipWordFactory), true);
    Q_UNUSED(installed);
    setText(text);
    setFont(chipFont());
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab only: a mouse click does not take the keyboard from where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLook(false, false);
}

void ClipWord::setLook(bool marked, bool left)
{
    // Pale wins over marked: setLook(true, true) stores marked as false, and repeating that call
    // counts as no change.
    marked = marked && !left;
    const bool markChanged = marked != m_marked;
    const bool leftChanged = left != m_left;
    m_marked = marked;
    m_left = left;
    setToolTip(left ? paleHelp : QString());
    setAccessibleDescription(left ? paleHint : QString());
    if (leftChanged && QAccessible::isActive()) {
        // A word that comes into the clip or leaves it changes what it is (a check box, a button):
        // the screen reader meets it anew, as a new element in its place, since readers keep an
        // element's role once they have read it.
        QAccessibleEvent gone(this, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&gone);
        // Qt keeps the interface it made for a widget. Dropping it makes the next question build a
        // new one, with a new id; the hide event above has to go out while the old one still
        // exists.
        if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(this))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        if (isVisible()) {
            QAccessibleEvent created(this, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&created);
            QAccessibleEvent shown(this, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
        }
    } else if (markChanged) {
        // The event's state names what changed, not the new value, so checked is true here for
        // unmarking as well; the reader asks state() for the value.
        QAccessible::State state;
        state.checked = true;
        QAccessibleStateChangeEvent event(this, state);
        QAccessible::updateAccessibility(&event);
    }
    if (markChanged || leftChanged)
        update();
}

QSize ClipWord::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up so that a fraction never cuts the last letter: a text 40.2 wide needs 46.2 with
    // its insets and gets 47.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 2 * inset)),
                 int(std::ceil(metrics.height() + 2 * inset)));
}

void ClipWord::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = rect();
    if (m_hovered) {
        QPainterPath well;
        well.addRoundedRect(face, 6, 6);
        painter.fillPath(well, Color::well().current());
    }
    if (hasFocus()) {
        // The ring's inset below is half of this pen's width, which keeps the whole stroke inside
        // the widget.
        QPen ring(Color::accent().current(), 1.5);
        painter.setPen(ring);
        painter.drawRoundedRect(face.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    painter.setPen(m_left ? Color::inkFaint().current() : Color::ink().current());
    painter.setFont(font());
    painter.drawText(face.adjusted(inset, inset, -inset, -inset), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
    if (m_marked) {
        const QRectF line(inset, face.height() - lineHeight, face.width() - 2 * inset, lineHeight);
        QPainterPath capsule;
        capsule.addRoundedRect(line, lineHeight / 2, lineHeight / 2);
        painter.fillPath(capsule, red);
    }
}

void ClipWord::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void ClipWord::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void ClipWord::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Colours are looked up at each paint, so a repaint is enough to follow a new palette.
    if (event->type() == QEvent::PaletteChange)
        update();
}
