#include "gallery.h"

#include "transcript/wordcursor.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"

#include <QGridLayout>
#include <QPainter>

namespace {

// One cursor image three times as large as on screen, on the paper, its hot spot marked.
class CursorTile : public QWidget {
public:
    CursorTile(QImage image, QWidget *parent = nullptr) : QWidget(parent), m_image(std::move(image))
    {
        setFixedSize(3 * WordCursor::side, 3 * WordCursor::side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), Color::paper().current());
        painter.drawImage(QRectF(rect()), m_image);
        QColor mark = Color::accent().current();
        mark.setAlphaF(0.5f);
        painter.setPen(QPen(mark, 1));
        const qreal c = 3 * WordCursor::hotSpot;
        painter.drawLine(QPointF(c - 8, c), QPointF(c + 8, c));
        painter.drawLine(QPointF(c, c - 8), QPointF(c, c + 8));
    }

private:
    QImage m_image;
};

} // namespace

// The pointer over the transcript's words, at three times its size with its hot spot marked: the
// paw, the caret, the clawed paw, frames of the pounce and the hop, a cross-fade half-way, and the
// finger and pencil of the finger style.
GALLERY_SCENE("wordcursors")
{
    using WordCursor::Kind;
    QWidget *sheet = Gallery::panel();
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    const qreal dpr = 6;
    const QList<std::pair<QString, QImage>> tiles = {
        {QStringLiteral("лапа"), WordCursor::frame(std::nullopt, Kind::Hand, 1, dpr, false)},
        {QStringLiteral("каретка"), WordCursor::frame(std::nullopt, Kind::Caret, 1, dpr, false)},
        {QStringLiteral("когти"), WordCursor::frame(std::nullopt, Kind::Edit, 1, dpr, false)},
        {QStringLiteral("прыжок, 0,08 с"),
         WordCursor::frame(WordCursor::pose(0.08, WordCursor::rest(Kind::Hand), WordCursor::pounce()), dpr)},
        {QStringLiteral("прыжок, 0,11 с"),
         WordCursor::frame(WordCursor::pose(0.11, WordCursor::rest(Kind::Hand), WordCursor::pounce()), dpr)},
        {QStringLiteral("скачок, 0,04 с"),
         WordCursor::frame(WordCursor::pose(0.04, WordCursor::rest(Kind::Edit), WordCursor::hop()), dpr)},
        {QStringLiteral("лапа → каретка, ½"), WordCursor::frame(Kind::Hand, Kind::Caret, 0.5, dpr, false)},
        {QStringLiteral("палец"), WordCursor::frame(std::nullopt, Kind::Hand, 1, dpr, true)},
        {QStringLiteral("карандаш"), WordCursor::frame(std::nullopt, Kind::Edit, 1, dpr, true)},
    };
    for (int i = 0; i < tiles.size(); ++i) {
        const int row = i / 5 * 2;
        const int column = i % 5;
        grid->addWidget(new CursorTile(tiles.at(i).second), row, column);
        grid->addWidget(new ThemedLabel(tiles.at(i).first, Color::inkSoft(), Font::system(12)), row + 1, column,
                        Qt::AlignHCenter);
    }
    static_cast<QVBoxLayout *>(sheet->layout())->addLayout(grid);
    return sheet;
}
