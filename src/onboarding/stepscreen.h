#pragma once
// What every onboarding step screen is to the window: a widget built afresh for each visit,
// told once when it first comes on screen, and asked first when Return is pressed (the welcome
// and done screens have their own default button).

#include "services/clock.h"
#include "services/sound.h"

#include <QWidget>

#include <memory>

class StepScreen : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Return pressed in the window: true when the screen's own default button took it.
    virtual bool pressReturn() { return false; }
    // Ends the screen's entry animations at once (pictures and tests).
    virtual void settle();

protected:
    // The screen has come on screen for the first time.
    virtual void appear() {}
    void showEvent(QShowEvent *event) override;

private:
    bool m_appeared = false;
};

// Plays `sound` `delay` after now on `clock`, unless `context` has gone by then.
void playLater(Sound sound, std::chrono::milliseconds delay, Clock &clock, QObject *context);
