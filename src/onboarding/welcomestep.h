#pragma once
// The first screen: the application icon in its glow, the name, the tagline, the start button
// (the window's default button) and a footnote, coming in one after another. The first time it
// is shown for an onboarding the greeting sound plays.

#include "onboarding/stepscreen.h"

class CapsuleButton;
class OnboardingModel;
class QLabel;
class Reveal;

class WelcomeStep : public StepScreen {
    Q_OBJECT
public:
    // The greeting plays this long after the screen first appears.
    static constexpr std::chrono::milliseconds greetingDelay{300};

    WelcomeStep(OnboardingModel &model, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    CapsuleButton *startButton() const { return m_start; }
    const QList<Reveal *> &reveals() const { return m_reveals; }
    bool pressReturn() override;
    QString title() const override;
    QString text() const override;
    void start();

protected:
    void appear() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    OnboardingModel &m_model;
    std::shared_ptr<Clock> m_clock;
    CapsuleButton *m_start;
    QLabel *m_tagline;
    QList<Reveal *> m_reveals;
    // The room each element takes in the column and the space above it.
    QList<int> m_heights;
    QList<int> m_spaces;
};
