/*
 * Flows items into lines through one function, arrange, which works on sizes alone. The height for
 * a width, the size hint and the final placing all call it with the same spacings, so the height
 * promised to the parent layout is the one used.
 */
#include "ui/chipflow.h"

#include <QWidget>

ChipFlow::ChipFlow(QWidget *parent, int spacing, int lineSpacing)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_lineSpacing(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ChipFlow::~ChipFlow()
{
    // The layout owns its items and deletes them here; deleting a widget's item leaves the widget
    // itself to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

ChipFlow::Arrangement ChipFlow::arrange(const QList<QSize> &sizes, std::optional<int> width, int spacing, int lineSpacing)
{
    Arrangement result;
    int x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const QSize &chip : sizes) {
        // The x > 0 test keeps a chip wider than the room from leaving an empty line above it. In
        // a width of 100 with spacing 6, chips of 40 and 50 end at 96; a third of 30 would start
        // at 102, so it opens a new line.
        if (width && x > 0 && x + chip.width() > *width) {
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
        }
        result.positions.append(QPoint(x, y));
        // Taken before the spacing is added, so the gap after a line's last chip does not count.
        widest = qMax(widest, x + chip.width());
        x += chip.width() + spacing;
        lineHeight = qMax(lineHeight, chip.height());
    }
    result.size = QSize(widest, y + lineHeight);
    return result;
}

QList<QSize> ChipFlow::chipSizes() const
{
    QList<QSize> sizes;
    // Empty items, such as hidden widgets, keep an entry of size zero, so sizes and positions
    // share their indexes with m_items.
    for (QLayoutItem *item : m_items)
        sizes.append(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    return sizes;
}

void ChipFlow::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int ChipFlow::count() const
{
    return int(m_items.size());
}

QLayoutItem *ChipFlow::itemAt(int index) const
{
    // QLayout's users walk the items until they get null, so an index out of range is an expected
    // call.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *ChipFlow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations ChipFlow::expandingDirections() const
{
    return {};
}

bool ChipFlow::hasHeightForWidth() const
{
    return true;
}

int ChipFlow::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return arrange(chipSizes(), width - m.left() - m.right(), m_spacing, m_lineSpacing).size.height() + m.top() + m.bottom();
}

QSize ChipFlow::sizeHint() const
{
    const QMargins m = contentsMargins();
    return arrange(chipSizes(), std::nullopt, m_spacing, m_lineSpacing).size.grownBy(m);
}

QSize ChipFlow::minimumSize() const
{
    // As narrow as the widest chip; the height then comes from heightForWidth.
    QSize size;
    for (const QSize &chip : chipSizes())
        size = size.expandedTo(chip);
    return size.grownBy(contentsMargins());
}

void ChipFlow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QList<QSize> sizes = chipSizes();
    const Arrangement a = arrange(sizes, area.width(), m_spacing, m_lineSpacing);
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(QRect(area.topLeft() + a.positions[i], sizes[i]));
}
