/*
 * Lays out, draws and selects plain text through one cached QTextLayout. layoutAt() builds it for
 * a width, and painting, hit testing and heights all read from it, so a change of text or font has
 * to call forgetLayout(). The selection is two positions in either order, m_anchor where it began
 * and m_cursor where it now ends; mouse and keyboard change these and ask for a repaint. Layout
 * positions index m_text directly, because a line feed is replaced by exactly one character.
 */
#include "ui/selectableparagraph.h"

#include "ui/accessibility.h"
#include "ui/menuaccessible.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

// The width asked for when nothing bounds the text: a comfortable reading measure.
constexpr int readingWidth = 444;

} // namespace

SelectableParagraph::SelectableParagraph(const QString &text, ThemeColor color, const QFont &font, qreal lineSpacing,
                               QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_lineSpacing(lineSpacing)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and wrapped lines would get no
    // room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A click gives it the keys for copying; Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(text);
    Accessibility::markText(this);
}

// The selection is dropped because its positions belong to the old text and could lie past the end
// of the new one.
void SelectableParagraph::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_anchor = m_cursor = 0;
    setAccessibleName(text);
    forgetLayout();
    updateGeometry();
    update();
}

// Colours are resolved while painting, so the layout stays valid and a repaint is enough.
void SelectableParagraph::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

void SelectableParagraph::setStrike(std::optional<ThemeColor> color)
{
    m_strike = color;
    update();
}

// -1 matches no width that is asked for, so the next request measures afresh.
void SelectableParagraph::forgetLayout()
{
    m_layout.reset();
    m_layoutWidth = -1;
    m_hfwWidth = -1;
}

// The reference holds only until a call with another width or forgetLayout() replaces the layout.
// Widths below 1 are raised to 1, so a widget without a size still gets one.
QTextLayout &SelectableParagraph::layoutAt(qreal width) const
{
    width = std::max<qreal>(1, width);
    if (m_layout && m_layoutWidth == width)
        return *m_layout;
    // Line feeds break lines inside the one layout, so positions stay those of the text.
    QString shown = m_text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(shown, font());
    m_layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + m_lineSpacing;
    }
    m_layout->endLayout();
    m_layoutWidth = width;
    return *m_layout;
}

// Ends at the bottom of the last line, without the spacing after it: three such lines give 40 + 16
// = 56. A layout without lines counts as one line of the font.
qreal SelectableParagraph::heightOf(const QTextLayout &layout) const
{
    const int count = layout.lineCount();
    if (count == 0)
        return QFontMetricsF(font()).height();
    const QTextLine last = layout.lineAt(count - 1);
    return last.y() + last.height();
}

int SelectableParagraph::heightForWidth(int width) const
{
    // The height is remembered apart from the layout, so asking again for the same width does not
    // rebuild a layout since made for another one.
    if (width == m_hfwWidth)
        return m_hfwHeight;
    m_hfwWidth = width;
    m_hfwHeight = int(std::ceil(heightOf(layoutAt(width))));
    return m_hfwHeight;
}

QSize SelectableParagraph::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &piece : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(piece));
    // Rounded up with one pixel to spare, so the widest line does not wrap through rounding: 120.3
    // asks for 122. Longer text is held at the reading width and wraps.
    const int width = std::min(int(std::ceil(widest)) + 1, readingWidth);
    return {width, heightForWidth(width)};
}

QSize SelectableParagraph::minimumSizeHint() const
{
    // Narrow columns wrap rather than cut; the height comes from heightForWidth().
    return {std::min(sizeHint().width(), 60), int(std::ceil(QFontMetricsF(font()).height()))};
}

qreal SelectableParagraph::firstLineHeight() const
{
    // Before the widget has a width, the one it would ask for stands in.
    const QTextLayout &layout = layoutAt(width() > 0 ? width() : sizeHint().width());
    return layout.lineCount() > 0 ? layout.lineAt(0).height() : QFontMetricsF(font()).height();
}

std::pair<qsizetype, qsizetype> SelectableParagraph::selection() const
{
    // Dragging backwards puts the cursor before the anchor: anchor 8 and cursor 3 give start 3 and
    // length 5.
    return {std::min(m_anchor, m_cursor), std::abs(m_cursor - m_anchor)};
}

QString SelectableParagraph::selectedText() const
{
    const auto [start, length] = selection();
    return m_text.mid(start, length);
}

void SelectableParagraph::select(qsizetype start, qsizetype length)
{
    // Both ends are held within the text: select(8, 10) in a text of 12 characters selects from 8
    // to 12.
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    m_anchor = start;
    m_cursor = std::clamp<qsizetype>(start + length, 0, m_text.size());
    update();
}

void SelectableParagraph::selectAll()
{
    select(0, m_text.size());
}

void SelectableParagraph::copy() const
{
    const QString selected = selectedText();
    // With nothing selected the clipboard keeps what it has.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

// Above the text is position 0 and below the last line is the end of the text, so a drag out of
// the widget selects up to that end.
qsizetype SelectableParagraph::positionAt(const QPointF &point)
{
    QTextLayout &layout = layoutAt(width());
    const int count = layout.lineCount();
    if (count == 0)
        return 0;
    if (point.y() < 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        // The space under a line belongs to it.
        if (point.y() < line.y() + line.height() + m_lineSpacing || i == count - 1) {
            if (i == count - 1 && point.y() > line.y() + line.height() + m_lineSpacing)
                return m_text.size();
            return line.xToCursor(point.x());
        }
    }
    return m_text.size();
}

void SelectableParagraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QTextLayout &layout = layoutAt(width());
    const QColor ink = m_color.resolve();
    painter.setPen(ink);
    QList<QTextLayout::FormatRange> selections;
    const auto [start, length] = selection();
    if (length > 0) {
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(length);
        QColor highlight = palette().color(QPalette::Highlight);
        // Made translucent because the text keeps its own colour over it instead of the palette's
        // highlighted one.
        highlight.setAlphaF(0.3f);
        range.format.setBackground(highlight);
        range.format.setForeground(ink);
        selections.append(range);
    }
    layout.draw(&painter, QPointF(0, 0), selections);
    if (m_strike) {
        const qreal middle = QFontMetricsF(font()).xHeight() / 2;
        painter.setPen(QPen(m_strike->resolve(), 1));
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (line.naturalTextWidth() <= 0)
                continue;
            // The baseline less half the x-height, moved to a pixel's centre so that the thin line
            // is sharp: a line at 20 with ascent 12 and x-height 6 is struck at 29.5.
            const qreal y = std::round(line.y() + line.ascent() - middle) + 0.5;
            painter.drawLine(QPointF(line.x(), y), QPointF(line.x() + line.naturalTextWidth(), y));
        }
    }
}

void SelectableParagraph::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes every line's measure, so the size has to be asked for again; new palette
    // colours need only a repaint.
    if (event->type() == QEvent::FontChange) {
        forgetLayout();
        updateGeometry();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
}

void SelectableParagraph::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The press after a double click selects everything. The mark is cleared at once, so a fourth
    // press is an ordinary one, and m_selecting stays false, so moving the mouse now does not
    // shrink the selection.
    if (m_doubleClickAt >= 0 && now - m_doubleClickAt < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        m_doubleClickAt = -1;
        selectAll();
        return;
    }
    m_doubleClickAt = -1;
    const qsizetype at = positionAt(event->position());
    // Shift keeps the anchor and extends the selection to the click.
    if (event->modifiers() & Qt::ShiftModifier)
        m_cursor = at;
    else
        m_anchor = m_cursor = at;
    m_selecting = true;
    update();
}

void SelectableParagraph::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return;
    const qsizetype at = positionAt(event->position());
    if (at != m_cursor) {
        m_cursor = at;
        update();
    }
}

void SelectableParagraph::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_selecting = false;
    QWidget::mouseReleaseEvent(event);
}

void SelectableParagraph::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_doubleClickAt = QDateTime::currentMSecsSinceEpoch();
    m_selecting = false;
    // Held to the last character, so a double click past the end takes the last piece of text; in
    // an empty text it is 0.
    const qsizetype at = std::min(positionAt(event->position()), std::max<qsizetype>(0, m_text.size() - 1));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_text);
    finder.setPosition(at);
    // On a word's first character the start is that position itself, since stepping back would
    // reach the piece before it. In "one two" position 4 gives start 4 and end 7, and position 5
    // steps back to the same 4.
    qsizetype start = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                          ? at
                          : finder.toPreviousBoundary();
    // The search backwards may have moved the finder, so the search for the end starts again from
    // the click.
    finder.setPosition(at);
    qsizetype end = finder.toNextBoundary();
    // The finder answers -1 when there is no further boundary; the text's own ends are used then.
    if (start < 0)
        start = 0;
    if (end < 0)
        end = m_text.size();
    select(start, end - start);
}

void SelectableParagraph::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectableParagraph::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(QStringLiteral("Копировать"), this, &SelectableParagraph::copy);
    copyAction->setEnabled(selection().second > 0);
    menu.addAction(QStringLiteral("Выделить всё"), this, &SelectableParagraph::selectAll);
    MenuAccessible::hangFrom(&menu, this);
    // Blocks until the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

void SelectableParagraph::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A context menu keeps the selection it is about.
    if (event->reason() != Qt::PopupFocusReason && m_anchor != m_cursor) {
        m_anchor = m_cursor = 0;
        update();
    }
}
