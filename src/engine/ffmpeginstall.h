#pragma once
// Installing ffmpeg into the application's tools folder, where `Engine::locate` finds it.
//
// `uv` fetches the package that ships a static ffmpeg build, pinned to one release so that what
// runs is a known build from the package index (over TLS), and prints the program's path; that
// file is copied into the tools folder and made executable. The application never installs `uv`.
//
// One run of the command; windows start it through the program's one job (setupjob.h).
//
//     auto *install = Engine::runFFmpegInstall();
//     connect(install, &Engine::FFmpegInstall::finished, this, [](const Engine::Outcome &o) { ... });
//
// Cancelling terminates uv (at the program's end); it deletes itself after `finished`.

#include "engine/childtask.h"

namespace Engine {

// The package whose ffmpeg is installed, at the one release the application trusts.
inline constexpr auto ffmpegPackage = "imageio-ffmpeg==0.8.1";

// `uv run --no-project --quiet --with <package> python -c <print the program's path>`.
Command installFFmpegCommand();

class FFmpegInstall : public ChildTask {
    Q_OBJECT
public:
    explicit FFmpegInstall(Command command, QObject *parent = nullptr);

protected:
    void readOutput(const QByteArray &chunk) override;
    void readError(const QByteArray &chunk) override;
    void exited(int status) override;

private:
    friend FFmpegInstall *runFFmpegInstall(QObject *);
    // A path is short; an answer this long is not one, and the error output is only logged.
    static constexpr qsizetype outputLimit = 64 * 1024;
    static constexpr qsizetype errorLimit = 1024 * 1024;

    QByteArray m_output;
    QByteArray m_error;
};

FFmpegInstall *runFFmpegInstall(QObject *parent = nullptr);

} // namespace Engine
