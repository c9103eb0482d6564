#pragma once
// Typed access to the settings: the one place that spells each key and its fallback.
// Everything reads and writes Defaults::standard(). Every setter answers whether its value
// reached the file; a value that did not is not kept (Defaults::set()).

#include "services/appearance.h"

#include <QString>
#include <optional>

namespace Settings {

// "onboarded": false when missing.
bool onboarded();
bool setOnboarded(bool value);

// "appearance": `System` when missing or unknown.
Appearance appearance();
bool setAppearance(Appearance value);

} // namespace Settings

// The cloud service's address, read by the install ping and by the engine and given in the
// onboarding's engine step and on the tab "Расшифровка". The engine's own
// settings, whose values are the engine's types, live in engine/enginesettings.h.
namespace Settings {

// The cloud service's base address when "cloudURL" is unset. No service answers there (the
// .invalid domain never resolves), so nothing is ever sent anywhere the user did not set.
inline constexpr auto defaultCloudURL = "https://cloud.talvoren.invalid";

// "cloudURL": used as text, unchanged (blank text stays blank, so that nothing is sent);
// `defaultCloudURL` when unset.
QString cloudURL();
// Whether "cloudURL" holds anything besides white space: only then is there a cloud service to
// talk to. Whether it can be used is services/cloudaddress.h's question.
bool hasCloudURL();
// Stores `address` as "cloudURL"; blank text removes the setting.
bool setCloudURL(const QString &address);

} // namespace Settings

// The install ping's state. It lives in the store the ping is handed (the standard one in the
// program), so these take the store rather than reading Defaults::standard().
class Defaults;

namespace Settings {

// "installPinged": false when missing or not a Boolean.
bool installPinged(const Defaults &store);
bool setInstallPinged(Defaults &store, bool value);

// "installID": none when unset; any stored text counts, as stored.
std::optional<QString> installID(const Defaults &store);
bool setInstallID(Defaults &store, const QString &value);

} // namespace Settings

// The automatic export's settings, written by the settings window.
namespace Settings {

// "exportFolder": the folder path as stored; none when missing or empty.
std::optional<QString> exportFolder();
bool setExportFolder(const QString &path);

// "exportParts": the raw value of the sections to write (summary 1, notes 2, transcript 4);
// 7 when missing, 0 or not a number.
int exportParts();
bool setExportParts(int value);

} // namespace Settings

// The library's own settings: how long audio is kept, and where the library lives after a move.
namespace Settings {

// "keepAudioDays": the days the audio of processed meetings stays on disk, 1 up to
// `longestKeepAudioDays`; 0 (for ever) when missing or 0. A stored value that is no such count
// (negative, longer than a hundred years, not a whole number) keeps audio for ever too, and is
// told in the log once.
qint64 keepAudioDays();
constexpr qint64 longestKeepAudioDays = 36525;
bool setKeepAudioDays(qint64 days);

// "libraryFolder": the library's folder after a move, as stored; none when missing or empty.
// Setting it answers whether the file itself now holds it.
std::optional<QString> libraryFolder();
bool setLibraryFolder(const QString &path);

// "libraryMove.from" and "libraryMove.to": a move of the library that has begun and not yet
// ended, written before the first file moves and removed once the old place is gone, so that
// the next start can finish or undo a move that the program did not live to end. None unless
// both are set: "to" is written last and removed first. Both answer whether the file itself now
// holds the move (or no longer does).
struct MovingLibrary {
    QString from;
    QString to;
    bool operator==(const MovingLibrary &) const = default;
};
std::optional<MovingLibrary> movingLibrary();
bool setMovingLibrary(const MovingLibrary &move);
bool clearMovingLibrary();

} // namespace Settings

// The meeting page's own settings: the playback speed and the side panel.
namespace Settings {

// "playbackRate": the number stored; none when missing or not a number. The player decides
// which values it takes.
std::optional<double> playbackRate();
bool setPlaybackRate(double value);

// "panel": the raw text stored; none when missing.
std::optional<QString> panel();
bool setPanel(const QString &raw);

// "panelWidth": the width in logical pixels; none when missing or not a number.
std::optional<double> panelWidth();
bool setPanelWidth(double value);

// "chatAll": whether the chat asks about all meetings rather than the one shown; false when
// missing or not a Boolean. Shared by every meeting page and kept between runs.
bool chatAll();
bool setChatAll(bool value);

// "summaryExpanded": whether a meeting's summary shows all its blocks, not only the short
// points; false when missing or not a Boolean. One choice for every meeting, kept between runs.
bool summaryExpanded();
bool setSummaryExpanded(bool value);

// "tvFingerCursor": whether the pointer over the transcript's words is a drawn finger rather
// than the cat's paw; false when missing or not a Boolean. Nothing in the program writes it.
bool fingerCursor();

} // namespace Settings

// The recording side's settings.
class QDateTime;

namespace Settings {

// "autoRecordSites": the user's auto-record site rules, one per line, as stored; none when
// unset, which means the meeting sites of every platform. The empty text is a stored value:
// no site at all.
std::optional<QString> autoRecordSites();
bool setAutoRecordSites(const QString &text);

// "extensionLastSeen": the first contact with the browser extension after a pause, as
// ISO 8601 UTC text with milliseconds ("2025-03-05T14:07:09.120Z"); none when unset or when
// the stored value is anything else. In the store the extension link is handed.
std::optional<QDateTime> extensionLastSeen(const Defaults &store);
bool setExtensionLastSeen(Defaults &store, const QDateTime &date);

// "autoRecord": the auto-record switch as `store` holds it, a launch argument included; none
// when unset or not a Boolean. Whether the recorder reads it at all is the recorder's rule.
std::optional<bool> autoRecord(const Defaults &store);
// Whether the launch arguments give "autoRecord", whatever its value.
bool autoRecordIsArgument(const Defaults &store);
bool setAutoRecord(Defaults &store, bool value);

} // namespace Settings

// The interface sounds' switch, toggled in the onboarding and the general settings tab.
namespace Settings {

// "uiSounds": only an explicit false silences the sounds; missing, or anything that is not a
// Boolean, lets them play.
bool uiSounds();
bool setUiSounds(bool value);

} // namespace Settings

// The record hot key's choice, as stored; recording/recordhotkey.h reads it as a shortcut.
namespace Settings {

// "recordShortcut": the stored text; none when unset or not text.
std::optional<QString> recordShortcut();
bool setRecordShortcut(const QString &raw);

} // namespace Settings

// The notice that Talvoren goes on in the background, shown once on a desktop without a tray.
namespace Settings {

// "backgroundNoticeShown": whether that notice has been shown; false when missing or not a
// Boolean.
bool backgroundNoticeShown();
bool setBackgroundNoticeShown(bool value);

} // namespace Settings

// Where the main window's «Открыть запись…» last took recordings from.
namespace Settings {

// "importFolder": the folder as stored; none when missing or empty.
std::optional<QString> importFolder();
bool setImportFolder(const QString &path);

} // namespace Settings
