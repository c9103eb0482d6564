#include "onboarding/onboardingpanel.h"

OnboardingPanel::OnboardingPanel(qreal padding, QWidget *parent)
    : Card(QMarginsF(padding, 0, padding, 0), radius, parent)
{
}
