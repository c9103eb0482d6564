#pragma once

#include "gallery.h"
#include "onboarding/onboardingmodel.h"
#include "onboardingbench.h"
#include "testhttpserver.h"

#include <QObject>

#include <optional>

// Keeps an onboarding bench (and what a scene needs beside it) until the picture is taken.
class OnboardingHolder : public QObject {
public:
    OnboardingHolder(const QString &folder, QObject *parent) : QObject(parent), bench(folder) {}
    ~OnboardingHolder() override;
    OnboardingBench bench;
    TestHttpServer server;
};

// A bench for the scene, kept by its context, on a computer with the engine installed and no
// cloud address set.
OnboardingHolder &onboardingHolder(Gallery::Context &context);

// The onboarding window at `step`, shown offscreen with every motion at its end.
QWidget *onboardingWindowAt(OnboardingHolder &held, OnboardingModel::Step step,
                            std::optional<BrowserStep::Places> browser = std::nullopt);
