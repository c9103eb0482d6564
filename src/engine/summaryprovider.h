#pragma once
// Who writes summaries and chat answers: the cloud service, OpenAI or OpenRouter, with the
// model, the page where the user gets a key and the address the setup checks ask with it.
// Reads the settings and the keychain; writes neither.

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

class SummaryProvider {
public:
    enum Value { Cloud, OpenAI, OpenRouter };

    constexpr SummaryProvider(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static QList<SummaryProvider> allCases();
    // Exact, case-sensitive raw values only.
    static std::optional<SummaryProvider> fromRaw(const QString &raw);
    QString rawValue() const;

    // The keychain account of the provider's key; none for the cloud service.
    std::optional<QString> keychainAccount() const;
    QString defaultModel() const;
    // The chosen model, trimmed; the default model when none is chosen.
    QString model() const;
    // The web page where the user gets a key (for the cloud service, its base address).
    QUrl keysURL() const;
    // The address the setup checks ask with the provider's key; none for the cloud service.
    std::optional<QUrl> keyCheckURL() const;

    // The setting when it names a case; otherwise OpenRouter when its key is stored, else
    // OpenAI when its key is stored, else the cloud service while its address is set, else
    // OpenAI. Reads the keychain: GUI thread.
    static SummaryProvider current();
    // As current(), without waiting for the keychain: `done` is called once, never after
    // `context` is gone.
    static void currentLater(QObject *context, std::function<void(SummaryProvider)> done);
    // What current() gives while no key is stored, without asking the keychain.
    static SummaryProvider withoutKeys();

private:
    Value m_value;
};

inline size_t qHash(SummaryProvider value, size_t seed = 0) noexcept
{
    return ::qHash(int(SummaryProvider::Value(value)), seed);
}
