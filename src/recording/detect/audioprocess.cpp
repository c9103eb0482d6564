/*
 * Folds the server's list of streams into one entry per application by a linear search over the
 * entries made so far, which keeps the order of first appearance.
 */
#include "recording/detect/audioprocess.h"

#include "recording/detect/meetingapp.h"

#include <algorithm>

std::optional<QString> AudioProcess::meetingApp() const
{
    if (const MeetingApp *app = MeetingApp::forProcess(binary, flatpakId))
        return app->name;
    return std::nullopt;
}

QList<AudioProcess> AudioProcess::all(AudioSystem &audio)
{
    const auto clients = audio.clients();
    return clients ? of(*clients) : QList<AudioProcess>();
}

QList<AudioProcess> AudioProcess::of(const QList<AudioClient> &clients)
{
    QList<AudioProcess> processes;
    for (const AudioClient &client : clients) {
        if (client.pid == 0 && client.binary.isEmpty() && client.flatpakId.isEmpty())
            continue;
        auto same = std::find_if(processes.begin(), processes.end(), [&client](const AudioProcess &p) {
            return p.id == client.pid && p.binary == client.binary && p.flatpakId == client.flatpakId;
        });
        if (same == processes.end()) {
            processes.append({client.pid, client.binary, client.flatpakId, false, false});
            // append() may move the list's storage, so the iterator is taken afresh.
            same = processes.end() - 1;
        }
        // The flags only ever turn on: a paused recording stream after an active one leaves input
        // true.
        same->input = same->input || client.capturesMicrophone();
        same->output = same->output || client.playsSound();
    }
    return processes;
}
