// The settings screen at the glossary, extension, about and permissions tabs, in the states a
// user meets: a glossary with a refused edit, an extension never heard from and one on line, the
// engine block open and closed.
#include "gallery.h"

#include "engine/engine.h"
#include "engine/setup.h"
#include "library/glossary.h"
#include "permissionsbench.h"
#include "services/defaults.h"
#include "services/keychain.h"
#include "services/paths.h"
#include "settings/glossaryadding.h"
#include "settings/glossaryfields.h"
#include "settings/glossaryrow.h"
#include "settings/glossarysettings.h"
#include "settings/extensionsettings.h"
#include "settings/aboutsettings.h"
#include "settings/enginestatus.h"
#include "settings/settingscontrols.h"
#include "recording/bridge/extensionlink.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "testenv.h"
#include "testhttpserver.h"
#include "ui/buttonstyles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

// Keeps the models of a scene alive until its picture is taken.
class PageModels : public QObject {
public:
    PageModels(const QString &folder, QObject *parent)
        : QObject(parent), bench(folder), glossary(folder + QStringLiteral("/library"))
    {
        Setup::Services nowhere;
        nowhere.openAI = nowhere.openRouter = nowhere.huggingFace =
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        Setup::setServices(nowhere);
        Keychain::setStore(secrets);
        bench.refresh();
        setup.setEngine(Setup::Status::ok(QStringLiteral("Всё на месте")));
        setup.setSummary(Setup::Status::ok(QStringLiteral("Ключ OpenAI работает")));
        setup.setHuggingFace(Setup::Status::ok(QStringLiteral("Модель спикеров — в приложении")));
    }
    ~PageModels() override
    {
        Keychain::setStore(nullptr);
        Setup::resetServices();
    }

    PermissionsBench bench;
    Setup setup;
    Glossary glossary;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

PageModels &models(Gallery::Context &context)
{
    QFile::remove(Paths::settingsFile());
    Defaults::resetStandard();
    QDir(context.folder).mkpath(QStringLiteral("library"));
    return *new PageModels(context.folder, context.keep);
}

SettingsScreen *screen(PageModels &models, SettingsTab tab)
{
    SettingsRoute::shared().setTab(tab);
    SettingsModels pages{models.setup, models.bench.permissions(), Clock::steady()};
    pages.glossary = &models.glossary;
    return new SettingsScreen(pages);
}

const QString someTerms = QStringLiteral(
    "Kubernetes ← кубернетис, кубер\n"
    "Талворен ← талворин, тальворен\n"
    "Анна Коваленко ← коваленка\n"
    "# проекты\n"
    "Сбербанк Онлайн\n"
    "Jira ← джира, жира\n"
    "Grafana ← графана\n"
    "PostgreSQL ← постгрес, постгре, пэ-гэ\n"
    "Ретроспектива\n");

// Lets a spring (a disclosure row's arrow) come to rest before the picture is taken.
void settleMotion()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// A glossary of eight entries with the search row; the second row's edit was refused.
GALLERY_SCENE("settings-glossary-list")
{
    PageModels &m = models(context);
    m.glossary.setText(someTerms);
    SettingsScreen *shown = screen(m, SettingsTab::Glossary);
    auto *page = static_cast<GlossarySettings *>(shown->page());
    GlossaryRow *row = page->rows().value(1);
    if (row) {
        row->termField()->setText(QStringLiteral("Talvoren #1"));
        row->commit();
    }
    page->addRow()->termField()->setText(QStringLiteral("C#"));
    page->add();
    return shown;
}

// A search that finds nothing.
GALLERY_SCENE("settings-glossary-nothing-found")
{
    PageModels &m = models(context);
    m.glossary.setText(someTerms);
    SettingsScreen *shown = screen(m, SettingsTab::Glossary);
    static_cast<GlossarySettings *>(shown->page())->setQuery(QStringLiteral("Зарплата"));
    return shown;
}

// An empty glossary: no file yet, so no "Открыть файл".
GALLERY_SCENE("settings-glossary-empty")
{
    return screen(models(context), SettingsTab::Glossary);
}

// A glossary file saved in another encoding: why, above the list, and adding turned off.
GALLERY_SCENE("settings-glossary-unread")
{
    QDir(context.folder).mkpath(QStringLiteral("library"));
    QFile file(context.folder + QStringLiteral("/library/glossary.txt"));
    if (file.open(QIODevice::WriteOnly))
        file.write("Caf\xe9 \xe2\x86\x90 cafe\n");
    file.close();
    return screen(models(context), SettingsTab::Glossary);
}

// The pasted list in its popover under "Вставить списком…", two lines, one of them refused.
GALLERY_SCENE("settings-glossary-paste")
{
    PageModels &m = models(context);
    m.glossary.setText(someTerms);
    SettingsScreen *shown = screen(m, SettingsTab::Glossary);
    auto *page = static_cast<GlossarySettings *>(shown->page());
    context.settle = 300;
    context.afterShow = [page = QPointer<GlossarySettings>(page)] {
        if (!page)
            return;
        page->openPasteList();
        if (PasteList *list = page->pasteList()) {
            list->editor()->setPlainText(QStringLiteral("Трекер ← трикер, трекир\nИванов, Петров\n"));
            list->add();
        }
    };
    return shown;
}

namespace {

// The extension page alone, over a link of its own that was last heard `age` seconds ago (none:
// never), with the program's extension folder.
QWidget *extensionPage(Gallery::Context &context, std::optional<int> age, bool unfolded = false)
{
    models(context);
    auto *link = new ExtensionLink(&Defaults::standard(), {}, context.keep);
    if (age) {
        link->saw(QStringLiteral("telemost"), std::nullopt);
        link->saw(std::nullopt, QStringLiteral("1.4.2 <b>beta</b>"));
    }
    const QDateTime now = QDateTime::currentDateTime().addSecs(age.value_or(0));
    auto *page = new ExtensionSettings({*link, ExtensionLink::folder(), [now] { return now; }, Clock::steady()});
    page->setFixedSize(651, 620);
    if (unfolded) {
        page->installFold()->click();
        settleMotion();
    }
    return page;
}

} // namespace

// Never heard from: the four steps under "Как поставить".
GALLERY_SCENE("settings-extension-never")
{
    return extensionPage(context, std::nullopt);
}

// On line from a call in Яндекс Телемост; the version as the extension sent it.
GALLERY_SCENE("settings-extension-online")
{
    return extensionPage(context, 30);
}

// Heard from yesterday, the steps unfolded.
GALLERY_SCENE("settings-extension-yesterday")
{
    return extensionPage(context, 26 * 3600, true);
}

namespace {

// Engine places inside the scene's folder, put back to the program's when the picture is taken.
class EnginePlaces : public QObject {
public:
    EnginePlaces(const QString &folder, QObject *parent) : QObject(parent)
    {
        Engine::Places places;
        const auto mk = [&folder](const QString &name) {
            QDir(folder).mkpath(name);
            return folder + u'/' + name;
        };
        places.helpers = mk(QStringLiteral("engine-places/helpers"));
        places.tools = mk(QStringLiteral("engine-places/tools"));
        places.systemFolders = {mk(QStringLiteral("engine-places/usr-bin"))};
        places.home = mk(QStringLiteral("engine-places/home"));
        places.fallbackFolder = folder + QStringLiteral("/engine-places/nowhere");
        places.environmentFolder = mk(QStringLiteral("engine-places/environment"));
        places.bundled = mk(QStringLiteral("engine-places/engine"));
        places.developmentProject = *places.bundled;
        places.glossary = folder + QStringLiteral("/library/glossary.txt");
        Engine::setPlaces(places);
        QFile script(*places.bundled + QStringLiteral("/scribe.py"));
        if (script.open(QIODevice::WriteOnly))
            script.write("print('engine')\n");
    }
    ~EnginePlaces() override { Engine::resetPlaces(); }

    // An executable stand-in named `tool` in the tools folder.
    void add(const QString &tool)
    {
        QFile file(Engine::tools() + u'/' + tool);
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\nexit 0\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void markPrepared()
    {
        QFile marker(Engine::environmentRoot() + QStringLiteral("/") + QLatin1String(Engine::readyMarker));
        if (marker.open(QIODevice::WriteOnly))
            marker.close();
    }
};

QWidget *aboutScreen(Gallery::Context &context, const std::function<void(EnginePlaces &, PageModels &)> &prepare)
{
    PageModels &m = models(context);
    auto *places = new EnginePlaces(context.folder, context.keep);
    prepare(*places, m);
    return screen(m, SettingsTab::About);
}

} // namespace

// Everything in place: the engine folds behind one row that says so.
GALLERY_SCENE("settings-about-engine-closed")
{
    return aboutScreen(context, [](EnginePlaces &places, PageModels &) {
        places.add(QStringLiteral("uv"));
        places.add(QStringLiteral("ffmpeg"));
        places.markPrepared();
    });
}

// ffmpeg missing and the environment not built: the block stands open under "Движок", scrolled
// to it.
GALLERY_SCENE("settings-about-engine-open")
{
    QWidget *shown = aboutScreen(context, [](EnginePlaces &places, PageModels &m) {
        places.add(QStringLiteral("uv"));
        m.setup.setEngine(Setup::Status::problem(QStringLiteral("Не нашёл ffmpeg — нажми «Установить» в настройках")));
    });
    auto *page = static_cast<AboutSettings *>(static_cast<SettingsScreen *>(shown)->page());
    // Laid out now, so the page can scroll to the block.
    shown->setAttribute(Qt::WA_DontShowOnScreen);
    shown->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    page->ensureWidgetVisible(page->engine()->checkAgainButton(), 0, 40);
    return shown;
}

// The whole page at its height, the engine open and the credits unfolded.
GALLERY_SCENE("settings-about-page")
{
    PageModels &m = models(context);
    auto *places = new EnginePlaces(context.folder, context.keep);
    places->add(QStringLiteral("uv"));
    m.setup.setEngine(Setup::Status::problem(QStringLiteral("Не нашёл ffmpeg — нажми «Установить» в настройках")));
    auto *page = new AboutSettings({m.setup, nullptr, Clock::steady(), [] { return QDate(2026, 3, 5); }});
    page->creditsFold()->click();
    page->setFixedWidth(651);
    page->setFixedHeight(page->column()->heightForWidth(651) > 0 ? page->column()->heightForWidth(651)
                                                                  : page->column()->sizeHint().height());
    settleMotion();
    return page;
}
