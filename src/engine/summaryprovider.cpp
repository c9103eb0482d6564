#include "engine/summaryprovider.h"

#include "engine/enginesettings.h"
#include "services/cloudaddress.h"
#include "services/keychain.h"
#include "services/settings.h"
#include "services/texttrim.h"

QList<SummaryProvider> SummaryProvider::allCases()
{
    return {Cloud, OpenAI, OpenRouter};
}

std::optional<SummaryProvider> SummaryProvider::fromRaw(const QString &raw)
{
    for (SummaryProvider p : allCases())
        if (p.rawValue() == raw)
            return p;
    return std::nullopt;
}

QString SummaryProvider::rawValue() const
{
    switch (m_value) {
    case Cloud: return QStringLiteral("cloud");
    case OpenAI: return QStringLiteral("openAI");
    case OpenRouter: return QStringLiteral("openRouter");
    }
    return {};
}

std::optional<QString> SummaryProvider::keychainAccount() const
{
    switch (m_value) {
    case Cloud: return std::nullopt;
    case OpenAI: return QStringLiteral("openai");
    case OpenRouter: return QStringLiteral("openrouter");
    }
    return std::nullopt;
}

QString SummaryProvider::defaultModel() const
{
    switch (m_value) {
    case Cloud: return QStringLiteral("auto");
    case OpenAI: return QStringLiteral("gpt-6-luna");
    case OpenRouter: return QStringLiteral("openai/gpt-6-luna");
    }
    return {};
}

QString SummaryProvider::model() const
{
    const auto stored = m_value == OpenRouter ? Settings::summaryModelOpenRouter() : Settings::summaryModel();
    const QString chosen = Text::trimmedBlanks(stored.value_or(QString()));
    return chosen.isEmpty() ? defaultModel() : chosen;
}

QUrl SummaryProvider::keysURL() const
{
    switch (m_value) {
    case Cloud: return QUrl(CloudAddress::base());
    case OpenAI: return QUrl(QStringLiteral("https://platform.openai.com/api-keys"));
    case OpenRouter: return QUrl(QStringLiteral("https://openrouter.ai/settings/keys"));
    }
    return {};
}

std::optional<QUrl> SummaryProvider::keyCheckURL() const
{
    switch (m_value) {
    case Cloud: return std::nullopt;
    case OpenAI: return QUrl(QStringLiteral("https://api.openai.com/v1/models"));
    case OpenRouter: return QUrl(QStringLiteral("https://openrouter.ai/api/v1/key"));
    }
    return std::nullopt;
}

void SummaryProvider::currentLater(QObject *context, std::function<void(SummaryProvider)> done)
{
    if (const auto stored = Settings::summaryProvider()) {
        done(*stored);
        return;
    }
    Keychain::readLater(QStringLiteral("openrouter"), context,
                        [context, done = std::move(done)](const std::optional<QString> &openRouter) {
                            if (openRouter) {
                                done(OpenRouter);
                                return;
                            }
                            Keychain::readLater(QStringLiteral("openai"), context,
                                                [done](const std::optional<QString> &openAI) {
                                                    done(openAI ? SummaryProvider(OpenAI) : withoutKeys());
                                                });
                        });
}

SummaryProvider SummaryProvider::current()
{
    if (const auto stored = Settings::summaryProvider())
        return *stored;
    if (Keychain::read(QStringLiteral("openrouter")))
        return OpenRouter;
    if (Keychain::read(QStringLiteral("openai")))
        return OpenAI;
    return withoutKeys();
}

SummaryProvider SummaryProvider::withoutKeys()
{
    if (const auto stored = Settings::summaryProvider())
        return *stored;
    // The cloud service is the user's own: without its address there is none to write.
    return CloudAddress::isSet() ? Cloud : OpenAI;
}
