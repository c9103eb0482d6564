/*
 * Draws a round close button and routes its click and two window-wide shortcuts to dismiss(),
 * which ends the window the button sits in. The window is looked up at the moment of the action,
 * so the button may be moved to another parent after construction. Painting and hit testing share
 * one diameter and centre, so they agree even if the widget is larger than its hint.
 */
#include "ui/sheetclosebutton.h"

#include "ui/icon.h"
#include "ui/theme.h"

#include <QDialog>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionFocusRect>

namespace {

constexpr int side = 26;

} // namespace

SheetCloseButton::SheetCloseButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
    // Tab reaches the button, but a mouse click does not pull focus away from the field being
    // edited.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Закрыть (Esc, Ctrl+W)"));
    setAccessibleName(QStringLiteral("Закрыть"));
    connect(this, &QAbstractButton::clicked, this, [this] { dismiss(window()); });
    // Both keys act wherever focus is in the window, as long as the button is shown.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { dismiss(window()); });
    }
}

QSize SheetCloseButton::sizeHint() const
{
    return {side, side};
}

void SheetCloseButton::dismiss(QWidget *window)
{
    if (!window)
        return;
    // reject() ends a dialog with the Rejected result, so whoever waits on it sees a cancel.
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else
        window->close();
}

bool SheetCloseButton::hitButton(const QPoint &pos) const
{
    // Only the disc reacts: in a 26 pixel widget the point (1, 1) is 12 off on both axes, and 288
    // exceeds 13² = 169.
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = QPointF(pos) - centre;
    return d.x() * d.x() + d.y() * d.y() <= (side / 2.0) * (side / 2.0);
}

void SheetCloseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF circle(0, 0, side, side);
    circle.moveCenter(QRectF(rect()).center());
    QColor well = Color::well().current();
    if (isDown())
        well = Theme::isDark() ? well.lighter(125) : well.darker(108);
    painter.setPen(Qt::NoPen);
    painter.setBrush(well);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 pixel pen straddles its path, so an inset of 1 keeps the ring inside the disc.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const qreal glyph = 11;
    Icon::paint(painter, QRectF(circle.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)),
                QStringLiteral("cancel-01"), Color::inkSoft().current());
}
