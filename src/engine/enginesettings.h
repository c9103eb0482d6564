#pragma once
// The engine's settings, typed with the engine's own choices; the rest of the typed settings
// are in services/settings.h. Nothing registers defaults: each reader applies the fallback
// named. Everything reads and writes Defaults::standard().

#include "engine/recognition.h"
#include "engine/summaryprovider.h"

#include <QString>

#include <optional>

namespace Settings {

// "recognition": none when unset or not a raw value of `Recognition`.
std::optional<Recognition> recognition();
bool setRecognition(Recognition value);

// "callLanguage": "auto" or a language code; "auto" when unset.
QString callLanguage();
bool setCallLanguage(const QString &value);

// "summaryProvider": none when unset or not a raw value of `SummaryProvider`.
std::optional<SummaryProvider> summaryProvider();
bool setSummaryProvider(SummaryProvider value);

// "summaryModel" (the cloud service's and OpenAI's, shared) and "summaryModel.openrouter",
// as stored.
std::optional<QString> summaryModel();
std::optional<QString> summaryModelOpenRouter();
// Stores `model` under the key the provider reads.
bool setSummaryModel(SummaryProvider provider, const QString &model);

// "summaryLanguage": "app", "call" or a language code; "app" when unset.
QString summaryLanguage();
bool setSummaryLanguage(const QString &value);

// "summaryDetail": as stored, even when it names no level; "normal" when unset.
QString summaryDetail();
bool setSummaryDetail(const QString &value);

// "summaryNotes": free text; empty when unset.
QString summaryNotes();
bool setSummaryNotes(const QString &value);

} // namespace Settings
