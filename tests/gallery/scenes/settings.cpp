#include "gallery.h"

#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "permissionsbench.h"
#include "services/defaults.h"
#include "services/keychain.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "settings/summarysettings.h"
#include "testenv.h"

namespace {

// Keeps the models of a scene alive until its picture is taken.
class Models : public QObject {
public:
    Models(const QString &folder, QObject *parent) : QObject(parent), bench(folder)
    {
        Keychain::setStore(secrets);
        bench.setMicrophone(false);
        bench.refresh();
    }
    ~Models() override { Keychain::setStore(nullptr); }

    PermissionsBench bench;
    Setup setup;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

void storeKey(Models &models, const QString &account, const QString &key)
{
    models.secrets->store(QString::fromLatin1(Keychain::service), account, key.toUtf8());
}

// The settings screen at `tab`, over models where the summary key is refused and the
// microphone is missing, so two tabs carry the warning mark.
QWidget *screen(Gallery::Context &context, SettingsTab tab, const std::function<void(Models &)> &prepare = {})
{
    Defaults::resetStandard();
    auto *models = new Models(context.folder, context.keep);
    models->setup.setEngine(Setup::Status::ok(QStringLiteral("Всё на месте")));
    models->setup.setSummary(Setup::Status::problem(QStringLiteral("Ключ OpenAI не подошёл")));
    models->setup.setHuggingFace(Setup::Status::ok(QStringLiteral("Модель спикеров — в приложении")));
    Settings::setSummaryProvider(SummaryProvider::OpenAI);
    storeKey(*models, QStringLiteral("openai"), QStringLiteral("sk-proj-0123456789abcdef"));
    if (prepare)
        prepare(*models);
    SettingsRoute::shared().setTab(tab);
    return new SettingsScreen(SettingsModels{models->setup, models->bench.permissions()});
}

} // namespace

GALLERY_SCENE("settings-general")
{
    return screen(context, SettingsTab::General);
}

GALLERY_SCENE("settings-recording")
{
    return screen(context, SettingsTab::Recording);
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
