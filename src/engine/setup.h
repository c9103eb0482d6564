#pragma once
// Whether the application can do its work: the engine's tools, the summary provider's key and
// model, and access to the speaker-diarization model. One `Setup` lives for the whole run, owned
// by the application object and lent to windows by pointer; its three statuses change only when
// `check()` sets them.
//
// GUI thread only. The keychain and file-system reads are short and made on the GUI thread; the
// HTTP requests go through one QNetworkAccessManager there and are never waited on. A key or
// token travels only in the "Authorization" header, never in an address, and only to the origin
// it was meant for: a redirect to another scheme, host or port is followed without it.

#include "engine/summaryprovider.h"
#include "services/settingstab.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class Setup : public QObject {
    Q_OBJECT
public:
    class Status {
    public:
        enum class Kind { Checking, Ok, Problem };

        Status() = default;
        static Status checking() { return {}; }
        static Status ok(const QString &text) { return {Kind::Ok, text}; }
        static Status problem(const QString &text) { return {Kind::Problem, text}; }

        Kind kind() const { return m_kind; }
        // What was found, or what is wrong and what to do; empty while checking.
        const QString &text() const { return m_text; }
        bool isChecking() const { return m_kind == Kind::Checking; }
        bool isOk() const { return m_kind == Kind::Ok; }
        bool isProblem() const { return m_kind == Kind::Problem; }

        friend bool operator==(const Status &, const Status &) = default;

    private:
        Status(Kind kind, const QString &text) : m_kind(kind), m_text(text) {}
        Kind m_kind = Kind::Checking;
        QString m_text;
    };

    // A problem as the banner and the settings tabs show it: the status text split at its
    // first " — ", and the tab where it is fixed.
    struct Problem {
        QString title;
        std::optional<QString> detail;
        SettingsTab tab;
        // Where on the tab it is fixed, when that lies below what the tab shows first.
        std::optional<SettingsSpot> spot;

        friend bool operator==(const Problem &, const Problem &) = default;
    };

    // The services the checks ask. The public ones unless a test points them at its own server.
    struct Services {
        QUrl openAI{QStringLiteral("https://api.openai.com")};
        QUrl openRouter{QStringLiteral("https://openrouter.ai")};
        QUrl huggingFace{QStringLiteral("https://huggingface.co")};
        // How long a request may go without an answer.
        std::chrono::milliseconds timeout{60000};
    };
    static Services services();
    static void setServices(const Services &services);
    static void resetServices();

    explicit Setup(QObject *parent = nullptr);

    Status engine() const { return m_engine; }
    void setEngine(const Status &status);
    Status summary() const { return m_summary; }
    void setSummary(const Status &status);
    Status huggingFace() const { return m_huggingFace; }
    void setHuggingFace(const Status &status);

    // Refreshes all three statuses: the engine's at once, the other two as their answers
    // arrive, the summary's always before the speaker model's. A later call supersedes an
    // earlier one still waiting: only the latest call's answers are ever shown. The future
    // finishes when this call's checks have ended, superseded or not.
    QFuture<void> check();

    // The problems of the current statuses, in the order the banner shows them.
    QList<Problem> problems() const;
    bool hasProblems() const;

    // File tests of the engine's tools.
    static Status checkEngine();
    // The command that installs uv, which the program cannot install itself.
    static QString uvCommand();
    // The same, shown: each command of the chain on a line of its own, which a shell takes
    // pasted as it is.
    static QString uvCommandLines();
    // Tests a summary key and the chosen model; no key sends nothing. Onboarding passes the key
    // the user typed; an empty key is still sent.
    static QFuture<Status> checkSummary(SummaryProvider provider, const std::optional<QString> &key);
    // The models the provider offers for this key; none when the list cannot be had.
    static QFuture<std::optional<QSet<QString>>> models(SummaryProvider provider, const QString &key);
    // Judges an HTTP status code: 2xx is `ok`, a listed code its problem, anything else the
    // code itself.
    static Status verdict(int code, const QString &ok, const QHash<int, QString> &codes);
    // Whether the speaker model is already on this computer: in the engine folder or as a
    // snapshot in the Hugging Face hub cache.
    static bool hasDiarization(const QString &engine, const QString &hub);
    // The Hugging Face hub cache in the user's home folder.
    static QString hubCache();
    // The keychain's token, else the trimmed contents of the Hugging Face token file.
    static std::optional<QString> huggingFaceToken();
    // The trimmed contents of the Hugging Face token file, if any.
    static std::optional<QString> huggingFaceFileToken();
    // Tests that the token may download the speaker model; no token sends nothing.
    static QFuture<Status> checkHuggingFace(const std::optional<QString> &token);

    // The name a provider has in the status texts.
    static QString displayName(SummaryProvider provider);

Q_SIGNALS:
    void engineChanged(const Setup::Status &status);
    void summaryChanged(const Setup::Status &status);
    void huggingFaceChanged(const Setup::Status &status);

private:
    Status m_engine;
    Status m_summary;
    Status m_huggingFace;
    // Counts the calls of check(); answers of any but the latest are dropped.
    quint64 m_generation = 0;
    // The provider the summary's status was checked for.
    std::optional<SummaryProvider> m_provider;
};

Q_DECLARE_METATYPE(Setup::Status)
