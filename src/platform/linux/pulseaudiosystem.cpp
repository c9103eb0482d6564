#include "platform/linux/pulseaudiosystem.h"

#include <QHash>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>

namespace {

using Clock = std::chrono::steady_clock;

// pipewire-pulse records the Flatpak id that its portal check found under this key; plain
// PulseAudio knows nothing of Flatpak.
constexpr auto flatpakIdKey = "pipewire.access.portal.app_id";

QString property(const pa_proplist *props, const char *key)
{
    const char *value = props ? pa_proplist_gets(props, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// How an application describes itself. A client's properties stand in for those its stream
// lacks: PulseAudio copies them into every stream anyway, but a server that keeps some only on
// the client (pipewire-pulse with the portal's Flatpak id) would otherwise lose them.
struct Identity {
    QString binary;
    QString pid;
    QString name;
    QString appId;
    QString flatpakId;

    static Identity of(const pa_proplist *props)
    {
        return {property(props, PA_PROP_APPLICATION_PROCESS_BINARY), property(props, PA_PROP_APPLICATION_PROCESS_ID),
                property(props, PA_PROP_APPLICATION_NAME), property(props, PA_PROP_APPLICATION_ID),
                property(props, flatpakIdKey)};
    }

    void fillFrom(const Identity &other)
    {
        const auto take = [](QString &mine, const QString &theirs) {
            if (mine.isEmpty())
                mine = theirs;
        };
        take(binary, other.binary);
        take(pid, other.pid);
        take(name, other.name);
        take(appId, other.appId);
        take(flatpakId, other.flatpakId);
    }
};

struct Device {
    QString name;
    QString monitorSource; // of a sink
    bool isMonitor = false; // a source that is a sink's monitor
};

struct Stream {
    AudioClient client;
    quint32 owner = PA_INVALID_INDEX;
    quint32 deviceIndex = PA_INVALID_INDEX;
    Identity identity;
};

// Everything the five list requests bring back; the requests go out together and the server
// answers them in order, so the lists describe nearly the same moment.
struct Snapshot {
    int pending = 0;
    QString error;
    QHash<quint32, Identity> owners;
    QHash<quint32, Device> sinks;
    QHash<quint32, Device> sources;
    QList<Stream> playback;
    QList<Stream> recording;

    // True when the list has ended (the callback carries no entry then).
    bool ended(pa_context *context, int eol, const char *what)
    {
        if (eol == 0)
            return false;
        if (eol < 0 && error.isEmpty())
            error = QStringLiteral("the sound server refused the %1 list: %2")
                        .arg(QLatin1String(what), QString::fromUtf8(pa_strerror(pa_context_errno(context))));
        --pending;
        return true;
    }
};

void onClient(pa_context *context, const pa_client_info *info, int eol, void *data)
{
    auto *s = static_cast<Snapshot *>(data);
    if (!s->ended(context, eol, "client"))
        s->owners.insert(info->index, Identity::of(info->proplist));
}

void onSink(pa_context *context, const pa_sink_info *info, int eol, void *data)
{
    auto *s = static_cast<Snapshot *>(data);
    if (!s->ended(context, eol, "sink"))
        s->sinks.insert(info->index, {QString::fromUtf8(info->name), QString::fromUtf8(info->monitor_source_name), false});
}

void onSource(pa_context *context, const pa_source_info *info, int eol, void *data)
{
    auto *s = static_cast<Snapshot *>(data);
    if (!s->ended(context, eol, "source"))
        s->sources.insert(info->index, {QString::fromUtf8(info->name), {}, info->monitor_of_sink != PA_INVALID_INDEX});
}

Stream streamOf(AudioClient::Direction direction, quint32 index, quint32 owner, quint32 device, bool corked,
                const pa_proplist *props)
{
    Stream stream;
    stream.client.direction = direction;
    stream.client.index = index;
    stream.client.corked = corked;
    stream.client.mediaName = property(props, PA_PROP_MEDIA_NAME);
    stream.owner = owner;
    stream.deviceIndex = device;
    stream.identity = Identity::of(props);
    return stream;
}

void onSinkInput(pa_context *context, const pa_sink_input_info *info, int eol, void *data)
{
    auto *s = static_cast<Snapshot *>(data);
    if (!s->ended(context, eol, "playback stream"))
        s->playback.append(streamOf(AudioClient::Direction::Playback, info->index, info->client, info->sink,
                                    info->corked != 0, info->proplist));
}

void onSourceOutput(pa_context *context, const pa_source_output_info *info, int eol, void *data)
{
    auto *s = static_cast<Snapshot *>(data);
    if (!s->ended(context, eol, "recording stream"))
        s->recording.append(streamOf(AudioClient::Direction::Recording, info->index, info->client, info->source,
                                     info->corked != 0, info->proplist));
}

AudioClient finish(Stream stream, const Snapshot &s)
{
    if (auto owner = s.owners.constFind(stream.owner); owner != s.owners.cend())
        stream.identity.fillFrom(*owner);
    AudioClient &c = stream.client;
    c.binary = stream.identity.binary;
    bool ok = false;
    const qint64 pid = stream.identity.pid.toLongLong(&ok);
    c.pid = ok && pid > 0 ? pid : 0;
    c.name = stream.identity.name;
    c.appId = stream.identity.appId;
    c.flatpakId = stream.identity.flatpakId;
    if (c.isPlayback()) {
        const Device sink = s.sinks.value(stream.deviceIndex);
        c.device = sink.name;
        c.monitorSource = sink.monitorSource;
    } else {
        const Device source = s.sources.value(stream.deviceIndex);
        c.device = source.name;
        c.fromMonitor = source.isMonitor;
    }
    return c;
}

// One connection and its event loop, owned by one call and gone when it returns.
class Connection {
public:
    explicit Connection(Clock::time_point deadline)
        : m_deadline(deadline)
        , m_loop(pa_mainloop_new())
    {
        if (m_loop)
            m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Talvoren");
    }

    ~Connection()
    {
        // Disconnecting cancels whatever is still pending, so no callback outlives this call's
        // snapshot.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    pa_context *context() const { return m_context; }

    QString errorText() const { return QString::fromUtf8(pa_strerror(pa_context_errno(m_context))); }

    // Runs the loop until `done` holds, the connection fails or the deadline passes; true only
    // in the first case.
    template <typename Done>
    bool runUntil(Done done)
    {
        while (!done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(m_deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(m_loop, int(left.count())) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

private:
    Clock::time_point m_deadline;
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

} // namespace

PulseAudioSystem::PulseAudioSystem(std::chrono::milliseconds timeout, const QString &server)
    : m_timeout(timeout)
    , m_server(server)
{
}

std::optional<QList<AudioClient>> PulseAudioSystem::clients(QString *failure)
{
    auto fail = [failure](const QString &why) -> std::optional<QList<AudioClient>> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    const QString timedOut =
        QStringLiteral("the sound server did not answer within %1 ms").arg(qint64(m_timeout.count()));

    Connection connection(Clock::now() + m_timeout);
    pa_context *context = connection.context();
    if (!context)
        return fail(QStringLiteral("could not set up a sound server connection"));

    // Autospawn would start a daemon on a machine that runs none, and wait for it.
    const QByteArray server = m_server.toUtf8();
    if (pa_context_connect(context, m_server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
        < 0)
        return fail(QStringLiteral("no sound server: %1").arg(connection.errorText()));
    const bool ready = connection.runUntil([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    if (!ready) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return fail(QStringLiteral("no sound server: %1").arg(connection.errorText()));
        return fail(timedOut);
    }

    Snapshot snapshot;
    pa_operation *operations[] = {
        pa_context_get_client_info_list(context, onClient, &snapshot),
        pa_context_get_sink_info_list(context, onSink, &snapshot),
        pa_context_get_source_info_list(context, onSource, &snapshot),
        pa_context_get_sink_input_info_list(context, onSinkInput, &snapshot),
        pa_context_get_source_output_info_list(context, onSourceOutput, &snapshot),
    };
    bool sent = true;
    for (pa_operation *op : operations) {
        if (op) {
            ++snapshot.pending;
            pa_operation_unref(op); // the context keeps its own reference until the answer
        } else {
            sent = false;
        }
    }
    if (!sent)
        return fail(QStringLiteral("the sound server refused a request: %1").arg(connection.errorText()));

    if (!connection.runUntil([&snapshot] { return snapshot.pending == 0; })) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return fail(QStringLiteral("the sound server closed the connection: %1").arg(connection.errorText()));
        return fail(timedOut);
    }
    if (!snapshot.error.isEmpty())
        return fail(snapshot.error);

    QList<AudioClient> result;
    result.reserve(snapshot.playback.size() + snapshot.recording.size());
    for (const QList<Stream> *group : {&snapshot.playback, &snapshot.recording}) {
        for (const Stream &stream : *group)
            result.append(finish(stream, snapshot));
    }
    return result;
}
