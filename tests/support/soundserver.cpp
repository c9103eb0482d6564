/*
 * Runs pactl and sox as child processes and wraps their effects in objects that undo them.
 * LoadedModule and SavedDefaults both keep what pactl printed, with an empty string for a failed
 * call, and their destructors use it to put the server back.
 */
#include "soundserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace SoundServer {

// None covers a program that did not start, one still running after ten seconds, a crash and a
// non-zero exit code.
std::optional<QString> pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. The
// sleep does not process Qt events.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The name carries all the parameters, so different tones do not collide: 440 Hz with the defaults
// is tone-440-48000-60.wav. Blocks while sox runs.
QString tone(const QString &folder, int frequency, int rate, int seconds)
{
    const QString path = folder + QStringLiteral("/tone-%1-%2-%3.wav").arg(frequency).arg(rate).arg(seconds);
    if (!QFile::exists(path))
        QProcess::execute(QStringLiteral("sox"), {"-n", "-r", QString::number(rate), "-c", "1", path, "synth",
                                                  QString::number(seconds), "sine", QString::number(frequency),
                                                  "vol", "0.5"});
    return path;
}

void sleepFor(double seconds)
{
    QThread::usleep((unsigned long)(seconds * 1e6));
}

} // namespace SoundServer

LoadedModule::LoadedModule(const QString &name, const QStringList &arguments)
{
    // On success pactl prints the new module's index, which unload-module needs later.
    m_index = SoundServer::pactl(QStringList{QStringLiteral("load-module"), name} + arguments).value_or(QString());
}

LoadedModule::~LoadedModule()
{
    unload();
}

void LoadedModule::unload()
{
    // An empty index means not loaded or already unloaded, so the destructor may follow an
    // explicit unload().
    if (m_index.isEmpty())
        return;
    SoundServer::pactl({QStringLiteral("unload-module"), m_index});
    m_index.clear();
}

SavedDefaults::SavedDefaults()
    : m_sink(SoundServer::pactl({QStringLiteral("get-default-sink")}).value_or(QString()))
    , m_source(SoundServer::pactl({QStringLiteral("get-default-source")}).value_or(QString()))
{
}

SavedDefaults::~SavedDefaults()
{
    // A default that could not be read is left as it is now.
    if (!m_sink.isEmpty())
        SoundServer::pactl({QStringLiteral("set-default-sink"), m_sink});
    if (!m_source.isEmpty())
        SoundServer::pactl({QStringLiteral("set-default-source"), m_source});
}
