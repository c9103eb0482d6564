#include "onboarding/onboardingwindow.h"

#include "ui/assets.h"

#include <QGuiApplication>
#include <QScreen>

OnboardingWindow::OnboardingWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(id);
    setWindowTitle(tr("Добро пожаловать в Talvoren"));
    setWindowIcon(Assets::appIcon());
    resize(640, 480);
}

void OnboardingWindow::open()
{
    if (!isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r = geometry();
            r.moveCenter(screen->availableGeometry().center());
            setGeometry(r);
        }
    }
    show();
    raise();
    activateWindow();
}
