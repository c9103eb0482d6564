#include "engine/setup.h"

#include "engine/engine.h"
#include "engine/enginesettings.h"
#include "engine/recognition.h"
#include "services/http.h"
#include "services/keychain.h"
#include "services/paths.h"
#include "services/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>

#include <functional>
#include <memory>

namespace {

using Status = Setup::Status;
using StatusDone = std::function<void(const Status &)>;
using ModelSet = std::optional<QSet<QString>>;
using ModelsDone = std::function<void(const ModelSet &)>;

// The status texts. Two name what a Linux desktop has: "this computer", and uv installed
// with pipx, which Debian packages.
namespace Text {
const QString engineFound = QStringLiteral("uv, ffmpeg и scribe.py на месте");
// What the user types to get uv; shown as typed wherever it stands.
const QString uvCommand = QStringLiteral("sudo apt install pipx && pipx install uv");
const QString noUv = QStringLiteral("Нет uv — ") + uvCommand;
const QString noFFmpeg = QStringLiteral("Нет ffmpeg — поставь его в настройках");
const QString noEngineIn = QStringLiteral("Нет движка в ");
const QString speakersInCloud = QStringLiteral("Модель спикеров — в приложении");
const QString speakersHere = QStringLiteral("Модель спикеров уже на этом компьютере");
const QString noToken = QStringLiteral("Нет токена Hugging Face — без него спикеров не разметить");
const QString hubAccess = QStringLiteral("Доступ к модели спикеров есть");
const QString tokenRefused = QStringLiteral("Токен не подошёл");
const QString termsNotAccepted = QStringLiteral("Токен рабочий, но условия модели не приняты");
const QString noConnection = QStringLiteral("Нет связи: ");
const QString separator = QStringLiteral(" — ");

QString noKey(const QString &name)
{
    return QStringLiteral("Нет ключа %1 — будет только стенограмма, без резюме").arg(name);
}
QString keyWorks(const QString &name) { return QStringLiteral("Ключ %1 работает").arg(name); }
QString keyRefused(const QString &name) { return QStringLiteral("Ключ %1 не подошёл").arg(name); }
QString noModel(const QString &model, const QString &name)
{
    // Concatenated rather than arg()'d: a model name may itself hold "%1".
    return QStringLiteral("Модели «") + model + QStringLiteral("» у ") + name + QStringLiteral(" нет — проверь название");
}
QString serverAnswered(int code) { return QStringLiteral("Сервер ответил ") + QString::number(code); }
} // namespace Text

constexpr auto speakerModelRepository = "/pyannote/speaker-diarization-community-1";
constexpr auto speakerModelSnapshots = "models--pyannote--speaker-diarization-community-1/snapshots";
// A token file is a line; a larger one is not a token file.
constexpr qint64 largestTokenFile = 64 * 1024;

std::optional<Setup::Services> &servicesSlot()
{
    static std::optional<Setup::Services> slot;
    return slot;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// `path` under `base`, keeping whatever path the base has.
QUrl under(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

QUrl summaryBase(SummaryProvider provider)
{
    return provider == SummaryProvider::OpenRouter ? Setup::services().openRouter : Setup::services().openAI;
}

// One request through the program's HTTP client, with the checks' timeout.
void exchange(const QByteArray &verb, const QUrl &url, const std::optional<QString> &bearer, bool keepBody,
              Http::Done done)
{
    Http::Request request;
    request.verb = verb;
    request.request = QNetworkRequest(url);
    request.request.setTransferTimeout(int(Setup::services().timeout.count()));
    request.bearer = bearer;
    request.keepBody = keepBody;
    Http::send(request, std::move(done));
}

// Sends the request and judges its outcome by its status code.
void status(const QByteArray &verb, const QUrl &url, const QString &bearer, const QString &ok,
            const QHash<int, QString> &codes, StatusDone done)
{
    if (!Http::fitsInHeader(bearer)) {
        // No service would take such a value: judged as the service judges an unusable one.
        done(Setup::verdict(401, ok, codes));
        return;
    }
    exchange(verb, url, bearer, false, [ok, codes, done = std::move(done)](const Http::Answer &answer) {
        if (!answer.answered)
            done(Status::problem(Text::noConnection + answer.error));
        else
            done(Setup::verdict(answer.code, ok, codes));
    });
}

ModelSet decodeModels(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue data = document.object().value(QLatin1String("data"));
    if (!data.isArray())
        return std::nullopt;
    QSet<QString> ids;
    for (const QJsonValue &entry : data.toArray()) {
        const QJsonValue id = entry.toObject().value(QLatin1String("id"));
        if (!entry.isObject() || !id.isString())
            return std::nullopt;
        ids.insert(id.toString());
    }
    return ids;
}

void fetchModels(SummaryProvider provider, const QString &key, ModelsDone done)
{
    const QUrl url = provider == SummaryProvider::OpenRouter
        ? under(Setup::services().openRouter, QStringLiteral("/api/v1/models"))
        : under(Setup::services().openAI, QStringLiteral("/v1/models"));
    if (!Http::isWebAddress(url) || !Http::fitsInHeader(key)) {
        done(std::nullopt);
        return;
    }
    exchange("GET", url, key, true, [done = std::move(done)](const Http::Answer &answer) {
        if (!answer.answered || answer.code != 200)
            done(std::nullopt);
        else
            done(decodeModels(answer.body));
    });
}

void checkSummaryThen(SummaryProvider provider, const std::optional<QString> &key, StatusDone done)
{
    const QString name = Setup::displayName(provider);
    if (!key) {
        done(Status::problem(Text::noKey(name)));
        return;
    }
    const std::optional<QUrl> checkURL = provider.keyCheckURL();
    if (!checkURL) {
        // The cloud service's access is not something this check asks about.
        done(Status::ok(QString()));
        return;
    }
    // The key-check address on the base the checks are pointed at; the same address when they
    // ask the public services.
    QUrl url = under(summaryBase(provider), checkURL->path());
    url.setQuery(checkURL->query());
    status("GET", url, *key, Text::keyWorks(name), {{401, Text::keyRefused(name)}},
           [provider, key = *key, name, done = std::move(done)](const Status &accepted) {
               if (!accepted.isOk()) {
                   done(accepted);
                   return;
               }
               const QString model = provider.model();
               if (model == provider.defaultModel()) {
                   done(accepted);
                   return;
               }
               fetchModels(provider, key, [accepted, model, name, done](const ModelSet &models) {
                   if (!models || models->contains(model))
                       done(accepted);
                   else
                       done(Status::problem(Text::noModel(model, name)));
               });
           });
}

void checkHuggingFaceThen(const std::optional<QString> &token, StatusDone done)
{
    if (!token) {
        done(Status::problem(Text::noToken));
        return;
    }
    const QUrl url = under(Setup::services().huggingFace,
                           QLatin1String(speakerModelRepository) + QStringLiteral("/resolve/main/config.yaml"));
    status("HEAD", url, *token, Text::hubAccess, {{401, Text::tokenRefused}, {403, Text::termsNotAccepted}},
           std::move(done));
}

// The keychain's token, else the trimmed contents of the Hugging Face token file; without
// waiting for the keychain.
void huggingFaceTokenThen(QObject *context, std::function<void(std::optional<QString>)> done)
{
    Keychain::readLater(QStringLiteral("huggingface"), context,
                        [done = std::move(done)](const std::optional<QString> &stored) {
                            done(stored ? stored : Setup::huggingFaceFileToken());
                        });
}

void speakerModelThen(QObject *context, StatusDone done)
{
    if (Recognition::current() == Recognition::Cloud) {
        done(Status::ok(Text::speakersInCloud));
        return;
    }
    if (Setup::hasDiarization(Engine::project(), Setup::hubCache())) {
        done(Status::ok(Text::speakersHere));
        return;
    }
    huggingFaceTokenThen(context, [done = std::move(done)](const std::optional<QString> &token) {
        checkHuggingFaceThen(token, done);
    });
}

template<typename T>
QFuture<T> promised(const std::function<void(std::function<void(const T &)>)> &start)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    start([promise](const T &value) {
        promise->addResult(value);
        promise->finish();
    });
    return future;
}

std::optional<Setup::Problem> problemOf(const Status &status, SettingsTab tab)
{
    if (!status.isProblem())
        return std::nullopt;
    const QStringList pieces = status.text().split(Text::separator);
    Setup::Problem problem{pieces.first(), std::nullopt, tab};
    const QString rest = pieces.mid(1).join(Text::separator);
    // A command is shown as it is typed: its first letter is never raised.
    if (rest.startsWith(Text::uvCommand)) {
        problem.detail = QString(rest).replace(Text::uvCommand, Setup::uvCommandLines());
    } else if (!rest.isEmpty()) {
        const qsizetype first = rest.at(0).isHighSurrogate() && rest.size() > 1 ? 2 : 1;
        problem.detail = rest.left(first).toUpper() + rest.mid(first);
    }
    return problem;
}

} // namespace

Setup::Services Setup::services()
{
    return servicesSlot().value_or(Services{});
}

void Setup::setServices(const Services &services)
{
    servicesSlot() = services;
}

void Setup::resetServices()
{
    servicesSlot().reset();
}

Setup::Setup(QObject *parent)
    : QObject(parent)
{
}

void Setup::setEngine(const Status &status)
{
    if (m_engine == status)
        return;
    m_engine = status;
    Q_EMIT engineChanged(status);
}

void Setup::setSummary(const Status &status)
{
    if (m_summary == status)
        return;
    m_summary = status;
    Q_EMIT summaryChanged(status);
}

void Setup::setHuggingFace(const Status &status)
{
    if (m_huggingFace == status)
        return;
    m_huggingFace = status;
    Q_EMIT huggingFaceChanged(status);
}

QFuture<void> Setup::check()
{
    const quint64 generation = ++m_generation;
    setEngine(checkEngine());

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();

    // The two answers may come in either order; the summary is shown first all the same.
    struct Answers {
        std::optional<SummaryProvider> provider;
        std::optional<Status> summary;
        std::optional<Status> huggingFace;
        bool summaryShown = false;
        bool ended = false;
    };
    auto answers = std::make_shared<Answers>();
    QPointer<Setup> self(this);
    auto settle = [answers, promise, self, generation] {
        const bool latest = self && self->m_generation == generation;
        if (answers->summary && !answers->summaryShown) {
            answers->summaryShown = true;
            if (latest) {
                self->m_provider = answers->provider;
                self->setSummary(*answers->summary);
            }
        }
        if (answers->summaryShown && answers->huggingFace && !answers->ended) {
            answers->ended = true;
            if (latest)
                self->setHuggingFace(*answers->huggingFace);
            promise->finish();
        }
    };

    const StatusDone summaryDone = [answers, settle](const Status &status) {
        answers->summary = status;
        settle();
    };
    // The keychain is read without waiting: a slow password store never holds the window's input
    // while the check runs (it runs as the window first shows).
    SummaryProvider::currentLater(this, [this, answers, summaryDone](SummaryProvider provider) {
        answers->provider = provider;
        if (provider == SummaryProvider::Cloud) {
            summaryDone(Status::ok(QString()));
            return;
        }
        Keychain::readLater(*provider.keychainAccount(), this,
                            [provider, summaryDone](const std::optional<QString> &key) {
                                checkSummaryThen(provider, key, summaryDone);
                            });
    });

    speakerModelThen(this, [answers, settle](const Status &status) {
        answers->huggingFace = status;
        settle();
    });
    return future;
}

QList<Setup::Problem> Setup::problems() const
{
    QList<Problem> list;
    if (auto p = problemOf(m_engine, SettingsTab::About)) {
        p->spot = SettingsSpot::EngineTools;
        list << *p;
    }
    // The provider the summary's status was checked for, unless the setting names one now; the
    // keychain is asked only when neither tells.
    if (auto p = problemOf(m_summary, SettingsTab::Summary)) {
        const std::optional<SummaryProvider> named = Settings::summaryProvider();
        const SummaryProvider provider = named ? *named : m_provider ? *m_provider : SummaryProvider::current();
        if (provider != SummaryProvider::Cloud)
            list << *p;
    }
    if (auto p = problemOf(m_huggingFace, SettingsTab::Summary))
        list << *p;
    return list;
}

bool Setup::hasProblems() const
{
    return m_engine.isProblem() || m_summary.isProblem() || m_huggingFace.isProblem();
}

QString Setup::uvCommand()
{
    return Text::uvCommand;
}

QString Setup::uvCommandLines()
{
    return QString(Text::uvCommand).replace(QStringLiteral(" && "), QStringLiteral(" &&\n"));
}

Setup::Status Setup::checkEngine()
{
    if (!isExecutableFile(Engine::locateOrFallback(QStringLiteral("uv"))))
        return Status::problem(Text::noUv);
    if (!isExecutableFile(Engine::locateOrFallback(QStringLiteral("ffmpeg"))))
        return Status::problem(Text::noFFmpeg);
    const QString project = Engine::project();
    if (!QFileInfo::exists(project + QStringLiteral("/scribe.py")))
        return Status::problem(Text::noEngineIn + project);
    return Status::ok(Text::engineFound);
}

QFuture<Setup::Status> Setup::checkSummary(SummaryProvider provider, const std::optional<QString> &key)
{
    return promised<Status>([provider, key](StatusDone done) { checkSummaryThen(provider, key, std::move(done)); });
}

QFuture<std::optional<QSet<QString>>> Setup::models(SummaryProvider provider, const QString &key)
{
    return promised<ModelSet>([provider, key](ModelsDone done) { fetchModels(provider, key, std::move(done)); });
}

Setup::Status Setup::verdict(int code, const QString &ok, const QHash<int, QString> &codes)
{
    if (code >= 200 && code <= 299)
        return Status::ok(ok);
    if (const auto it = codes.constFind(code); it != codes.cend())
        return Status::problem(*it);
    return Status::problem(Text::serverAnswered(code));
}

bool Setup::hasDiarization(const QString &engine, const QString &hub)
{
    if (QFileInfo::exists(engine + QStringLiteral("/diarization")))
        return true;
    const QDir snapshots(hub + QLatin1Char('/') + QLatin1String(speakerModelSnapshots));
    const QStringList entries =
        snapshots.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &entry : entries)
        if (QFileInfo::exists(snapshots.filePath(entry) + QStringLiteral("/config.yaml")))
            return true;
    return false;
}

QString Setup::hubCache()
{
    return Paths::home() + QStringLiteral("/.cache/huggingface/hub");
}

std::optional<QString> Setup::huggingFaceToken()
{
    if (auto stored = Keychain::read(QStringLiteral("huggingface")))
        return stored;
    return huggingFaceFileToken();
}

std::optional<QString> Setup::huggingFaceFileToken()
{
    // Read without blocking: a FIFO or device put at this path must not hang the caller.
    const RegularFile::Result file =
        RegularFile::read(Paths::home() + QStringLiteral("/.cache/huggingface/token"), largestTokenFile);
    if (!file.ok())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

QFuture<Setup::Status> Setup::checkHuggingFace(const std::optional<QString> &token)
{
    return promised<Status>([token](StatusDone done) { checkHuggingFaceThen(token, std::move(done)); });
}

QString Setup::displayName(SummaryProvider provider)
{
    switch (provider) {
    case SummaryProvider::Cloud: return QStringLiteral("Talvoren Cloud");
    case SummaryProvider::OpenAI: return QStringLiteral("OpenAI");
    case SummaryProvider::OpenRouter: return QStringLiteral("OpenRouter");
    }
    return {};
}
