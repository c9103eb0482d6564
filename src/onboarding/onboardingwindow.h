#pragma once
// The first-run window (id "onboarding"), created once by the application object and opened
// only through the delegate's hand-off.

#include <QWidget>

class OnboardingWindow : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingWindow(QWidget *parent = nullptr);

    static inline const QString id = QStringLiteral("onboarding");

    void open();
};
