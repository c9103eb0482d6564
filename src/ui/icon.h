#pragma once
// Icons of the asset catalogue, drawn as masks in the caller's colour, so one drawing serves the
// light scheme, the dark one and white on a tile. Rendered icons are kept by name, pixel size,
// colour and pixel ratio, so painting a long list parses no SVG and renders each icon once.
// `Icon` is the widget; lists paint the same thing with Icon::paint and no widget per row.

#include "ui/theme.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

class Icon : public QWidget {
    Q_OBJECT
public:
    // `size`: the side of the square the icon fits into, in logical pixels.
    Icon(const QString &name, qreal size, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    qreal iconSize() const { return m_size; }
    void setIconSize(qreal size);
    // The colour to draw in; unset draws in the widget's foreground colour.
    void setColor(std::optional<ThemeColor> color);

    QSize sizeHint() const override;

    // The icon fitted into `rect` (centred, undistorted) in `color`. A name outside the
    // catalogue draws nothing.
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
    // The icon as a `side` × `side` pixmap at pixel ratio `dpr`; null outside the catalogue.
    static QPixmap pixmap(const QString &name, qreal side, const QColor &color, qreal dpr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_size;
    std::optional<ThemeColor> m_color;
};
