#include "onboarding/onboardingmodel.h"

#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "engine/setupjob.h"
#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "services/keychain.h"
#include "services/log.h"

#include <QFileInfo>
#include <QTimer>

namespace {

bool runnable(const QString &tool)
{
    const QFileInfo file(Engine::locateOrFallback(tool));
    return file.isFile() && file.isExecutable();
}

QString failureText(const Engine::Outcome &outcome)
{
    return outcome.failure ? outcome.failure->errorDescription.value_or(QString()) : QString();
}

} // namespace

QList<OnboardingModel::Step> OnboardingModel::allSteps()
{
    return {Step::Welcome, Step::How, Step::Permissions, Step::Engine, Step::Summary, Step::Browser, Step::Done};
}

std::optional<OnboardingModel::Step> OnboardingModel::step(int raw)
{
    if (raw < 0 || raw >= stepCount)
        return std::nullopt;
    return Step(raw);
}

OnboardingModel::OnboardingModel(QObject *parent)
    : QObject(parent), m_recognition(Recognition::current()),
      m_provider(SummaryProvider::withoutKeys())
{
    // Without a stored choice the keychain tells the provider: asked without waiting, since the
    // model is made while the program starts, where a wait would hold everything else, a quit
    // included.
    SummaryProvider::currentLater(this, [this](SummaryProvider provider) {
        if (!m_providerChosen)
            applyProvider(provider);
    });
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String("cloudURL"))
            followDefaultProvider();
    });
}

OnboardingModel::~OnboardingModel()
{
    // A run under way goes on without the model; only its lines stop coming here.
    disconnect(m_detailLines);
}

QString OnboardingModel::keyNotStoredText()
{
    return Keychain::notKeptText();
}

void OnboardingModel::setStep(Step step)
{
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged(step);
}

void OnboardingModel::setForward(bool forward)
{
    if (m_forward == forward)
        return;
    m_forward = forward;
    Q_EMIT forwardChanged(forward);
}

void OnboardingModel::setWelcomed(bool welcomed)
{
    if (m_welcomed == welcomed)
        return;
    m_welcomed = welcomed;
    Q_EMIT welcomedChanged(welcomed);
}

void OnboardingModel::setPrepareJob(const Job &job)
{
    if (m_prepareJob == job)
        return;
    m_prepareJob = job;
    Q_EMIT prepareJobChanged();
}

void OnboardingModel::setPrepareDetail(const QString &detail)
{
    if (m_prepareDetail == detail)
        return;
    m_prepareDetail = detail;
    Q_EMIT prepareDetailChanged(detail);
}

void OnboardingModel::bumpEngineVersion()
{
    ++m_engineVersion;
    Q_EMIT engineVersionChanged(m_engineVersion);
}

void OnboardingModel::setRecognition(Recognition recognition)
{
    const bool changed = m_recognition != recognition;
    m_recognition = recognition;
    if (changed)
        Q_EMIT recognitionChanged(recognition);
    bumpEngineVersion();
    Settings::setRecognition(recognition);
}

void OnboardingModel::setProvider(SummaryProvider provider)
{
    m_providerChosen = true;
    applyProvider(provider);
}

void OnboardingModel::applyProvider(SummaryProvider provider)
{
    if (m_provider == provider)
        return;
    m_provider = provider;
    setKeyProblem(std::nullopt);
    Q_EMIT providerChanged(provider);
}

void OnboardingModel::followDefaultProvider()
{
    // Only an address that can be used brings the cloud service in: one half typed, or taken
    // back, leaves the provider where it is, so the summary step never changes under the
    // person's hands while they type its address.
    if (m_providerChosen || !CloudAddress::isSet())
        return;
    applyProvider(SummaryProvider::current());
}

void OnboardingModel::setKey(const QString &key)
{
    m_providerChosen = true;
    applyKey(key);
}

void OnboardingModel::applyKey(const QString &key)
{
    if (m_key == key)
        return;
    m_key = key;
    setKeyProblem(std::nullopt);
    Q_EMIT keyChanged(key);
}

void OnboardingModel::setKeyProblem(const std::optional<QString> &problem)
{
    if (m_keyProblem == problem)
        return;
    m_keyProblem = problem;
    Q_EMIT keyProblemChanged();
}

void OnboardingModel::setSavedKey(const std::optional<QString> &key)
{
    m_savedKey = key;
    Q_EMIT savedKeyChanged();
}

void OnboardingModel::go(Step to)
{
    if (to == m_step)
        return;
    setForward(raw(to) > raw(m_step));
    const quint64 restarts = m_restarts;
    QMetaObject::invokeMethod(
        this,
        [this, to, restarts] {
            if (restarts == m_restarts)
                setStep(to);
        },
        Qt::QueuedConnection);
}

bool OnboardingModel::hasUV() const
{
    return runnable(QStringLiteral("uv"));
}

bool OnboardingModel::hasFFmpeg() const
{
    return runnable(QStringLiteral("ffmpeg"));
}

void OnboardingModel::install()
{
    // A run under way is joined as it stands, its latest line included.
    if (m_installing)
        return;
    setPrepareJob(Job::running());
    setPrepareDetail(QString());
    m_installing = true;
    // The work starts after this call has returned, as a task of its own.
    QMetaObject::invokeMethod(this, &OnboardingModel::installStep, Qt::QueuedConnection);
}

void OnboardingModel::installStep()
{
    if (hasFFmpeg()) {
        prepareStep();
        return;
    }
    Engine::SetupJob *job = Engine::installFFmpeg();
    connect(
        job, &Engine::SetupJob::finished, this,
        [this](const Engine::Outcome &outcome) {
            if (!outcome.succeeded()) {
                // A cancelled installation (the program's end) fails with the tool's own words.
                endInstall(Job::failed(outcome.cancelled ? tr("ffmpeg не поставился") : failureText(outcome)));
                return;
            }
            bumpEngineVersion();
            prepareStep();
        },
        Qt::SingleShotConnection);
}

void OnboardingModel::prepareStep()
{
    if (Engine::isPrepared()) {
        endInstall(Job::idle());
        return;
    }
    Engine::SetupJob *job = Engine::prepare();
    if (!job->lastLine().isEmpty())
        setPrepareDetail(job->lastLine());
    m_detailLines = connect(job, &Engine::SetupJob::line, this, &OnboardingModel::setPrepareDetail);
    connect(
        job, &Engine::SetupJob::finished, this,
        [this](const Engine::Outcome &outcome) {
            disconnect(m_detailLines);
            if (!outcome.succeeded()) {
                endInstall(Job::failed(outcome.cancelled ? tr("Подготовка прервана") : failureText(outcome)));
                return;
            }
            endInstall(Job::idle());
        },
        Qt::SingleShotConnection);
}

void OnboardingModel::endInstall(const Job &job)
{
    m_installing = false;
    setPrepareJob(job);
    bumpEngineVersion();
}

void OnboardingModel::restart()
{
    ++m_restarts;
    setStep(Step::Welcome);
    setForward(true);
    setWelcomed(false);
    setRecognition(Recognition::current());
    m_providerChosen = false;
    applyProvider(SummaryProvider::current());
    applyKey(QString());
    setSavedKey(std::nullopt);
    setKeyProblem(std::nullopt);
}

void OnboardingModel::loadKey(bool force)
{
    if (!force && m_savedKey)
        return;
    const std::optional<QString> account = m_provider.keychainAccount();
    // Never none after a load, so a later load without force leaves the field alone.
    const QString stored = account ? Keychain::read(*account).value_or(QString()) : QString();
    setSavedKey(stored);
    applyKey(stored);
}

bool OnboardingModel::hasKey() const
{
    return !m_key.trimmed().isEmpty();
}

bool OnboardingModel::keySaved() const
{
    return hasKey() && m_savedKey && m_key.trimmed() == *m_savedKey && m_provider == SummaryProvider::current();
}

bool OnboardingModel::saveKey(Setup &setup)
{
    const auto recheck = [&setup] {
        QTimer::singleShot(0, &setup, [&setup] { setup.check(); });
    };
    const std::optional<QString> account = m_provider.keychainAccount();
    if (!account) {
        // The cloud service has no key of the user's: choosing it is the whole choice, stored so
        // that an older OpenAI or OpenRouter key does not take over.
        if (Settings::summaryProvider() == std::optional<SummaryProvider>(m_provider))
            return true;
        Settings::setSummaryProvider(m_provider);
        recheck();
        return true;
    }

    const QString trimmed = m_key.trimmed();
    if (trimmed.isEmpty())
        return true;
    if (Keychain::read(*account) == std::optional<QString>(trimmed) && m_provider == SummaryProvider::current())
        return true;

    if (!Keychain::write(*account, trimmed)) {
        Log::write(QStringLiteral("ключ %1 не сохранился: нет доступа к хранилищу паролей").arg(*account));
        setKeyProblem(keyNotStoredText());
        return false;
    }
    Settings::setSummaryProvider(m_provider);
    setSavedKey(trimmed);
    recheck();
    return true;
}

void OnboardingModel::forgetKey()
{
    applyKey(QString());
    setSavedKey(std::nullopt);
}
