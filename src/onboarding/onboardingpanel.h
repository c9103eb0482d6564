#pragma once
// The frame of one group of onboarding content: the application's card with its content inset on
// the left and right only (rows keep their own space above and below). Add the content to the
// panel's layout. It has no state.

#include "ui/card.h"

class OnboardingPanel : public Card {
    Q_OBJECT
public:
    explicit OnboardingPanel(qreal padding, QWidget *parent = nullptr);

    static constexpr qreal radius = 14;
};
