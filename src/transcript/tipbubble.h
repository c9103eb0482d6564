#pragma once
// TipBubble: the dark bubble above the player bar that names the speaker and the time under the
// pointer on the timeline, its tail pointing at the pointer. It lives in a layer of the page
// above the bar (the bar would clip it), keeps 4 pixels inside the bar's row and stands 6 pixels
// above the timeline's bar. It comes in with a fade, a rise and a grow and goes with a fade and
// a slight shrink; while the desktop asks to reduce motion it only fades. GUI thread only.

#include "transcript/timeline.h"
#include "ui/spring.h"

#include <QPainterPath>
#include <QWidget>

#include <optional>

class TipBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal bodyHeight = 26;
    static constexpr qreal tailHeight = 5;

    explicit TipBubble(QWidget *layer);

    // The tip to show (none: it goes), with the timeline's bar and the row it floats over, both
    // in the layer's coordinates.
    void setTip(const std::optional<TimelineTip> &tip, const QRectF &bar, const QRectF &row);
    const std::optional<TimelineTip> &tip() const { return m_tip; }
    // How present it is: 0 gone … 1 fully shown.
    qreal presence() const { return m_presence; }
    // The bubble's rectangle in the layer's coordinates (without its shadow's room).
    QRectF bubbleRect() const { return m_bubble; }

    // The bubble's natural size for a tip.
    static QSizeF sizeFor(const TimelineTip &tip);
    // Its left edge in the row's coordinates: centred on the pointer at `x`, 4 pixels inside
    // the row (the right bound winning when the row is too narrow).
    static qreal left(qreal x, qreal bubbleWidth, qreal rowWidth);
    // The outline of a bubble `r` whose tail points at `x` (both in the row's coordinates),
    // kept 14 pixels from the bubble's sides.
    static QPainterPath callout(const QRectF &r, qreal x, qreal rowWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    std::optional<TimelineTip> m_tip;  // the tip shown, kept while it fades out
    bool m_wanted = false;
    QRectF m_bar;
    QRectF m_row;
    QRectF m_bubble;
    SpringAnimation m_motion{Spring{0.3, 0.7}};
    qreal m_presence = 0;
};
