#pragma once
// Popover: a small panel of the paper colour with an arrow that points at a rectangle of another
// widget (a word in the transcript, a speaker's name, a chip). It stands inside the anchor's
// window on the side it prefers (above the anchor with its arrow on its bottom edge unless told
// to open below, its arrow then on the anchor's bottom edge), on the other side when there is
// no room on that one, and keeps within the window's sides. It follows the anchor as the widget under it
// scrolls or repaints, and closes when the anchor goes out of view, on Escape, on a press
// anywhere outside it (the press still reaches what it was meant for), or when its content asks.
// Only the panel and its arrow, as drawn, are the popover's: its soft shadow is a widget of its
// own that takes no presses, so a press beside the arrow or on the shadow reaches what lies under
// it (the anchor's neighbours, the anchor itself).
//
// While open it holds the keyboard: its content takes the focus, Tab and Shift+Tab go round the
// fields, switches and buttons inside it, and on closing the focus goes back to where it was.
// It owns its content and deletes itself once closed. GUI thread only.

#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class Popover : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 12;
    static constexpr qreal arrowWidth = 20;
    static constexpr qreal arrowHeight = 9;
    // Kept between the panel and the window's edges.
    static constexpr int margin = 8;

    // Where the anchor is, in `host`'s coordinates; none once it is out of view.
    using Anchor = std::function<std::optional<QRect>()>;
    // The side of the anchor the panel stands on when there is room for it there.
    enum class Side { Above, Below };
    Q_ENUM(Side)

    // Opens `content` at `anchor` of `host`; the popover lives in `host`'s window.
    static Popover *open(QWidget *content, QWidget *host, Anchor anchor, Side preferred = Side::Above);
    // At a rectangle that does not move with anything.
    static Popover *open(QWidget *content, QWidget *host, const QRect &anchor, Side preferred = Side::Above);
    ~Popover() override;

    QWidget *content() const { return m_content; }
    // The panel stands above its anchor, its arrow pointing down.
    bool isAbove() const { return m_above; }
    // The arrow's tip, in the window's coordinates.
    QPointF arrowTip() const;
    // The panel without the arrow and the shadow's room, in the popover's coordinates.
    QRectF panel() const;
    // The panel with its arrow as drawn, in the popover's coordinates: the part that takes
    // presses.
    QPainterPath shape() const;

    // Places it again at its anchor (it does so by itself whenever the host repaints).
    void reposition();
    // Closes it: it hides, gives the focus back and is deleted later. Once only.
    void dismiss();

Q_SIGNALS:
    // It has closed, by whatever way.
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class ShadowLayer;

    Popover(QWidget *content, QWidget *host, Anchor anchor, Side preferred);
    QMargins room() const;
    void reshape();
    void repositionLater();
    bool inside(QObject *object) const;

    QWidget *m_content;
    QPointer<QWidget> m_shadow; // beside it in the window, under it
    QRegion m_pressable;        // the shape, in whole pixels
    QPointer<QWidget> m_host;
    Anchor m_anchor;
    QPointer<QWidget> m_previousFocus;
    Side m_preferred;
    bool m_above = true;
    bool m_shapeAbove = true; // the side the shape was last made for
    qreal m_arrowX = 0; // in the popover's coordinates
    bool m_pending = false;
    bool m_closed = false;
};
