#pragma once
// The frame of one group of onboarding content: a sheet of paper with rounded corners and a
// hairline border, the content inset on the left and right only (rows keep their own space
// above and below). Add the content to the panel's layout. It has no state.

#include <QWidget>

class QVBoxLayout;

class OnboardingPanel : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPanel(qreal padding, QWidget *parent = nullptr);

    QVBoxLayout *content() const { return m_content; }

    static constexpr qreal radius = 14;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_content;
};
