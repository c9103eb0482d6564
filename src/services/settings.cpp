#include "services/settings.h"

#include "services/defaults.h"

namespace Settings {

bool onboarded()
{
    return Defaults::standard().boolean(QStringLiteral("onboarded")).value_or(false);
}

void setOnboarded(bool value)
{
    Defaults::standard().setBoolean(QStringLiteral("onboarded"), value);
}

Appearance appearance()
{
    const auto raw = Defaults::standard().string(QStringLiteral("appearance"));
    return raw ? AppearanceInfo::fromRaw(*raw).value_or(Appearance::System) : Appearance::System;
}

void setAppearance(Appearance value)
{
    Defaults::standard().set(QStringLiteral("appearance"), AppearanceInfo::rawValue(value));
}

} // namespace Settings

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

QString cloudURL()
{
    return text("cloudURL").value_or(QString::fromLatin1(defaultCloudURL));
}

bool hasCloudURL()
{
    return text("cloudURL").has_value();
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

namespace Settings {

bool installPinged(const Defaults &store)
{
    return store.boolean(QStringLiteral("installPinged")).value_or(false);
}

void setInstallPinged(Defaults &store, bool value)
{
    store.setBoolean(QStringLiteral("installPinged"), value);
}

std::optional<QString> installID(const Defaults &store)
{
    return store.string(QStringLiteral("installID"));
}

void setInstallID(Defaults &store, const QString &value)
{
    store.set(QStringLiteral("installID"), value);
}

} // namespace Settings

namespace Settings {

std::optional<QString> exportFolder()
{
    const std::optional<QString> path = Defaults::standard().string(QStringLiteral("exportFolder"));
    if (!path || path->isEmpty())
        return std::nullopt;
    return path;
}

void setExportFolder(const QString &path)
{
    Defaults::standard().set(QStringLiteral("exportFolder"), path);
}

int exportParts()
{
    const std::optional<qint64> value = Defaults::standard().integer(QStringLiteral("exportParts"));
    if (!value || *value == 0 || *value != qint64(int(*value)))
        return 7;
    return int(*value);
}

void setExportParts(int value)
{
    Defaults::standard().set(QStringLiteral("exportParts"), value);
}

} // namespace Settings
