#include "gallery.h"

#include "onboarding/onboardingmodel.h"
#include "onboardingscene.h"
#include "permissions/views/permissionslist.h"
#include "permissionsbench.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Keeps the model of a scene alive until its picture is taken.
class BenchHolder : public QObject {
public:
    BenchHolder(const QString &folder, QObject *parent) : QObject(parent), bench(folder) {}
    PermissionsBench bench;
};

// A model read once, with two browsers installed. Default: no microphone (the one refused
// permission), sound output and notifications in place, no extension. `settled`: everything in
// place and the extension in contact, but the session has switched the autostart entry off.
Permissions &readModel(Gallery::Context &context, bool settled)
{
    auto *holder = new BenchHolder(context.folder, context.keep);
    PermissionsBench &bench = holder->bench;
    bench.installBrowsers({QStringLiteral("google-chrome"), QStringLiteral("yandex-browser")});
    if (settled) {
        bench.extensionSeen();
        QDir().mkpath(QFileInfo(bench.autostartFile()).absolutePath());
        QFile entry(bench.autostartFile());
        if (entry.open(QIODevice::WriteOnly))
            entry.write("[Desktop Entry]\nType=Application\nName=Talvoren\nExec=talvoren --autostart\nHidden=true\n");
    } else {
        bench.setMicrophone(false);
    }
    bench.refresh();
    return bench.permissions();
}

QWidget *sheetWith(PermissionStyle style, int width, Gallery::Context &context, bool settled = false)
{
    QWidget *sheet = Gallery::panel();
    sheet->setFixedWidth(width);
    static_cast<QVBoxLayout *>(sheet->layout())->addWidget(new PermissionsList(style, readModel(context, settled)));
    return sheet;
}

} // namespace

// The onboarding's permissions step in its window with no sound server running: both required
// rows say so, each with how to start one.
GALLERY_SCENE("permissions-onboarding-no-sound-server")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.permissions().setSoundServer(false);
    held.bench.permissions().refresh();
    return onboardingWindowAt(held, OnboardingModel::Step::Permissions);
}

// The onboarding's permissions step in its window with a server but neither a microphone nor an
// output, on a desktop with no sound settings program: no button, the line says what to install.
GALLERY_SCENE("permissions-onboarding-no-sound-settings")
{
    OnboardingHolder &held = onboardingHolder(context);
    held.bench.permissions().setMicrophone(false);
    held.bench.permissions().setSystemAudio(false);
    held.bench.permissions().setSoundSettings(false);
    held.bench.permissions().refresh();
    return onboardingWindowAt(held, OnboardingModel::Step::Permissions);
}

// The settings window's permissions tab with no sound server running.
GALLERY_SCENE("permissions-no-sound-server")
{
    auto *holder = new BenchHolder(context.folder, context.keep);
    holder->bench.setSoundServer(false);
    holder->bench.refresh();
    QWidget *sheet = Gallery::panel();
    sheet->setFixedWidth(560);
    static_cast<QVBoxLayout *>(sheet->layout())->addWidget(new PermissionsList(PermissionStyle::Native, holder->bench.permissions()));
    return sheet;
}

// The settings window's permissions tab: the microphone refused, one row per browser.
GALLERY_SCENE("permissions")
{
    return sheetWith(PermissionStyle::Native, 560, context);
}

// The onboarding's permissions step: the required and the optional panel.
GALLERY_SCENE("permissions-onboarding")
{
    return sheetWith(PermissionStyle::Onboarding, 520, context);
}

// The onboarding once the extension is in contact, with the login item switched off by the
// session.
GALLERY_SCENE("permissions-onboarding-settled")
{
    return sheetWith(PermissionStyle::Onboarding, 520, context, true);
}
