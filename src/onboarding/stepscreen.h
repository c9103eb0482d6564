#pragma once
// What every onboarding step screen is to the window: a widget built afresh for each visit,
// told once when it first comes on screen, and asked first when Return is pressed (the welcome
// and done screens have their own default button). A screen reader meets it as a page named by
// the step's title and described by its explanation, as a wizard's page; the window gives it
// the keyboard as it comes, so that the new step is read.

#include "services/clock.h"
#include "services/sound.h"

#include <QWidget>

#include <memory>

class StepScreen : public QWidget {
    Q_OBJECT
public:

    explicit StepScreen(QWidget *parent = nullptr);

    // Return pressed in the window: true when the screen's own default button took it.
    virtual bool pressReturn() { return false; }
    // The step's title and the explanation under it, as shown; by default those of the step's
    // layout, none without one.
    virtual QString title() const;
    virtual QString text() const;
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
