#pragma once
// Typed access to the settings: the one place that spells each key and its fallback.
// Everything reads and writes Defaults::standard().

#include "ui/appearance.h"

#include <QString>
#include <optional>

namespace Settings {

// "onboarded": false when missing.
bool onboarded();
void setOnboarded(bool value);

// "appearance": `System` when missing or unknown.
Appearance appearance();
void setAppearance(Appearance value);

} // namespace Settings

// The engine's settings. Nothing registers defaults: each reader applies the fallback named.
#include "engine/recognition.h"
#include "engine/summaryprovider.h"

namespace Settings {

// The cloud service's base address when "cloudURL" is unset. No service answers there (the
// .invalid domain never resolves), so nothing is ever sent anywhere the user did not set.
inline constexpr auto defaultCloudURL = "https://cloud.talvoren.invalid";

// "recognition": none when unset or not a raw value of `Recognition`.
std::optional<Recognition> recognition();
void setRecognition(Recognition value);

// "callLanguage": "auto" or a language code; "auto" when unset.
QString callLanguage();
void setCallLanguage(const QString &value);

// "cloudURL": used as text, unchanged; `defaultCloudURL` when unset. Nothing writes it.
QString cloudURL();
// Whether "cloudURL" is set at all: only then is there a cloud service to talk to.
bool hasCloudURL();

// "summaryProvider": none when unset or not a raw value of `SummaryProvider`.
std::optional<SummaryProvider> summaryProvider();
void setSummaryProvider(SummaryProvider value);

// "summaryModel" (the cloud service's and OpenAI's, shared) and "summaryModel.openrouter",
// as stored.
std::optional<QString> summaryModel();
std::optional<QString> summaryModelOpenRouter();
// Stores `model` under the key the provider reads.
void setSummaryModel(SummaryProvider provider, const QString &model);

// "summaryLanguage": "app", "call" or a language code; "app" when unset.
QString summaryLanguage();
void setSummaryLanguage(const QString &value);

// "summaryDetail": as stored, even when it names no level; "normal" when unset.
QString summaryDetail();
void setSummaryDetail(const QString &value);

// "summaryNotes": free text; empty when unset.
QString summaryNotes();
void setSummaryNotes(const QString &value);

} // namespace Settings

// The install ping's state. It lives in the store the ping is handed (the standard one in the
// program), so these take the store rather than reading Defaults::standard().
class Defaults;

namespace Settings {

// "installPinged": false when missing or not a Boolean.
bool installPinged(const Defaults &store);
void setInstallPinged(Defaults &store, bool value);

// "installID": none when unset; any stored text counts, as stored.
std::optional<QString> installID(const Defaults &store);
void setInstallID(Defaults &store, const QString &value);

} // namespace Settings

// The automatic export's settings, written by the settings window.
namespace Settings {

// "exportFolder": the folder path as stored; none when missing or empty.
std::optional<QString> exportFolder();
void setExportFolder(const QString &path);

// "exportParts": the raw value of the sections to write (summary 1, notes 2, transcript 4);
// 7 when missing, 0 or not a number.
int exportParts();
void setExportParts(int value);

} // namespace Settings
