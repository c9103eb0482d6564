#include "engine/enginesettings.h"

#include "services/defaults.h"

namespace Settings {

namespace {

std::optional<QString> text(const char *key)
{
    return Defaults::standard().string(QString::fromLatin1(key));
}

bool setText(const char *key, const QString &value)
{
    return Defaults::standard().set(QString::fromLatin1(key), value);
}

} // namespace

std::optional<Recognition> recognition()
{
    const auto raw = text("recognition");
    return raw ? Recognition::fromRaw(*raw) : std::nullopt;
}

bool setRecognition(Recognition value)
{
    return setText("recognition", value.rawValue());
}

QString callLanguage()
{
    return text("callLanguage").value_or(QStringLiteral("auto"));
}

bool setCallLanguage(const QString &value)
{
    return setText("callLanguage", value);
}

std::optional<SummaryProvider> summaryProvider()
{
    const auto raw = text("summaryProvider");
    return raw ? SummaryProvider::fromRaw(*raw) : std::nullopt;
}

bool setSummaryProvider(SummaryProvider value)
{
    return setText("summaryProvider", value.rawValue());
}

std::optional<QString> summaryModel()
{
    return text("summaryModel");
}

std::optional<QString> summaryModelOpenRouter()
{
    return text("summaryModel.openrouter");
}

bool setSummaryModel(SummaryProvider provider, const QString &model)
{
    return setText(provider == SummaryProvider::OpenRouter ? "summaryModel.openrouter" : "summaryModel", model);
}

QString summaryLanguage()
{
    return text("summaryLanguage").value_or(QStringLiteral("app"));
}

bool setSummaryLanguage(const QString &value)
{
    return setText("summaryLanguage", value);
}

QString summaryDetail()
{
    return text("summaryDetail").value_or(QStringLiteral("normal"));
}

bool setSummaryDetail(const QString &value)
{
    return setText("summaryDetail", value);
}

QString summaryNotes()
{
    return text("summaryNotes").value_or(QString());
}

bool setSummaryNotes(const QString &value)
{
    return setText("summaryNotes", value);
}

} // namespace Settings
