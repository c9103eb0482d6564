/*
 * Supplies the fixed texts about a missing sound server and reduces repeated device readings to
 * one log line per outage, with an atomic flag as the memory between calls.
 */
#include "permissions/soundserver.h"

#include "recording/detect/audiosystem.h"
#include "services/log.h"

#include <atomic>

namespace SoundServer {

namespace {
std::atomic<bool> outage{false};
} // namespace

QString notRunning()
{
    return QStringLiteral("Звуковой сервер не запущен");
}

QString howToStart()
{
    return QStringLiteral("Запусти его: systemctl --user start pipewire-pulse (или pulseaudio --start)");
}

QString startFailure()
{
    return QStringLiteral("Звуковой сервер не запущен — запусти его: systemctl --user start pipewire-pulse "
                          "(или pulseaudio --start)");
}

void heard(const std::optional<AudioDevices> &devices, const QString &failure)
{
    if (devices) {
        outage.store(false);
        return;
    }
    // Setting and testing in one step lets just one of several threads reporting the same outage
    // write the line.
    if (!outage.exchange(true))
        Log::write(QStringLiteral("звуковой сервер недоступен: ") + failure);
}

} // namespace SoundServer
