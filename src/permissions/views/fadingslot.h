#pragma once
// The place of a row's trailing control: it holds one control at a time, right-aligned and
// vertically centred, and when the control changes the old one fades out while the new one
// fades in (at once while the desktop asks to reduce motion). A control may also grow from a
// smaller size about its centre as it comes, and it then shrinks back the same way as it goes.
// Hidden, the slot keeps its place in the layout, so a row does not jump when its control
// appears.

#include "ui/spring.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class FadingSlotEffect;

// Every change of a permission row's status moves on this spring.
inline constexpr Spring permissionStatusSpring{0.3, 0.85};

class FadingSlot : public QWidget {
    Q_OBJECT
public:
    explicit FadingSlot(QWidget *parent = nullptr);
    ~FadingSlot() override;

    // Shows `control` (taking it over) in place of the one shown now, which goes. `animate`:
    // cross-fade; otherwise the change is immediate. `growFrom` below 1: the control grows from
    // that share of its size to its full size while it fades in, and leaves the same way.
    void setControl(QWidget *control, bool animate, qreal growFrom = 1);
    QWidget *control() const { return m_control; }

    // How the coming and the going control are drawn now: fully shown at opacity and scale 1.
    struct Look {
        qreal opacity = 1;
        qreal scale = 1;
    };
    Look coming() const;
    Look going() const;
    // Whether a change is still under way.
    bool changing() const { return m_fade.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void settle();

    QPointer<QWidget> m_control;
    QPointer<FadingSlotEffect> m_effect;
    qreal m_growFrom = 1;
    QPixmap m_leaving;
    qreal m_leavingGrowFrom = 1;
    SpringAnimation m_fade;
};
