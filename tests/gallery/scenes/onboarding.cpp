#include "gallery.h"

#include "engine/setup.h"
#include "engine/setupjob.h"
#include "onboarding/cloudaddressfield.h"
#include "onboarding/enginestep.h"
#include "onboarding/onboardingbar.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/summarystep.h"
#include "onboardingbench.h"
#include "onboardingscene.h"
#include "recording/bridge/extensionlink.h"
#include "services/defaults.h"
#include "services/keychain.h"
#include "testhttpserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

namespace {

using Step = OnboardingModel::Step;

// Recognition in the cloud, with `address` as "cloudURL" and, when `tools`, uv and ffmpeg in place.
OnboardingHolder &cloudChosen(Gallery::Context &context, const std::optional<QString> &address, bool tools)
{
    OnboardingHolder &held = onboardingHolder(context);
    if (address)
        Defaults::standard().set(QStringLiteral("cloudURL"), *address);
    if (tools) {
        held.bench.installTool(QStringLiteral("uv"));
        held.bench.installTool(QStringLiteral("ffmpeg"));
    }
    held.bench.model().setRecognition(Recognition::Cloud);
    return held;
}

// A stand-in uv whose preparation prints `line` and then takes `seconds`, or fails with it.
void uvThatPrepares(OnboardingBench &bench, const QByteArray &line, bool fails, int seconds = 0)
{
    QFile uv(QDir(bench.places().tools).filePath(QStringLiteral("uv")));
    if (!uv.open(QIODevice::WriteOnly))
        return;
    uv.write("#!/bin/sh\necho '" + line + "' >&2\n");
    if (seconds > 0)
        uv.write("sleep " + QByteArray::number(seconds) + "\n");
    uv.write(fails ? "exit 1\n" : "exit 0\n");
    uv.close();
    uv.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The summary step with `key` typed for OpenAI and the test answered by `code` (none: still
// waiting for the answer; 0: the test has not started).
QWidget *summaryWith(Gallery::Context &context, const QString &key, std::optional<int> code)
{
    OnboardingHolder &held = onboardingHolder(context);
    held.server.listen();
    Setup::Services services;
    services.openAI = services.openRouter = services.huggingFace = held.server.url();
    Setup::setServices(services);
    held.server.reply("/v1/models", TestHttpServer::Reply(code.value_or(200), "{\"data\":[]}", code ? 0 : 60000));
    Defaults::standard().set(QStringLiteral("summaryProvider"), QStringLiteral("openAI"));
    held.bench.model().setProvider(SummaryProvider::OpenAI);
    QWidget *window = onboardingWindowAt(held, Step::Summary);
    held.bench.model().setKey(key);
    if (code != 0) {
        held.bench.clock->advance(std::chrono::milliseconds(700));
        if (code)
            static_cast<void>(QTest::qWaitFor([&] { return held.server.count("/v1/models") > 0; }, 5000));
        QTest::qWait(code ? 300 : 50);
    }
    return window;
}

} // namespace

GALLERY_SCENE("onboarding-welcome")
{
    return onboardingWindowAt(onboardingHolder(context), Step::Welcome);
}

GALLERY_SCENE("onboarding-how")
{
    return onboardingWindowAt(onboardingHolder(context), Step::How);
}

// The sound switch not kept by the settings file (a full or read-only home), on the step whose
// text reaches lowest.
GALLERY_SCENE("onboarding-how-unsaved")
{
    QWidget *window = onboardingWindowAt(onboardingHolder(context), Step::How);
    Q_EMIT Defaults::notifier().unwritten(QStringLiteral("uiSounds"));
    return window;
}

GALLERY_SCENE("onboarding-permissions-unsaved")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.permissions().installBrowsers({QStringLiteral("google-chrome")});
    held.bench.permissions().setMicrophone(false);
    held.bench.permissions().refresh();
    QWidget *window = onboardingWindowAt(held, Step::Permissions);
    Q_EMIT Defaults::notifier().unwritten(QStringLiteral("uiSounds"));
    return window;
}

// The microphone missing, with a browser installed: the warning note, the skip button and the
// tallest list.
GALLERY_SCENE("onboarding-permissions")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.permissions().installBrowsers({QStringLiteral("google-chrome")});
    held.bench.permissions().setMicrophone(false);
    held.bench.permissions().refresh();
    return onboardingWindowAt(held, Step::Permissions);
}

GALLERY_SCENE("onboarding-permissions-granted")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.permissions().installBrowsers({QStringLiteral("google-chrome")});
    held.bench.permissions().refresh();
    return onboardingWindowAt(held, Step::Permissions);
}

// No uv: the link to its installation page.
GALLERY_SCENE("onboarding-engine-no-uv")
{
    return onboardingWindowAt(onboardingHolder(context), Step::Engine);
}

GALLERY_SCENE("onboarding-engine-install")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.model().setRecognition(Recognition::Local);
    held.bench.installTool(QStringLiteral("uv"));
    return onboardingWindowAt(held, Step::Engine);
}

GALLERY_SCENE("onboarding-engine-running")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.model().setRecognition(Recognition::Local);
    held.bench.installTool(QStringLiteral("ffmpeg"));
    uvThatPrepares(held.bench,
                   "Downloading torch (2.4.1) from https://files.pythonhosted.org/packages/torch-2.4.1-cp312-cp312-"
                   "manylinux1_x86_64.whl",
                   false, 5);
    held.bench.model().install();
    static_cast<void>(QTest::qWaitFor([&] { return !held.bench.model().prepareDetail().isEmpty(); }, 5000));
    return onboardingWindowAt(held, Step::Engine);
}

GALLERY_SCENE("onboarding-engine-failed")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.model().setRecognition(Recognition::Local);
    held.bench.installTool(QStringLiteral("ffmpeg"));
    uvThatPrepares(held.bench,
                   "error: Failed to download `torch==2.4.1`: request failed after 3 retries: error sending request for "
                   "url (https://files.pythonhosted.org/packages/torch-2.4.1.whl): dns error",
                   true);
    held.bench.model().install();
    static_cast<void>(QTest::qWaitFor([&] { return held.bench.model().prepareJob().isFailed(); }, 5000));
    return onboardingWindowAt(held, Step::Engine);
}

// The cloud chosen before its address is given: the field waits with its hint, "Дальше" is held.
GALLERY_SCENE("onboarding-engine-cloud-no-address")
{
    return onboardingWindowAt(cloudChosen(context, std::nullopt, true), Step::Engine);
}

// An address typed that the installation's key may not travel to.
GALLERY_SCENE("onboarding-engine-cloud-bad-address")
{
    QWidget *window = onboardingWindowAt(cloudChosen(context, std::nullopt, true), Step::Engine);
    if (auto *engine = qobject_cast<EngineStep *>(static_cast<OnboardingWindow *>(window)->screen())) {
        QTest::keyClicks(engine->address()->field(), QStringLiteral("http://llm.example.org"));
        // The line under the field fades from one verdict to the next as the keys come.
        QTest::qWait(400);
    }
    return window;
}

// An address typed with a user and a password: refused, nothing stored.
GALLERY_SCENE("onboarding-engine-cloud-login-address")
{
    QWidget *window = onboardingWindowAt(cloudChosen(context, std::nullopt, true), Step::Engine);
    if (auto *engine = qobject_cast<EngineStep *>(static_cast<OnboardingWindow *>(window)->screen())) {
        QTest::keyClicks(engine->address()->field(), QStringLiteral("https://anna:s3cret@llm.example.org"));
        QTest::qWait(400);
    }
    return window;
}

// The cloud with its address, the components still to fetch.
GALLERY_SCENE("onboarding-engine-cloud-address")
{
    return onboardingWindowAt(cloudChosen(context, QStringLiteral("https://llm.example.org/v1"), true), Step::Engine);
}

// The cloud chosen without uv: the command that gets it, under the row.
GALLERY_SCENE("onboarding-engine-cloud-no-uv")
{
    return onboardingWindowAt(cloudChosen(context, QStringLiteral("http://127.0.0.1:8000"), false), Step::Engine);
}

// Everything in place, with the cloud chosen.
GALLERY_SCENE("onboarding-engine-ready")
{
    OnboardingHolder &held = cloudChosen(context, QStringLiteral("https://stt.example.org/v1"), true);
    held.bench.markPrepared(QStringLiteral("cloud"));
    return onboardingWindowAt(held, Step::Engine);
}

GALLERY_SCENE("onboarding-summary-empty")
{
    return summaryWith(context, QString(), 0);
}

GALLERY_SCENE("onboarding-summary-checking")
{
    return summaryWith(context, QStringLiteral("sk-proj-0123456789abcdef"), std::nullopt);
}

GALLERY_SCENE("onboarding-summary-ok")
{
    return summaryWith(context, QStringLiteral("sk-proj-0123456789abcdef"), 200);
}

GALLERY_SCENE("onboarding-summary-refused")
{
    return summaryWith(context, QStringLiteral("sk-proj-0123456789abcdef"), 401);
}

// The password store refused the key: the reason, in place of the test's result.
GALLERY_SCENE("onboarding-summary-not-stored")
{
    QWidget *window = summaryWith(context, QStringLiteral("sk-proj-0123456789abcdef"), 0);
    auto *bench = &static_cast<OnboardingHolder *>(context.keep->children().constLast())->bench;
    bench->secrets().failStores = true;
    bench->model().saveKey(bench->setup());
    // The reason fades in over the empty line.
    QTest::qWait(400);
    return window;
}

// Summaries by the cloud before its address is given: the field in the key's place.
GALLERY_SCENE("onboarding-summary-cloud-no-address")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.model().setProvider(SummaryProvider::Cloud);
    return onboardingWindowAt(held, Step::Summary);
}

GALLERY_SCENE("onboarding-summary-cloud")
{
    OnboardingHolder &held = onboardingHolder(context);
    Defaults::standard().set(QStringLiteral("cloudURL"), QStringLiteral("https://llm.example.org"));
    held.bench.model().setProvider(SummaryProvider::Cloud);
    return onboardingWindowAt(held, Step::Summary);
}

GALLERY_SCENE("onboarding-browser-waiting")
{
    return onboardingWindowAt(onboardingHolder(context), Step::Browser);
}

// Connected, with Yandex Browser installed.
GALLERY_SCENE("onboarding-browser-connected")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.permissions().installBrowsers({QStringLiteral("yandex-browser")});
    held.bench.permissions().refresh();
    held.bench.extension().saw(std::nullopt, QStringLiteral("1.4.2"));
    return onboardingWindowAt(held, Step::Browser);
}

GALLERY_SCENE("onboarding-browser-no-folder")
{
    BrowserStep::Places places;
    return onboardingWindowAt(onboardingHolder(context), Step::Browser, places);
}

// A first run with nothing set up: no uv, no tray host (offscreen there never is one).
GALLERY_SCENE("onboarding-done")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.permissions().setSystemAudio(false);
    held.bench.permissions().refresh();
    held.bench.model().setProvider(SummaryProvider::OpenAI);
    return onboardingWindowAt(held, Step::Done);
}

// No sound server running: the recording card names it.
GALLERY_SCENE("onboarding-done-no-sound-server")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.permissions().setSoundServer(false);
    held.bench.permissions().refresh();
    return onboardingWindowAt(held, Step::Done);
}

// uv in place but the cloud chosen without its address; summaries by OpenAI with a key typed.
GALLERY_SCENE("onboarding-done-cloud-no-address")
{
    OnboardingHolder &held = cloudChosen(context, std::nullopt, true);
    held.bench.model().setProvider(SummaryProvider::OpenAI);
    held.bench.model().setKey(QStringLiteral("sk-proj-0123456789abcdef"));
    return onboardingWindowAt(held, Step::Done);
}

GALLERY_SCENE("onboarding-done-ready")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.markPrepared(QStringLiteral("local"));
    held.bench.model().setRecognition(Recognition::Local);
    held.bench.model().setProvider(SummaryProvider::OpenRouter);
    Keychain::write(QStringLiteral("openrouter"), QStringLiteral("sk-or-v1-abc"));
    held.bench.extension().saw(std::nullopt, QStringLiteral("1.4.2"));
    return onboardingWindowAt(held, Step::Done);
}
