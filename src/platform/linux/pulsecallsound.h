#pragma once
// The call's sound from a PulseAudio server (or pipewire-pulse).
//
// For an application: one record stream per playback stream of the application, each limited
// to that stream with pa_stream_set_monitor_stream() and connected to its sink's monitor, so no
// other application's sound enters. Streams of the application that appear later (many open
// their playback only when the call connects or someone speaks, or from a helper process) are
// attached when they appear, detached when they go, and attached again on the new sink when one
// moves. By hand: one record stream on the default sink's monitor, found by the sink's name,
// moved to the new default sink's monitor when the default changes.
//
// Thread: open() and close() on the caller's thread; everything else, the receiver's calls
// included, on the connection's loop thread. Reacting to the server is done from a deferred
// event of that loop, never inside a stream's own callback.

#include "recording/capture/captureerror.h"
#include "recording/capture/soundsource.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>

class PulseConnection;
class PulseRecordStream;
namespace Pulse {
struct Snapshot;
}

class PulseCallSoundSource : public CallSoundSource {
public:
    PulseCallSoundSource();
    ~PulseCallSoundSource() override;

    void open(const std::optional<QString> &app, SoundFormat format, CallSoundReceiver &receiver) override;
    void close() override;

private:
    // What should be recorded: a monitor source, limited to one playback stream or not.
    struct Wanted {
        QString source;
        std::optional<quint32> sinkInput;
        int deviceRate = 0;
    };
    struct Attached {
        int id = 0;
        Wanted wanted;
        std::unique_ptr<PulseRecordStream> stream;
    };

    std::map<qint64, Wanted> wanted(const Pulse::Snapshot &snapshot) const;
    std::optional<CaptureError> attach(qint64 key, const Wanted &wanted);
    void detach(qint64 key);
    void reconcile(const Pulse::Snapshot &snapshot);
    void scan();
    void schedule();
    void work();

    static void event(pa_context *context, pa_subscription_event_type_t type, quint32 index, void *self);

    std::unique_ptr<PulseConnection> m_connection;
    std::optional<QString> m_app;
    SoundFormat m_format;
    CallSoundReceiver *m_receiver = nullptr;
    std::map<qint64, Attached> m_attached;
    // Streams that ended in their own callback, destroyed at the next deferred run.
    std::vector<std::unique_ptr<PulseRecordStream>> m_ended;
    std::unique_ptr<Pulse::Snapshot> m_snapshot;
    bool m_scanWanted = false;
    bool m_opened = false;
    pa_defer_event *m_work = nullptr;
    int m_nextId = 0;
};
