#pragma once
// An icon drawn white on a rounded tile of a colour (settings rows, onboarding, meeting apps):
// a gentle top-to-bottom gradient of the tint, corners of 0.27 of the side, and a soft shadow of
// the tint under it. The widget leaves room for the shadow around the tile.

#include "ui/theme.h"

#include <QWidget>

class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(const QString &name, ThemeColor tint, qreal size, QWidget *parent = nullptr);

    void setName(const QString &name);
    void setTint(ThemeColor tint);

    QSize sizeHint() const override;

    // The tile in the square `tile` (its shadow falls outside it).
    static void paint(QPainter &painter, const QRectF &tile, const QString &name, const QColor &tint);
    // The room the shadow needs around the tile.
    static QMargins shadowMargins();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    ThemeColor m_tint;
    qreal m_size;
};
