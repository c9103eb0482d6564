#include "engine/engine.h"

#include "engine/enginesettings.h"
#include "engine/summarystyle.h"
#include "library/library.h"
#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "services/installid.h"
#include "services/keychain.h"
#include "services/paths.h"
#include "services/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {

QMutex placesMutex;

std::optional<Engine::Places> &placesSlot()
{
    static std::optional<Engine::Places> slot;
    return slot;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).path();
}

// Variable names whose values are secrets wherever they appear.
bool looksSecret(const QString &name)
{
    static const QLatin1String marks[] = {QLatin1String("KEY"), QLatin1String("TOKEN"), QLatin1String("SECRET"),
                                          QLatin1String("PASSWORD"), QLatin1String("PASSWD")};
    const QString upper = name.toUpper();
    for (const QLatin1String &mark : marks)
        if (upper.contains(mark))
            return true;
    return false;
}

} // namespace

namespace Engine {

QString Places::project() const
{
    return bundled.value_or(developmentProject);
}

QString Places::environmentRoot() const
{
    return bundled ? environmentFolder : project() + QStringLiteral("/.venv");
}

QStringList Places::searchFolders() const
{
    QStringList folders{helpers, tools};
    folders += systemFolders;
    folders << home + QStringLiteral("/.local/bin") << home + QStringLiteral("/.cargo/bin");
    return folders;
}

Places Places::standard()
{
    Places p;
    const QString engine = Paths::resources() + QStringLiteral("/engine");
    if (QFileInfo(engine).isDir())
        p.bundled = engine;
    p.developmentProject = Paths::home() + QStringLiteral("/src/talvoren/engine");
    p.environmentFolder = Paths::cacheHome() + QStringLiteral("/Talvoren/engine");
    p.tools = Paths::toolsFolder();
    p.glossary = Library::root() + QStringLiteral("/glossary.txt");
    p.helpers = Paths::helpers();
    p.systemFolders = {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")};
    p.home = Paths::home();
    p.fallbackFolder = QStringLiteral("/usr/bin");
    return p;
}

Places places()
{
    QMutexLocker lock(&placesMutex);
    auto &slot = placesSlot();
    if (!slot)
        slot = Places::standard();
    return *slot;
}

void setPlaces(const Places &places)
{
    QMutexLocker lock(&placesMutex);
    placesSlot() = places;
}

void resetPlaces()
{
    QMutexLocker lock(&placesMutex);
    placesSlot().reset();
}

std::optional<QString> bundled() { return places().bundled; }
QString project() { return places().project(); }
QString environmentFolder() { return places().environmentFolder; }
QString tools() { return places().tools; }
QString glossary() { return places().glossary; }
QString environmentRoot() { return places().environmentRoot(); }

std::optional<QString> locate(const QString &tool)
{
    for (const QString &folder : places().searchFolders()) {
        const QString candidate = folder + QLatin1Char('/') + tool;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString locateOrFallback(const QString &tool)
{
    if (auto found = locate(tool))
        return *found;
    return places().fallbackFolder + QLatin1Char('/') + tool;
}

bool hasLocalEnvironment()
{
    return QFileInfo::exists(environmentRoot() + QLatin1Char('/') + QLatin1String(readyMarker));
}

bool isPrepared()
{
    if (hasLocalEnvironment())
        return true;
    return Recognition::current() == Recognition::Cloud
        && QFileInfo::exists(environmentRoot() + QLatin1Char('/') + QLatin1String(cloudReadyMarker));
}

void markReady()
{
    const char *marker = Recognition::current() == Recognition::Local ? readyMarker : cloudReadyMarker;
    QFile file(environmentRoot() + QLatin1Char('/') + QLatin1String(marker));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}

QStringList extras(Recognition recognition)
{
    if (recognition == Recognition::Local)
        return {QStringLiteral("--extra"), QStringLiteral("local")};
    return {};
}

QStringList extras()
{
    return extras(Recognition::current());
}

QProcessEnvironment environment(const Variables &extra)
{
    return environment(extra, QProcessEnvironment::systemEnvironment());
}

QProcessEnvironment environment(const Variables &extra, const QProcessEnvironment &inherited)
{
    QProcessEnvironment env = inherited;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());

    const Places p = places();
    QStringList path{folderOf(locateOrFallback(QStringLiteral("ffmpeg"))),
                     folderOf(locateOrFallback(QStringLiteral("uv")))};
    path += p.systemFolders;
    const QString pathName = QStringLiteral("PATH");
    path << (env.contains(pathName) ? env.value(pathName) : QStringLiteral("/usr/bin:/bin"));
    env.insert(pathName, path.join(QLatin1Char(':')));

    if (p.bundled) {
        env.insert(QStringLiteral("UV_PROJECT_ENVIRONMENT"), p.environmentFolder);
        env.insert(QStringLiteral("UV_FROZEN"), QStringLiteral("1"));
        env.insert(QStringLiteral("HF_HUB_DISABLE_IMPLICIT_TOKEN"), QStringLiteral("1"));
    }
    return env;
}

bool asksForSummary(const Variables &secrets)
{
    // Without a key the engine could not write a summary; an empty key still asks for one.
    return secrets.contains(QStringLiteral("OPENAI_API_KEY"));
}

Command runCommand(const QString &source, const QString &folder, const Variables &names, const Variables &secrets)
{
    const Places p = places();
    const Recognition recognition = Recognition::current();

    Command command;
    command.program = locateOrFallback(QStringLiteral("uv"));
    command.workingFolder = p.project();

    QStringList &args = command.arguments;
    args << QStringLiteral("run") << extras(recognition) << QStringLiteral("scribe.py") << source
         << QStringLiteral("--out") << folder;
    if (!names.isEmpty()) {
        QStringList pairs;
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            pairs << it.key() + QLatin1Char('=') + it.value();
        args << QStringLiteral("--names") << pairs.join(QLatin1Char(','));
    }
    if (!asksForSummary(secrets))
        args << QStringLiteral("--no-summary");
    if (QFileInfo::exists(p.glossary))
        args << QStringLiteral("--glossary") << p.glossary;

    QProcessEnvironment env = environment(secrets);
    env.insert(QStringLiteral("SCRIBE_LANGUAGE"), Settings::callLanguage());
    const auto style = SummaryStyle::environment();
    for (auto it = style.cbegin(); it != style.cend(); ++it)
        env.insert(it.key(), it.value());
    env.insert(QStringLiteral("SCRIBE_ASR"), recognition.rawValue());
    env.insert(QStringLiteral("TALVOREN_CLOUD_URL"), CloudAddress::base());
    command.environment = env;
    return command;
}

namespace {

// The keychain's account of the provider's key; none for a provider that takes none from it.
std::optional<QString> keyAccount(const SummaryProvider &provider)
{
    switch (SummaryProvider::Value(provider)) {
    case SummaryProvider::OpenAI:
        return QStringLiteral("openai");
    case SummaryProvider::OpenRouter:
        return QStringLiteral("openrouter");
    case SummaryProvider::Cloud:
        break;
    }
    return std::nullopt;
}

// The variables for `provider`, given what the keychain holds of its key and of the token.
Variables secretsWith(const SummaryProvider &provider, const std::optional<QString> &key,
                      const std::optional<QString> &token)
{
    Variables out;
    switch (SummaryProvider::Value(provider)) {
    case SummaryProvider::OpenAI:
        if (key)
            out.insert(QStringLiteral("OPENAI_API_KEY"), *key);
        break;
    case SummaryProvider::OpenRouter:
        if (key)
            out.insert(QStringLiteral("OPENAI_API_KEY"), *key);
        out.insert(QStringLiteral("OPENAI_BASE_URL"), QStringLiteral("https://openrouter.ai/api/v1"));
        break;
    case SummaryProvider::Cloud:
        // The cloud service authenticates the installation by its identifier. Without a
        // "cloudURL" the built-in address never answers, so no key is given and the engine is
        // asked for no summary: a local recognition then still finishes. An address with a login
        // counts as none.
        if (CloudAddress::given())
            out.insert(QStringLiteral("OPENAI_API_KEY"), Install::id(Defaults::standard()));
        out.insert(QStringLiteral("OPENAI_BASE_URL"), CloudAddress::base() + QStringLiteral("/v1"));
        break;
    }
    const QString model = provider.model();
    if (!model.isEmpty())
        out.insert(QStringLiteral("SCRIBE_MODEL"), model);
    if (token)
        out.insert(QStringLiteral("HF_TOKEN"), *token);
    return out;
}

const QString tokenAccount = QStringLiteral("huggingface");

} // namespace

void secretsLater(QObject *context, std::function<void(const Variables &)> done)
{
    // Which provider, too, may take the keychain to tell.
    SummaryProvider::currentLater(context, [context, done](SummaryProvider provider) {
        const std::optional<QString> account = keyAccount(provider);
        auto withKey = [provider, context, done](std::optional<QString> key) {
            Keychain::readLater(tokenAccount, context, [provider, key, done](std::optional<QString> token) {
                done(secretsWith(provider, key, token));
            });
        };
        if (account)
            Keychain::readLater(*account, context, withKey);
        else
            withKey(std::nullopt);
    });
}

Command prepareCommand()
{
    Command command;
    command.program = locateOrFallback(QStringLiteral("uv"));
    command.workingFolder = project();
    command.arguments << QStringLiteral("sync") << QStringLiteral("--frozen") << QStringLiteral("--inexact")
                      << extras();
    command.environment = environment({});
    return command;
}

QString redact(QString text, const QProcessEnvironment &environment)
{
    // Short values would mask ordinary words; real keys and tokens are long.
    constexpr qsizetype shortest = 8;
    for (const QString &name : environment.keys()) {
        if (!looksSecret(name))
            continue;
        const QString value = environment.value(name);
        if (value.size() >= shortest)
            text.replace(value, QStringLiteral("•••"));
    }
    return text;
}

QString withStatus(const QString &message, int status)
{
    return QCoreApplication::translate("Engine", "%1 (код %2)").arg(message).arg(status);
}

} // namespace Engine
