#pragma once
// The mascot with live eyes: a cat picture whose pupils follow the pointer anywhere on the
// screen and blink now and then; the hanging pose can wear headphones that fade in and out. The
// menu-bar panel shows the hanging pose, the about tab the sitting one. Frames are drawn at most
// 30 times a second, only while the cat is on screen and the desktop does not ask to reduce
// motion; then the eyes look straight ahead and never blink. GUI thread only.

#include "ui/gaze.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class WatchingCat : public QWidget {
    Q_OBJECT
public:
    using Pose = CatPose;
    using Clock = std::function<double()>;
    // The pointer on the screen, in global coordinates; none when it cannot be known.
    using Pointer = std::function<std::optional<QPoint>()>;

    // `width` is the width the cat asks for; its height follows the pose's aspect.
    WatchingCat(const Pose &pose, bool headphones, qreal width, QWidget *parent = nullptr,
                Gaze::Random random = {});

    void setHeadphones(bool on);
    bool headphones() const { return m_headphones; }
    // How visible the headphones are now (0 to 1).
    qreal headphonesOpacity() const { return m_headphonesOpacity; }

    // Where time and the pointer come from; tests and the gallery give their own. A new clock
    // starts the blink schedule afresh from its time.
    void setClock(Clock clock);
    void setPointer(Pointer pointer);

    // Whether frames are being drawn on a timer.
    bool isAnimating() const { return m_timer.isActive(); }
    const Gaze &gaze() const { return m_gaze; }
    // Where the artwork is drawn inside the widget.
    QRectF artRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int framesPerSecond = 30;
    static double steadyNow();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();
    std::optional<QPointF> pointerOnCanvas(const QRectF &canvas) const;

    Pose m_pose;
    bool m_headphones;
    qreal m_width;
    Clock m_clock;
    Pointer m_pointer;
    Gaze::Random m_random;
    Gaze m_gaze;
    QTimer m_timer;
    QVariantAnimation m_fade;
    qreal m_headphonesOpacity;
};
