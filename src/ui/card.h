#pragma once
// The application's card: content inset on all four sides on a sheet of paper with rounded
// corners and a hairline border, optionally under a soft shadow. Put the content in the card's
// layout. It has no state. The meeting page's notes and stage list, the main window's pages and
// the onboarding's panels are all this card.

#include <QColor>
#include <QMarginsF>
#include <QPointF>
#include <QWidget>

class QVBoxLayout;

class Card : public QWidget {
    Q_OBJECT
public:
    Card(qreal padding, qreal radius, QWidget *parent = nullptr);
    // Content inset by its own amount on each side (a list whose rows keep their own space
    // above and below pads the sides only).
    Card(const QMarginsF &padding, qreal radius, QWidget *parent = nullptr);

    QVBoxLayout *content() const { return m_content; }

    // A shadow under the card; the widget keeps room for it around the card.
    void setShadow(const QColor &color, qreal blurRadius, const QPointF &offset);
    // The card inside the widget, without the shadow's room.
    QRectF card() const;
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_content;
    QMargins m_padding;
    qreal m_radius;
    QColor m_shadow = Qt::transparent;
    qreal m_shadowBlur = 0;
    QPointF m_shadowOffset;
    QMargins m_room;
};
