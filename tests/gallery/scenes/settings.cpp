#include "gallery.h"

#include "engine/engine.h"
#include "engine/enginesettings.h"
#include "engine/setupjob.h"
#include "engine/setup.h"
#include "fakehotkeys.h"
#include "library/glossary.h"
#include "permissionsbench.h"
#include "recordingbench.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "services/keychain.h"
#include "services/paths.h"
#include "services/settings.h"
#include "settings/settingsroute.h"
#include "settings/librariesrow.h"
#include "settings/providerrows.h"
#include "settings/secretedits.h"
#include "settings/settingscontrols.h"
#include "settings/settingsform.h"
#include "settings/hotkeyrow.h"
#include "settings/recognitionsection.h"
#include "settings/recordingsettings.h"
#include "settings/settingsscreen.h"
#include "settings/sitessection.h"
#include "settings/summarysettings.h"
#include "testenv.h"
#include "testhttpserver.h"
#include "ui/themedlabel.h"
#include "ui/toggleswitch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

namespace {

// Keeps the models of a scene alive until its picture is taken.
class Models : public QObject {
public:
    Models(const QString &folder, QObject *parent)
        : QObject(parent), rig(folder), bench(rig.permissions()), setup(rig.setup()), recorder(&rig.recorder()),
          keys(rig.keys()), glossary(folder)
    {
        // Checks a picture sets off reach nothing beyond this machine.
        Setup::Services nowhere;
        nowhere.openAI = nowhere.openRouter = nowhere.huggingFace =
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        Setup::setServices(nowhere);
        Keychain::setStore(secrets);
        bench.setMicrophone(false);
        bench.refresh();
    }
    ~Models() override
    {
        // A preparation a picture left running ends with it.
        Engine::preparation().cancel();
        QElapsedTimer waited;
        waited.start();
        while (Engine::preparation().isRunning() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Keychain::setStore(nullptr);
        Setup::resetServices();
    }

    RecordingBench rig;
    PermissionsBench &bench;
    Setup &setup;
    Recorder *recorder;
    FakeHotKeys *keys;
    Glossary glossary;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();

    SettingsModels models()
    {
        SettingsModels made = rig.models();
        made.library = &rig.library();
        made.glossary = &glossary;
        return made;
    }
};

void storeKey(Models &models, const QString &account, const QString &key)
{
    models.secrets->store(QString::fromLatin1(Keychain::service), account, key.toUtf8());
}

// The settings screen at `tab`, over models where the summary key is refused and the
// microphone is missing, so two tabs carry the warning mark.
QWidget *screen(Gallery::Context &context, SettingsTab tab, const std::function<void(Models &)> &prepare = {},
               Models **made = nullptr)
{
    // Each picture starts from no settings at all.
    QFile::remove(Paths::settingsFile());
    Defaults::resetStandard();
    auto *models = new Models(context.folder, context.keep);
    if (made)
        *made = models;
    models->setup.setEngine(Setup::Status::ok(QStringLiteral("Всё на месте")));
    models->setup.setSummary(Setup::Status::problem(QStringLiteral("Ключ OpenAI не подошёл")));
    models->setup.setHuggingFace(Setup::Status::ok(QStringLiteral("Модель спикеров — в приложении")));
    Settings::setSummaryProvider(SummaryProvider::OpenAI);
    storeKey(*models, QStringLiteral("openai"), QStringLiteral("sk-proj-0123456789abcdef"));
    if (prepare)
        prepare(*models);
    SettingsRoute::shared().setTab(tab);
    return new SettingsScreen(models->models());
}

} // namespace

GALLERY_SCENE("settings-general")
{
    return screen(context, SettingsTab::General);
}

// A choice the settings file did not take (a full or read-only home).
GALLERY_SCENE("settings-general-unsaved")
{
    QWidget *shown = screen(context, SettingsTab::General);
    Q_EMIT Defaults::notifier().unwritten(QStringLiteral("appearance"));
    return shown;
}

namespace {

// A few stand-ins for installed applications: Debian's Chromium and Firefox, Zoom with an icon
// file of its own, Telegram from Flatpak and Slack. The icon themes of the gallery's machine
// are not asked, so the rows show the program's own drawings where no file is given.
void installApps(Models &models)
{
    PermissionsBench &bench = models.bench;
    const QString icon = QDir(bench.applicationsFolder(PermissionsBench::AppPlace::System)).filePath(QStringLiteral("zoom.png"));
    QDir().mkpath(QFileInfo(icon).absolutePath());
    QImage tile(96, 96, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x0B5CFF));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(4, 4, 88, 88), 22, 22);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(22, 34, 36, 28), 6, 6);
        painter.drawPolygon(QPolygonF({QPointF(62, 44), QPointF(76, 36), QPointF(76, 60), QPointF(62, 52)}));
    }
    tile.save(icon);
    bench.installApp(QStringLiteral("chromium"), QStringLiteral("chromium"));
    bench.installApp(QStringLiteral("firefox-esr"), QStringLiteral("firefox-esr"));
    bench.installApp(QStringLiteral("Zoom"), icon);
    bench.installApp(QStringLiteral("org.telegram.desktop"), QStringLiteral("org.telegram.desktop"),
                     PermissionsBench::AppPlace::Flatpak);
    bench.installApp(QStringLiteral("slack"));
}

// Waits (a few seconds at most) until the recording page has read the installed applications.
void untilAppsShown(RecordingSettings *page)
{
    QElapsedTimer waited;
    waited.start();
    while (!page->hasApps() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The recording page on its own at its full height, as the screen scrolls through it.
QWidget *recordingPage(Gallery::Context &context, bool autoRecord,
                       const std::function<void(Models &, RecordingSettings &)> &then)
{
    QFile::remove(Paths::settingsFile());
    Defaults::resetStandard();
    auto *models = new Models(context.folder, context.keep);
    installApps(*models);
    models->recorder->setAutoRecord(autoRecord);
    auto *page = new RecordingSettings(models->models());
    untilAppsShown(page);
    if (then)
        then(*models, *page);
    // The disclosure arrow turns on a spring; the picture shows where it comes to rest.
    QElapsedTimer settled;
    settled.start();
    while (settled.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Laid out at the screen's width first, so wrapped lines know how tall they are.
    page->resize(651, 600);
    page->show();
    QCoreApplication::processEvents();
    QLayout *column = page->column()->layout();
    const int width = page->viewport()->width();
    page->setFixedSize(651, column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height());
    return page;
}

} // namespace

// Auto-record on, a few applications installed, the microphone missing.
GALLERY_SCENE("settings-recording")
{
    Models *models = nullptr;
    QWidget *shown = screen(context, SettingsTab::Recording, [](Models &made) {
        installApps(made);
        made.recorder->setAutoRecord(true);
    }, &models);
    untilAppsShown(static_cast<RecordingSettings *>(static_cast<SettingsScreen *>(shown)->page()));
    return shown;
}

// The whole page: the known services unfolded with one switched off, an own site and "*", and
// a hot key that another program holds.
GALLERY_SCENE("settings-recording-page")
{
    return recordingPage(context, true, [](Models &models, RecordingSettings &page) {
        Settings::setAutoRecordSites(QStringLiteral("# свои сайты\nmeet.google.com\nteams.microsoft.com\nteams.live.com\n"
                                                    "teams.cloud.microsoft\nzoom.us\nwebex.com\nwhereby.com\nmeet.jit.si\n"
                                                    "8x8.vc\ntelemost.yandex.ru\ntelemost.360.yandex.ru\nsalutejazz.ru\n"
                                                    "jazz.sber.ru\ncalls.vk.com\ncalls.vk.ru\nvk.com/call\nvk.ru/call\n"
                                                    "ktalk.ru\nmeet.example.org/rooms\n*\n"));
        page.sitesSection()->servicesShown().setValue(true);
        page.sitesSection()->field()->setText(QStringLiteral("intranet"));
        models.keys->answers.insert(QStringLiteral("controlOptionR"), 10);
        page.hotKeyRow()->picker()->pick(QStringLiteral("controlOptionR"));
    });
}

// Auto-record off: everything below the first section is dimmed.
GALLERY_SCENE("settings-recording-off")
{
    return recordingPage(context, false, {});
}

GALLERY_SCENE("settings-glossary")
{
    return screen(context, SettingsTab::Glossary);
}

GALLERY_SCENE("settings-extension")
{
    return screen(context, SettingsTab::Extension);
}

GALLERY_SCENE("settings-permissions")
{
    return screen(context, SettingsTab::Permissions);
}

GALLERY_SCENE("settings-about")
{
    return screen(context, SettingsTab::About);
}

// Recognition and summaries in the cloud service; its address is set.
GALLERY_SCENE("settings-summary-cloud")
{
    return screen(context, SettingsTab::Summary, [](Models &models) {
        Settings::setRecognition(Recognition::Cloud);
        Settings::setSummaryProvider(SummaryProvider::Cloud);
        Defaults::standard().set(QStringLiteral("cloudURL"), QStringLiteral("https://stt.example.org:8443/v1"));
        models.setup.setSummary(Setup::Status::ok(QStringLiteral("Облачный сервис отвечает")));
    });
}

// Recognition in the cloud with no address yet: the field waits with its hint, the footer says
// that nothing is set up.
GALLERY_SCENE("settings-summary-cloud-no-address")
{
    return screen(context, SettingsTab::Summary, [](Models &) { Settings::setRecognition(Recognition::Cloud); });
}

// An address the installation's key may not travel to: the field shows it with what is wrong.
GALLERY_SCENE("settings-summary-cloud-bad-address")
{
    return screen(context, SettingsTab::Summary, [](Models &) {
        Settings::setRecognition(Recognition::Cloud);
        Defaults::standard().set(QStringLiteral("cloudURL"), QStringLiteral("http://stt.example.org/v1"));
    });
}

// An address with a user and a password, left in the settings from before: the field shows it
// with what is wrong, and nothing is given that address.
GALLERY_SCENE("settings-summary-cloud-login-address")
{
    return screen(context, SettingsTab::Summary, [](Models &) {
        Settings::setRecognition(Recognition::Cloud);
        Defaults::standard().set(QStringLiteral("cloudURL"), QStringLiteral("https://anna:s3cret@stt.example.org/v1"));
    });
}

// A typed key the password store refused: the line says so, the field keeps what was typed.
GALLERY_SCENE("settings-summary-key-not-kept")
{
    Models *models = nullptr;
    QWidget *shown = screen(
        context, SettingsTab::Summary,
        [](Models &models) {
            Settings::setRecognition(Recognition::Local);
            models.secrets->items.clear();
            models.secrets->failStores = true;
        },
        &models);
    auto *page = static_cast<SummarySettings *>(static_cast<SettingsScreen *>(shown)->page());
    QLineEdit *field = page->provider()->keyField();
    field->setText(QStringLiteral("sk-proj-0123456789abcdef"));
    Q_EMIT field->textEdited(field->text());
    page->provider()->keys().flush();
    return shown;
}

// Recognition on this computer without its libraries, OpenAI with a model of the user's own,
// the speaker model not here yet.
GALLERY_SCENE("settings-summary-local")
{
    return screen(context, SettingsTab::Summary, [](Models &models) {
        Settings::setRecognition(Recognition::Local);
        Settings::setSummaryModel(SummaryProvider::OpenAI, QStringLiteral("gpt-4.1-mini"));
        Settings::setSummaryDetail(QStringLiteral("detailed"));
        Settings::setSummaryNotes(QStringLiteral("Задачи начинай с глагола.\nСуммы пиши в рублях."));
        models.setup.setSummary(Setup::Status::problem(
            QStringLiteral("Модели «gpt-4.1-mini» у OpenAI нет — проверь название")));
        models.setup.setHuggingFace(Setup::Status::problem(QStringLiteral("Нет токена Hugging Face — без него спикеров не разметить")));
    });
}

// OpenRouter with its key working.
GALLERY_SCENE("settings-summary-openrouter")
{
    return screen(context, SettingsTab::Summary, [](Models &models) {
        Settings::setRecognition(Recognition::Cloud);
        Settings::setSummaryProvider(SummaryProvider::OpenRouter);
        storeKey(models, QStringLiteral("openrouter"), QStringLiteral("sk-or-v1-0123456789"));
        models.setup.setSummary(Setup::Status::ok(QStringLiteral("Ключ OpenRouter работает")));
    });
}

// The whole page "Расшифровка" at its full height, as the screen scrolls through it: recognition
// on this computer, OpenAI with a model of the user's own, the speaker model not here yet.
GALLERY_SCENE("settings-summary-page")
{
    QFile::remove(Paths::settingsFile());
    Defaults::resetStandard();
    auto *models = new Models(context.folder, context.keep);
    models->setup.setSummary(Setup::Status::ok(QStringLiteral("Ключ OpenAI работает")));
    models->setup.setHuggingFace(Setup::Status::problem(QStringLiteral("Токен рабочий, но условия модели не приняты")));
    Settings::setRecognition(Recognition::Local);
    Settings::setSummaryProvider(SummaryProvider::OpenAI);
    Settings::setSummaryModel(SummaryProvider::OpenAI, QStringLiteral("gpt-4.1-mini"));
    Settings::setSummaryNotes(QStringLiteral("Задачи начинай с глагола.\nСуммы пиши в рублях.\nИмена — как в глоссарии.\n"
                                             "В конце — открытые вопросы.\nБез вступлений.\nИ ещё строка."));
    auto *page = new SummarySettings(SettingsModels{models->setup, models->bench.permissions()});
    page->setFixedSize(651, page->column()->sizeHint().height());
    return page;
}

namespace {

// A stand-in for uv in the tools folder, which the engine looks in first.
bool standInUV(const QByteArray &body)
{
    QDir().mkpath(Engine::tools());
    QFile uv(Engine::tools() + QStringLiteral("/uv"));
    if (!uv.open(QIODevice::WriteOnly | QIODevice::Truncate) || uv.write("#!/bin/sh\n" + body + "\n") < 0)
        return false;
    uv.close();
    return uv.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The recognition page with the libraries row after a press of "Скачать", once `until` holds.
QWidget *preparing(Gallery::Context &context, const QByteArray &uv, const std::function<bool(LibrariesRow &)> &until)
{
    Models *models = nullptr;
    QWidget *shown =
        screen(context, SettingsTab::Summary, [](Models &) { Settings::setRecognition(Recognition::Local); }, &models);
    if (!standInUV(uv))
        return shown;
    auto *page = static_cast<SummarySettings *>(static_cast<SettingsScreen *>(shown)->page());
    LibrariesRow &row = *page->recognition()->librariesRow();
    row.prepareLocal();
    QElapsedTimer waited;
    waited.start();
    while (!until(row) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The end of a run checks the setup again; the picture keeps the key's status as it was.
    QElapsedTimer settled;
    settled.start();
    while (settled.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    models->setup.setSummary(Setup::Status::ok(QStringLiteral("Ключ OpenAI работает")));
    return shown;
}

} // namespace

// The libraries being fetched: uv's latest line under the title, the spinner in the button's place.
GALLERY_SCENE("settings-summary-libraries-running")
{
    return preparing(context,
                     "echo 'Resolved 143 packages in 2.14s' >&2\n"
                     "echo 'Downloading torch (750.2MiB)' >&2\nexec sleep 30",
                     [](LibrariesRow &row) { return row.subtitle().startsWith(QStringLiteral("Downloading")); });
}

// A preparation that failed: its text under the title, and the button again.
GALLERY_SCENE("settings-summary-libraries-failed")
{
    return preparing(context,
                     "echo 'error: Failed to download `torch==2.5.1`: Connection reset by peer (os error 104)' >&2\n"
                     "exit 1",
                     [](LibrariesRow &row) { return row.state() == LibrariesRow::State::Failed; });
}

// The form kit on its own: disclosure rows shut and open, a switch, a cut subtitle, a copy
// button, a link and footers.
GALLERY_SCENE("settings-kit")
{
    auto *page = new SettingsPage;
    auto *shut = new SettingsFlag(false, page);
    auto *open = new SettingsFlag(true, page);
    SettingsSection *section = page->addSection(QStringLiteral("Автозапись"));
    auto *apps = section->addRow(new DisclosureRow(QStringLiteral("Приложения"), *shut));
    apps->setSubtitle(QStringLiteral("Zoom, Telegram, Microsoft Teams и ещё девять"));
    apps->setValue(QStringLiteral("12"));
    section->addRow(new DisclosureRow(QStringLiteral("Сайты встреч"), *open));
    auto *toggle = new ToggleSwitch(QStringLiteral("Google Meet"));
    toggle->setOn(true);
    section->addRow(QStringLiteral("Google Meet"), toggle);
    SettingsRow *cut = section->addRow(QStringLiteral("Папка"), settingsCopyButton(QStringLiteral("Скопировать путь"),
                                                                                    QStringLiteral("/home/user")));
    cut->setSubtitle(QStringLiteral("/home/user/.local/share/Talvoren/Записи/Созвон 05.03.2026 14-07-09/и ещё очень длинный путь"));
    section->addFooter(QStringLiteral("Созвоны в приложениях и на сайтах из этого списка записываются сами; остальные — "
                                      "по кнопке в трее или сочетанию клавиш."));
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(settingsLink(QStringLiteral("Как это работает"), 11.5));
    row->addStretch(1);
    section->addFooter(line);
    page->setFixedSize(651, 520);
    return page;
}
