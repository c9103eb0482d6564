#include "engine/ffmpeginstall.h"

#include "services/log.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

constexpr auto executable = std::filesystem::perms::owner_all | std::filesystem::perms::group_read
    | std::filesystem::perms::group_exec | std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

void append(QByteArray &buffer, const QByteArray &chunk, qsizetype limit)
{
    buffer.append(chunk.left(std::max<qsizetype>(0, limit - buffer.size())));
}

QString lastNonEmptyLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (!it->isEmpty())
            return *it;
    return {};
}

} // namespace

namespace Engine {

Command installFFmpegCommand()
{
    Command command;
    command.program = locateOrFallback(QStringLiteral("uv"));
    command.arguments = {QStringLiteral("run"),
                         QStringLiteral("--no-project"),
                         QStringLiteral("--quiet"),
                         QStringLiteral("--with"),
                         QLatin1String(ffmpegPackage),
                         QStringLiteral("python"),
                         QStringLiteral("-c"),
                         QStringLiteral("import imageio_ffmpeg; print(imageio_ffmpeg.get_ffmpeg_exe())")};
    command.environment = environment({});
    return command;
}

FFmpegInstall::FFmpegInstall(Command command, QObject *parent) : ChildTask(std::move(command), Output::Pipe, parent)
{
}

void FFmpegInstall::readOutput(const QByteArray &chunk)
{
    append(m_output, chunk, outputLimit);
}

void FFmpegInstall::readError(const QByteArray &chunk)
{
    append(m_error, chunk, errorLimit);
}

void FFmpegInstall::exited(int status)
{
    const QString printed = QString::fromUtf8(m_output).trimmed();
    const QFileInfo program(printed);
    if (status != 0 || printed.isEmpty() || !program.isFile() || !program.isExecutable()) {
        const QString error = QString::fromUtf8(m_error);
        Log::write(QStringLiteral("ffmpeg не поставился: ") + error);
        const QString last = lastNonEmptyLine(error);
        finish(Outcome::failed(last.isEmpty() ? tr("ffmpeg не поставился") : last));
        return;
    }

    const QString target = Engine::tools() + QStringLiteral("/ffmpeg");
    std::error_code error;
    std::filesystem::create_directories(fsPath(Engine::tools()), error);
    if (error) {
        finish(Outcome::failed(withStatus(tr("Не получилось создать папку для ffmpeg"), error.value())));
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(fsPath(target), ignored);
    std::filesystem::copy_file(fsPath(printed), fsPath(target), error);
    if (!error)
        std::filesystem::permissions(fsPath(target), executable, error);
    if (error) {
        finish(Outcome::failed(withStatus(tr("Не получилось положить ffmpeg в папку программ"), error.value())));
        return;
    }
    Log::write(QStringLiteral("ffmpeg поставлен: ") + target);
    finish(Outcome::success());
}

FFmpegInstall *runFFmpegInstall(QObject *parent)
{
    auto *install = new FFmpegInstall(installFFmpegCommand(), parent);
    install->start();
    return install;
}

} // namespace Engine
