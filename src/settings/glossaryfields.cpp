/*
 * Cleans typed text into a term or variants and draws the fields it is typed into. The plain field
 * puts theme colours into its palette when built and again on palette changes. The outlined field
 * paints its frame first, which then shows through the transparent base.
 */
#include "settings/glossaryfields.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

bool isBlank(QChar c)
{
    // The tab is a control character, not a space separator, so it is named apart; line breaks
    // match neither test.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

namespace GlossaryInput {

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    // Text of blanks alone has already brought begin up to end, so the result is empty.
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

QStringList variants(const QString &text)
{
    QStringList out;
    // The split drops only pieces of no length: "a, ,b" still yields a blank piece, which goes
    // once trimmed, leaving "a" and "b".
    for (const QString &piece : text.split(u',', Qt::SkipEmptyParts))
        if (QString variant = trimmed(piece); !variant.isEmpty())
            out << variant;
    return out;
}

} // namespace GlossaryInput

PlainField::PlainField(const QString &accessibleName, const QFont &font, ThemeColor color, QWidget *parent)
    : QLineEdit(parent)
    , m_color(color)
{
    setAccessibleName(accessibleName);
    setFrame(false);
    setFont(font);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    recolor();
}

void PlainField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        recolor();
}

void PlainField::recolor()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, m_color.resolve());
    p.setColor(QPalette::PlaceholderText, Color::inkFaint().current());
    // Setting an equal palette would come back here for nothing.
    if (p != palette())
        setPalette(p);
}

AddField::AddField(const QString &accessibleName, const QString &placeholder, QWidget *parent)
    : PlainField(accessibleName, Font::system(13), Color::ink(), parent)
{
    setPlaceholderText(placeholder);
    setTextMargins(5, 0, 5, 0);
    setFixedHeight(24);
}

QSize AddField::sizeHint() const
{
    return {PlainField::sizeHint().width(), 24};
}

void AddField::paintEvent(QPaintEvent *event)
{
    {
        // The block ends this painter before QLineEdit opens its own on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Color::ink().current();
        fill.setAlphaF(0.04);
        QColor line = Color::ink().current();
        line.setAlphaF(hasFocus() ? 0.3 : 0.12);
        QPainterPath shape;
        // Half a pixel in, the 1 wide outline fills whole pixels and is not cut at the edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(line, 1));
        painter.drawPath(shape);
    }
    PlainField::paintEvent(event);
}
