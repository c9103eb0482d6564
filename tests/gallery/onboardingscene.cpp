#include "onboardingscene.h"

#include "engine/setup.h"
#include "engine/setupjob.h"
#include "services/defaults.h"

#include <QCoreApplication>

OnboardingHolder::~OnboardingHolder()
{
    // A preparation a scene left running ends with the scene.
    Engine::preparation().cancel();
    Engine::ffmpegInstallation().cancel();
    Setup::resetServices();
}

OnboardingHolder &onboardingHolder(Gallery::Context &context)
{
    auto *held = new OnboardingHolder(context.folder, context.keep);
    // An installed copy has its engine; what a picture lacks is what it sets out to show.
    held->bench.placeEngine();
    // The settings outlive a scene: a cloud address is there only where a scene gives one.
    Defaults::standard().remove(QStringLiteral("cloudURL"));
    return *held;
}

QWidget *onboardingWindowAt(OnboardingHolder &held, OnboardingModel::Step step,
                            std::optional<BrowserStep::Places> browser)
{
    OnboardingWindow &window = held.bench.window(std::move(browser));
    held.bench.model().go(step);
    QCoreApplication::processEvents();
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
    window.settle();
    QCoreApplication::processEvents();
    return held.bench.takeWindow().release();
}
