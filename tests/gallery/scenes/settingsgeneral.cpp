// The page "Основные" at its full height and in its states, and its two confirmations.
#include "gallery.h"

#include "engine/setup.h"
#include "fulldisk.h"
#include "libraryfixture.h"
#include "permissionsbench.h"
#include "services/defaults.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/workpools.h"
#include "settings/audioretention.h"
#include "settings/confirmationdialog.h"
#include "settings/generalsettings.h"
#include "settings/librarylocation.h"
#include "settings/libraryrows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>

namespace {

// Answers every folder dialog with one folder.
class OneFolder : public FolderChooser {
public:
    explicit OneFolder(QString folder) : m_folder(std::move(folder)) {}
    void choose(QWidget *, const FolderRequest &, std::function<void(std::optional<QString>)> done) override
    {
        done(m_folder);
    }

private:
    QString m_folder;
};

class Models : public QObject {
public:
    Models(const QString &folder, QObject *parent) : QObject(parent), bench(folder) { bench.refresh(); }
    PermissionsBench bench;
    Setup setup;
};

void writeFile(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(bytes, 'a'));
}

// A library in the user's data folder, as a first run makes it, with a few months of meetings
// and their audio.
Library *library(Gallery::Context &context)
{
    const QString root = Paths::defaultLibrary();
    QDir(root).removeRecursively();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 6; ++i) {
        MeetingSpec spec;
        spec.folder = QStringLiteral("Созвон %1").arg(i + 1);
        spec.date = now.addDays(-25 * i);
        LibraryFixture::write(root, spec);
        writeFile(root + QLatin1Char('/') + spec.folder + QStringLiteral("/audio.m4a"), 38'000'000 + i * 1'700'000);
    }
    Library *opened = LibraryFixture::open(LibraryFixture::options(root)).release();
    opened->setParent(context.keep);
    return opened;
}

void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The page as tall as its content at its width, so that nothing scrolls.
void fit(GeneralSettings *shown)
{
    shown->setAttribute(Qt::WA_DontShowOnScreen);
    shown->setFixedSize(651, 4000);
    shown->show();
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        shown->column()->layout()->activate();
    }
    int bottom = 0;
    for (QWidget *block : shown->column()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (block->isVisible())
            bottom = std::max(bottom, block->geometry().bottom());
    shown->setFixedHeight(bottom + 1 + shown->column()->layout()->contentsMargins().bottom());
}

// The page at its full height with its size note, over a fresh settings file.
GeneralSettings *page(Gallery::Context &context, const std::function<void(Models &)> &prepare = {},
                      Library **made = nullptr, const std::function<void(SettingsModels &, GeneralSettings::World &)> &lend = {})
{
    QFile::remove(Paths::settingsFile());
    Defaults::resetStandard();
    auto *models = new Models(context.folder, context.keep);
    if (prepare)
        prepare(*models);
    SettingsModels lent{models->setup, models->bench.permissions()};
    lent.library = library(context);
    if (made)
        *made = lent.library;
    GeneralSettings::World world;
    world.chooser = std::make_shared<OneFolder>(QDir::homePath() + QStringLiteral("/Внешний диск"));
    world.rootIsOverridden = [] { return false; };
    // No picture moves anything.
    world.move = [](const QString &, const QString &to) {
        return std::optional<QString>(QStringLiteral("Не удалось создать папку %1").arg(QFileInfo(to).absolutePath()));
    };
    if (lend)
        lend(lent, world);
    auto *shown = new GeneralSettings(lent, world);
    shown->retention()->measure();
    waitFor([shown] { return shown->retention()->used().has_value(); });
    fit(shown);
    return shown;
}

// One of the page's confirmations, taken out of its page to be drawn alone.
QWidget *confirmation(Gallery::Context &context, const std::function<ConfirmationDialog *(GeneralSettings &)> &open)
{
    GeneralSettings *shown = page(context);
    ConfirmationDialog *box = open(*shown);
    if (!box)
        return shown;
    box->setParent(nullptr, Qt::Dialog);
    box->setWindowModality(Qt::NonModal);
    // The page goes with the picture's other models.
    QObject::connect(context.keep, &QObject::destroyed, [shown] { delete shown; });
    return box;
}

} // namespace

GALLERY_SCENE("settings-general-page")
{
    return page(context);
}

// Starting at login switched off by the session, the export on, a move refused.
GALLERY_SCENE("settings-general-states")
{
    GeneralSettings *shown = page(context, [](Models &models) {
        QFile entry(models.bench.autostartFile());
        QDir().mkpath(QFileInfo(entry).absolutePath());
        if (entry.open(QIODevice::WriteOnly))
            entry.write("[Desktop Entry]\nType=Application\nExec=talvoren --autostart\nHidden=true\n");
        entry.close();
        models.bench.refresh();
        Settings::setExportFolder(QDir::homePath() + QStringLiteral("/Документы/Obsidian/Встречи с очень длинным "
                                                                      "названием хранилища заметок"));
        Settings::setExportParts(5);
        Settings::setAppearance(Appearance::Dark);
        Settings::setUiSounds(false);
        Settings::setKeepAudioDays(90);
    });
    shown->location()->move(QStringLiteral("/media/usb/Talvoren"));
    waitFor([shown] { return shown->location()->moveProblem().has_value(); });
    fit(shown);
    return shown;
}

namespace {

// The page with "Перенести…" pressed and a disk too small for the library chosen, as a tmpfs that
// lives as long as the picture; none where no file system can be mounted.
GeneralSettings *smallDiskChosen(Gallery::Context &context, bool measured)
{
    auto *disk = new FullDisk(64 * 1024);
    QObject::connect(context.keep, &QObject::destroyed, [disk] { delete disk; });
    if (!disk->mounted())
        return nullptr;
    GeneralSettings *shown = page(context, {}, nullptr, [disk](SettingsModels &, GeneralSettings::World &world) {
        world.chooser = std::make_shared<OneFolder>(disk->path());
    });
    if (!measured)
        Gallery::holdPool(WorkPools::bulk(), context.keep);
    shown->location()->chooseLibraryFolder();
    if (measured)
        waitFor([shown] { return !shown->location()->isChecking(); });
    fit(shown);
    return shown;
}

} // namespace

// The room on the other disk being measured before asking.
GALLERY_SCENE("settings-general-measuring")
{
    return smallDiskChosen(context, false);
}

// The disk too small: refused with both sizes, nothing asked.
GALLERY_SCENE("settings-general-no-room")
{
    return smallDiskChosen(context, true);
}

// A move that went through, and a restart that could not begin.
GALLERY_SCENE("settings-general-relaunch-failed")
{
    GeneralSettings *shown = page(context, {}, nullptr, [](SettingsModels &lent, GeneralSettings::World &world) {
        world.move = [](const QString &, const QString &) { return std::optional<QString>(); };
        lent.relaunch = [] { return false; };
    });
    shown->location()->move(QDir::homePath() + QStringLiteral("/Внешний диск/Talvoren"));
    waitFor([shown] { return shown->location()->moveProblem().has_value(); });
    fit(shown);
    return shown;
}

// A move under way.
GALLERY_SCENE("settings-general-moving")
{
    Library *moved = nullptr;
    GeneralSettings *shown = page(context, {}, &moved);
    moved->setMoving(true);
    fit(shown);
    return shown;
}

GALLERY_SCENE("settings-general-move-confirmation")
{
    return confirmation(context, [](GeneralSettings &shown) {
        shown.location()->chooseLibraryFolder();
        return shown.libraryRows()->moveConfirmation();
    });
}

GALLERY_SCENE("settings-general-retention-confirmation")
{
    return confirmation(context, [](GeneralSettings &shown) {
        shown.retention()->choose(30);
        return shown.libraryRows()->retentionConfirmation();
    });
}
