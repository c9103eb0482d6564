#pragma once
// Tells when a PulseAudio server's devices change: the default sink or source, a source or a
// sink coming, going or changing. It keeps its own connection on its own loop thread and, when
// the server goes away or is not there, tries again every two seconds; the server's coming and
// going count as changes too.
//
// Thread: `changed` runs on the watch's loop thread. Destroying the watch stops the thread;
// no call comes after that.

#include "recording/detect/audiosystem.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

class PulseDeviceWatch : public AudioWatch {
public:
    // `server` as for PulseAudioSystem: empty means the usual lookup.
    PulseDeviceWatch(const QString &server, std::function<void()> changed);
    ~PulseDeviceWatch() override;

    PulseDeviceWatch(const PulseDeviceWatch &) = delete;
    PulseDeviceWatch &operator=(const PulseDeviceWatch &) = delete;

private:
    void connect();
    // Connects again in two seconds; the timer is made through `context` when there is one.
    void retryLater(pa_context *context);
    void drop();

    static void stateChanged(pa_context *context, void *self);

    QByteArray m_server;
    std::function<void()> m_changed;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_time_event *m_retry = nullptr;
    bool m_wasReady = false;
};
