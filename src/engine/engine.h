#pragma once
// The transcription engine as the application sees it: an outside program ("scribe.py" in the
// engine project folder) run through `uv`, with `ffmpeg` for audio.
//
// This folder holds the engine's fixed places, the tool lookup, the children's environment and
// the ready markers (here); the run over one meeting (enginerun.h), the preparation of the
// engine's package environment (enginepreparation.h), the installation of ffmpeg
// (ffmpeginstall.h) and the one job of each that the windows share (setupjob.h); the settings that feed the engine (recognition.h, summaryprovider.h,
// summarystyle.h) and the words for its stages and failures (meetingstatus.h).
//
// `Engine` itself keeps no state beyond its places, which are fixed for the run (tests set their
// own). The commands are QObjects that live on the GUI thread and are driven by the signals of
// QProcess and QNetworkAccessManager, so the GUI thread never waits for a child or the network;
// each deletes itself after telling its one `finished`. The file-system checks here are short
// and synchronous and may be made from any thread.

#include "engine/recognition.h"

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Engine {

// Name to value: speaker names, the secrets and settings handed to a run, extra variables.
using Variables = QMap<QString, QString>;

// Where the engine and its tools live. Computed once per run from the XDG folders and the
// installed resource tree; a test sets its own so nothing real is touched.
struct Places {
    // The application's own "engine" resource folder; none in a development build.
    std::optional<QString> bundled;
    // The engine project when the application carries none.
    QString developmentProject;
    // The engine's package environment that `uv` builds when the engine is bundled.
    QString environmentFolder;
    // The application's own tools folder, where ffmpeg is installed.
    QString tools;
    // The glossary file handed to the engine.
    QString glossary;
    // Helper programs shipped with the application; searched first.
    QString helpers;
    // System folders searched after the tools folder and put into every child's PATH.
    QStringList systemFolders;
    // The user's home folder, for ".local/bin" and ".cargo/bin".
    QString home;
    // Where a tool that is found nowhere is started from all the same.
    QString fallbackFolder;

    // The engine's project folder: the working folder of the run and of the preparation.
    QString project() const;
    // Where the ready markers lie.
    QString environmentRoot() const;
    // The folders `locate` tries, in order.
    QStringList searchFolders() const;

    // The places of an installed (or staged) application for the current user.
    static Places standard();
};

Places places();
void setPlaces(const Places &places);
// The next use computes the standard places afresh.
void resetPlaces();

std::optional<QString> bundled();
QString project();
QString environmentFolder();
QString tools();
QString glossary();
QString environmentRoot();

inline constexpr auto readyMarker = ".talvoren-ready";
inline constexpr auto cloudReadyMarker = ".talvoren-ready-cloud";

// The first executable file named `tool` in the search folders, looked up afresh each time.
std::optional<QString> locate(const QString &tool);
// `locate`, else the tool's path in the fallback folder.
QString locateOrFallback(const QString &tool);

// Whether the engine can run under the current recognition setting without a preparation.
bool isPrepared();
// Whether the environment for recognition on this computer is complete.
bool hasLocalEnvironment();
// Writes the marker of the current recognition setting; a failure only leaves the engine
// unprepared.
void markReady();
// The `uv` words that add the local recognition packages.
QStringList extras();
QStringList extras(Recognition recognition);

// The environment of every child: the application's own, the extra variables laid over it,
// a PATH that finds ffmpeg and uv first and, for the bundled engine, the uv variables.
QProcessEnvironment environment(const Variables &extra);
QProcessEnvironment environment(const Variables &extra, const QProcessEnvironment &inherited);

// One child process, started directly: no shell ever sees the arguments.
struct Command {
    QString program;
    QStringList arguments;
    // Empty: the child inherits the application's working folder.
    QString workingFolder;
    QProcessEnvironment environment;
};

// The provider keys and summary variables the engine gets in its environment, for the summary
// provider chosen now, read from the keychain without waiting for it: `done` gets them on the
// GUI thread (before this returns when the store answers at once), never once `context` is gone.
void secretsLater(QObject *context, std::function<void(const Variables &)> done);

// Whether a run with `secrets` is asked for a summary: only with a key, though an empty one
// counts. Without one the engine writes none and leaves the meeting's earlier summary.
bool asksForSummary(const Variables &secrets);

// The engine over one meeting: `uv run … scribe.py <source> --out <folder> …`.
Command runCommand(const QString &source, const QString &folder, const Variables &names, const Variables &secrets);
// `uv sync` of the engine's package environment.
Command prepareCommand();

// The error of an engine command; its text is what the user is shown.
struct Failure {
    std::optional<QString> errorDescription;
};

// How a command ended: success, a failure to show, or cancelled by its caller (whose end
// is of no interest to anyone).
struct Outcome {
    std::optional<Failure> failure;
    bool cancelled = false;

    bool succeeded() const { return !failure && !cancelled; }
    static Outcome success() { return {}; }
    static Outcome failed(const QString &text) { return {Failure{text}, false}; }
    static Outcome wasCancelled() { return {std::nullopt, true}; }
};

// `text` with the value of every secret-looking variable of `environment` (a key, a token, a
// password) masked, so engine output that echoes a secret never reaches the log or a window.
QString redact(QString text, const QProcessEnvironment &environment);

// "<message> (код <status>)": a user's sentence with the system's status number.
QString withStatus(const QString &message, int status);

} // namespace Engine

Q_DECLARE_METATYPE(Engine::Outcome)
