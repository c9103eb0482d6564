#pragma once
// src/onboarding: the first-run window. `OnboardingModel` (here) carries the step shown and the
// user's choices until they are stored; the application object makes one for the whole run and
// hands it to `OnboardingWindow` (onboardingwindow.h), which frames the seven step screens
// (welcomestep.h … donestep.h) with the step bar (onboardingbar.h). The pieces the screens share
// (the two-column layout, the note, the glow, the sound switch, the entry reveal) are in
// steplayout.h, glow.h, soundtoggle.h and reveal.h. Nothing here includes the composition root:
// the window asks for the main window through the window hand-off. GUI thread only.
//
// The recognition choice is stored at every assignment; the summary provider and its key when
// the bar's next button leaves the summary step (saveKey). The typed key lives only here, never
// in the log, and is forgotten when onboarding ends.

#include "engine/recognition.h"
#include "engine/summaryprovider.h"

#include <QObject>
#include <QString>

#include <optional>

class Setup;

class OnboardingModel : public QObject {
    Q_OBJECT
public:
    enum class Step { Welcome, How, Permissions, Engine, Summary, Browser, Done };
    static constexpr int stepCount = 7;
    static QList<Step> allSteps();
    // The step of that raw value (0 to 6); none outside.
    static std::optional<Step> step(int raw);
    static int raw(Step step) { return int(step); }

    // The local engine preparation started by install().
    class Job {
    public:
        enum class Kind { Idle, Running, Failed };
        Job() = default;
        static Job idle() { return {}; }
        static Job running() { return {Kind::Running, {}}; }
        static Job failed(const QString &message) { return {Kind::Failed, message}; }
        Kind kind() const { return m_kind; }
        const QString &message() const { return m_message; }
        bool isRunning() const { return m_kind == Kind::Running; }
        bool isFailed() const { return m_kind == Kind::Failed; }
        friend bool operator==(const Job &, const Job &) = default;

    private:
        Job(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
        Kind m_kind = Kind::Idle;
        QString m_message;
    };

    // Reads Recognition::current() and SummaryProvider::current() once.
    explicit OnboardingModel(QObject *parent = nullptr);
    ~OnboardingModel() override;

    Step step() const { return m_step; }
    // Whether the last step change went to a higher step.
    bool forward() const { return m_forward; }
    // The welcome greeting has run for this onboarding.
    bool welcomed() const { return m_welcomed; }
    void setWelcomed(bool welcomed);
    const Job &prepareJob() const { return m_prepareJob; }
    // The latest progress line of the preparation.
    const QString &prepareDetail() const { return m_prepareDetail; }
    // Grows whenever the engine's set-up may have changed: views read hasUV, hasFFmpeg and
    // Engine::isPrepared() again when it does.
    int engineVersion() const { return m_engineVersion; }

    Recognition recognition() const { return m_recognition; }
    // Every assignment, equal or not, raises engineVersion and stores "recognition".
    void setRecognition(Recognition recognition);
    // Until the person chooses, the provider follows the default, which names the cloud service
    // once its address has been given (SummaryProvider::current()).
    SummaryProvider provider() const { return m_provider; }
    // The person's choice: the provider no longer follows the default.
    void setProvider(SummaryProvider provider);
    // The text of the key field.
    const QString &key() const { return m_key; }
    // What the person types into the key field: a key typed chooses the provider it is for.
    void setKey(const QString &key);
    // Why the last saveKey() stored nothing; none after any change of the key or the provider.
    const std::optional<QString> &keyProblem() const { return m_keyProblem; }

    // Moves to `to`: `forward` at once, the step itself in a queued call, so the new screen is
    // built knowing its direction. The current step does nothing.
    void go(Step to);
    // Installs ffmpeg when it is missing, then prepares the engine when it is not prepared, one
    // after the other; a failure ends the run. A call while a run is under way joins it.
    void install();
    // Back to the first step with the choices as the settings hold them now; the preparation's
    // state stays.
    void restart();
    // Reads the provider's stored key into the field, unless `force` is false and a key has been
    // read or saved already. The cloud service has no key: nothing is read and the field empties.
    void loadKey(bool force);
    // Stores the provider and the trimmed key when they are new, then re-runs the setup checks.
    // The key is written first and read back; when the keychain did not keep it, nothing else is
    // stored, keyProblem says so and the result is false. With the cloud service only the
    // provider is stored. True when there was nothing to store or everything was stored.
    bool saveKey(Setup &setup);
    // Forgets the typed key (onboarding has ended).
    void forgetKey();

    // `uv` / `ffmpeg` is where the engine would start it from and can be run.
    bool hasUV() const;
    bool hasFFmpeg() const;
    // The key field holds something besides white space.
    bool hasKey() const;
    // The trimmed key is the stored key of the provider that the settings name.
    bool keySaved() const;

    static QString keyNotStoredText();

Q_SIGNALS:
    void stepChanged(OnboardingModel::Step step);
    void forwardChanged(bool forward);
    void welcomedChanged(bool welcomed);
    void prepareJobChanged();
    void prepareDetailChanged(const QString &detail);
    void engineVersionChanged(int version);
    void recognitionChanged(Recognition recognition);
    void providerChanged(SummaryProvider provider);
    void keyChanged(const QString &key);
    // keySaved() may have changed without the key or the provider changing.
    void savedKeyChanged();
    void keyProblemChanged();

private:
    void setStep(Step step);
    void setForward(bool forward);
    void setPrepareJob(const Job &job);
    void setPrepareDetail(const QString &detail);
    void setKeyProblem(const std::optional<QString> &problem);
    void applyProvider(SummaryProvider provider);
    void applyKey(const QString &key);
    void followDefaultProvider();
    void bumpEngineVersion();
    void setSavedKey(const std::optional<QString> &key);
    void installStep();
    void prepareStep();
    void endInstall(const Job &job);

    Step m_step = Step::Welcome;
    bool m_forward = true;
    bool m_welcomed = false;
    Job m_prepareJob;
    QString m_prepareDetail;
    int m_engineVersion = 0;
    Recognition m_recognition;
    SummaryProvider m_provider;
    bool m_providerChosen = false;
    QString m_key;
    std::optional<QString> m_savedKey;
    std::optional<QString> m_keyProblem;
    // Counts restart(): a step change queued before it is dropped.
    quint64 m_restarts = 0;
    bool m_installing = false;
    QMetaObject::Connection m_detailLines;
};
