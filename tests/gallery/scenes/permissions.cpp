#include "gallery.h"

#include "permissions/views/permissionslist.h"
#include "permissionsbench.h"

namespace {

// Keeps the model of a scene alive until its picture is taken.
class BenchHolder : public QObject {
public:
    BenchHolder(const QString &folder, QObject *parent) : QObject(parent), bench(folder) {}
    PermissionsBench bench;
};

// A model read once: no microphone (the one refused permission), sound output and
// notifications in place, two browsers without the extension.
Permissions &readModel(Gallery::Context &context)
{
    auto *holder = new BenchHolder(context.folder, context.keep);
    PermissionsBench &bench = holder->bench;
    bench.setMicrophone(false);
    bench.installBrowsers({QStringLiteral("google-chrome"), QStringLiteral("yandex-browser")});
    bench.refresh();
    return bench.permissions();
}

QWidget *sheetWith(PermissionStyle style, int width, Gallery::Context &context)
{
    QWidget *sheet = Gallery::panel();
    sheet->setFixedWidth(width);
    static_cast<QVBoxLayout *>(sheet->layout())->addWidget(new PermissionsList(style, readModel(context)));
    return sheet;
}

} // namespace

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
