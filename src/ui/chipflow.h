#pragma once
// Lays chips out in lines like words: each keeps its own size, a line ends when the next chip
// would pass the right edge, lines are left-aligned and chips on a line top-aligned. A chip wider
// than the room sits alone on its line and is not shrunk. Without a width every chip goes on one
// line. The height follows the width given (height-for-width).

#include <QLayout>
#include <QList>

#include <optional>

class ChipFlow : public QLayout {
    Q_OBJECT
public:
    explicit ChipFlow(QWidget *parent = nullptr, int spacing = 6, int lineSpacing = 6);
    ~ChipFlow() override;

    int chipSpacing() const { return m_spacing; }
    int lineSpacing() const { return m_lineSpacing; }

    struct Arrangement {
        QSize size;
        QList<QPoint> positions;
    };
    // The arrangement of chips of `sizes` in `width` (none: unbounded).
    static Arrangement arrange(const QList<QSize> &sizes, std::optional<int> width, int spacing, int lineSpacing);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSize> chipSizes() const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
    int m_lineSpacing;
};
