#include "engine/enginesettings.h"

#include "services/defaults.h"

namespace Settings {

namespace {

std::optional<QString> text(const char *key)
{
    return Defaults::standard().string(QString::fromLatin1(key));
}

void setText(const char *key, const QString &value)
{
    Defaults::standard().set(QString::fromLatin1(key), value);
}

} // namespace

std::optional<Recognition> recognition()
{
    const auto raw = text("recognition");
    return raw ? Recognition::fromRaw(*raw) : std::nullopt;
}

void setRecognition(Recognition value)
{
    setText("recognition", value.rawValue());
}

QString callLanguage()
{
    return text("callLanguage").value_or(QStringLiteral("auto"));
}

void setCallLanguage(const QString &value)
{
    setText("callLanguage", value);
}

std::optional<SummaryProvider> summaryProvider()
{
    const auto raw = text("summaryProvider");
    return raw ? SummaryProvider::fromRaw(*raw) : std::nullopt;
}

void setSummaryProvider(SummaryProvider value)
{
    setText("summaryProvider", value.rawValue());
}

std::optional<QString> summaryModel()
{
    return text("summaryModel");
}

std::optional<QString> summaryModelOpenRouter()
{
    return text("summaryModel.openrouter");
}

void setSummaryModel(SummaryProvider provider, const QString &model)
{
    setText(provider == SummaryProvider::OpenRouter ? "summaryModel.openrouter" : "summaryModel", model);
}

QString summaryLanguage()
{
    return text("summaryLanguage").value_or(QStringLiteral("app"));
}

void setSummaryLanguage(const QString &value)
{
    setText("summaryLanguage", value);
}

QString summaryDetail()
{
    return text("summaryDetail").value_or(QStringLiteral("normal"));
}

void setSummaryDetail(const QString &value)
{
    setText("summaryDetail", value);
}

QString summaryNotes()
{
    return text("summaryNotes").value_or(QString());
}

void setSummaryNotes(const QString &value)
{
    setText("summaryNotes", value);
}

} // namespace Settings
