#pragma once
// An on/off switch in the application's colours: a capsule track (the accent when on) with a
// white knob that slides between the ends. It shows the state it is given, not the user's
// gesture: a click or Space asks for the other position through `toggleRequested`, and the
// switch moves only when its owner sets the new state (a setting that is written and read back
// first, for instance). Reachable by keyboard; assistive technology reads it as a check box named
// by its label, checked while on, and its action is a click.

#include "ui/easedmotion.h"

#include <QAbstractButton>

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString &accessibleName, QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Moves the knob to `on` (without motion until the switch has been shown once).
    void setOn(bool on);

    QSize sizeHint() const override;

Q_SIGNALS:
    void toggleRequested(bool on);

protected:
    // A click asks; it leaves the position as it is.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
    EasedMotion m_knob;
};
