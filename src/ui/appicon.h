#pragma once
// The application's own icon at a given size, drawn sharp at any pixel ratio; it is named
// "Talvoren" to assistive technologies. It is rendered from the vector once per size and pixel
// ratio: a glow repaints it many times a second.

#include <QPixmap>
#include <QWidget>

class AppIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppIcon(qreal size, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    QPixmap m_pixmap;
    int m_pixmapSide = 0;
    qreal m_pixmapRatio = 0;
};
