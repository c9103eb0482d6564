#include "onboarding/stepscreen.h"

#include "onboarding/reveal.h"

void StepScreen::settle()
{
    Reveal::settleAll(this);
}

void StepScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    appear();
}

void playLater(Sound sound, std::chrono::milliseconds delay, Clock &clock, QObject *context)
{
    clock.wakeAt(clock.now() + delay, context, [sound] { sound.play(1.0f); });
}
