/*
 * Collects a picture of the server's clients, devices and streams from several asynchronous
 * requests. request() sends the chosen ones and counts them in `pending`; the callbacks fill the
 * containers and count down through answered(), which calls `done` at zero. Entries refer to each
 * other by index, and client(), clients() and devices() resolve these, so they are meant for after
 * the last answer. The snapshot must outlive its outstanding requests, since the callbacks write
 * straight into it.
 */
#include "platform/linux/pulsesnapshot.h"

#include <pulse/error.h>

#include <algorithm>
#include <pulse/introspect.h>
#include <pulse/operation.h>

namespace Pulse {

namespace {

// pipewire-pulse records the Flatpak id that its portal check found under this key; plain
// PulseAudio knows nothing of Flatpak.
constexpr auto flatpakIdKey = "pipewire.access.portal.app_id";

// The server's description comes as a single answer without an end marker, so this counts itself
// as answered. A null info means the request failed.
void onServer(pa_context *context, const pa_server_info *info, void *data)
{
    auto *s = static_cast<Snapshot *>(data);
    if (info) {
        s->defaultSink = QString::fromUtf8(info->default_sink_name);
        s->defaultSource = QString::fromUtf8(info->default_source_name);
    } else if (s->error.isEmpty()) {
        s->error = QStringLiteral("the sound server refused its own description: %1")
                       .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
    }
    s->answered();
}

// Like the other list callbacks, this runs once per entry and once more to close the list. That
// last call has no info, so ended() must be asked before info is read.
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
        s->sinks.insert(info->index,
                        {QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                         QString::fromUtf8(info->monitor_source_name), false, int(info->sample_spec.rate),
                         int(info->sample_spec.channels)});
}

// A source is a monitor when it names a sink it belongs to; a real input has the invalid index
// there.
void onSource(pa_context *context, const pa_source_info *info, int eol, void *data)
{
    auto *s = static_cast<Snapshot *>(data);
    if (!s->ended(context, eol, "source"))
        s->sources.insert(info->index,
                          {QString::fromUtf8(info->name), QString::fromUtf8(info->description), {},
                           info->monitor_of_sink != PA_INVALID_INDEX, int(info->sample_spec.rate),
                           int(info->sample_spec.channels)});
}

// Owner and device stay plain indexes here; client() looks them up later, so it does not matter
// which list arrives first.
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

} // namespace

// A missing list, a missing key and an empty value all come out as an empty string, which
// fillFrom() treats as unknown.
QString property(const pa_proplist *props, const char *key)
{
    const char *value = props ? pa_proplist_gets(props, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

Identity Identity::of(const pa_proplist *props)
{
    // The values are matched to the members by position and are all strings, so a swapped pair
    // would still compile.
    return {property(props, PA_PROP_APPLICATION_PROCESS_BINARY), property(props, PA_PROP_APPLICATION_PROCESS_ID),
            property(props, PA_PROP_APPLICATION_NAME), property(props, PA_PROP_APPLICATION_ID),
            property(props, flatpakIdKey)};
}

// Values already present win. A stream with the name "Player" but no pid, filled from a client
// named "Helper" with pid 812, keeps "Player" and gains 812.
void Identity::fillFrom(const Identity &other)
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

// Sends the requests and returns without waiting. False means at least one could not be sent;
// those that were will still answer into this object, so the caller has to wait for them or
// disconnect before destroying it.
bool Snapshot::request(pa_context *context, int parts)
{
    // A null entry is either a part not asked for or a request that could not be sent; comparing
    // the counts below tells these apart.
    pa_operation *operations[] = {
        parts & Server ? pa_context_get_server_info(context, onServer, this) : nullptr,
        parts & Clients ? pa_context_get_client_info_list(context, onClient, this) : nullptr,
        parts & Sinks ? pa_context_get_sink_info_list(context, onSink, this) : nullptr,
        parts & Sources ? pa_context_get_source_info_list(context, onSource, this) : nullptr,
        parts & Playback ? pa_context_get_sink_input_info_list(context, onSinkInput, this) : nullptr,
        parts & Recording ? pa_context_get_source_output_info_list(context, onSourceOutput, this) : nullptr,
    };
    int wanted = 0;
    // Each round clears the lowest set bit, so the rounds count the parts asked for: binary 1001
    // becomes 1000, then 0, which makes two.
    for (int part = parts & Everything; part; part &= part - 1)
        ++wanted;
    int sent = 0;
    for (pa_operation *op : operations) {
        if (op) {
            ++sent;
            pa_operation_unref(op); // the context keeps its own reference until the answer
        }
    }
    // Answers are delivered by the loop, so with its lock held by the caller none can count down
    // before this line.
    pending += sent;
    if (sent < wanted && error.isEmpty())
        error = QStringLiteral("the sound server refused a request: %1")
                    .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
    return sent == wanted;
}

// Tells an entry (false) from the close of a list (true). A negative eol is a refusal; the first
// error text is kept, as later ones may just follow from it.
bool Snapshot::ended(pa_context *context, int eol, const char *what)
{
    if (eol == 0)
        return false;
    if (eol < 0 && error.isEmpty())
        error = QStringLiteral("the sound server refused the %1 list: %2")
                    .arg(QLatin1String(what), QString::fromUtf8(pa_strerror(pa_context_errno(context))));
    // A refused list counts as answered too, otherwise `pending` would never reach zero and the
    // waiter would sit out its deadline.
    answered();
    return true;
}

void Snapshot::answered()
{
    // With three requests, `done` runs on the third answer, not before.
    if (--pending == 0 && done)
        done();
}

AudioClient Snapshot::client(const Stream &stream) const
{
    Identity identity = stream.identity;
    // The stream's own properties come first and its client's fill the gaps. A stream without a
    // known client keeps just what it says itself.
    if (auto owner = owners.constFind(stream.owner); owner != owners.cend())
        identity.fillFrom(*owner);
    AudioClient c = stream.client;
    c.binary = identity.binary;
    bool ok = false;
    const qint64 pid = identity.pid.toLongLong(&ok);
    // The pid arrives as text: "812" gives 812, while an empty, non-numeric or negative value
    // gives 0 for unknown.
    c.pid = ok && pid > 0 ? pid : 0;
    c.name = identity.name;
    c.appId = identity.appId;
    c.flatpakId = identity.flatpakId;
    if (c.isPlayback()) {
        // An index that is not in the list, say when sinks were not requested, yields a default
        // entry and so an empty device name.
        const Device sink = sinks.value(stream.deviceIndex);
        c.device = sink.name;
        c.monitorSource = sink.monitorSource;
    } else {
        const Device source = sources.value(stream.deviceIndex);
        c.device = source.name;
        c.fromMonitor = source.isMonitor;
    }
    return c;
}

QList<AudioClient> Snapshot::clients() const
{
    QList<AudioClient> result;
    result.reserve(playback.size() + recording.size());
    for (const QList<Stream> *group : {&playback, &recording}) {
        for (const Stream &stream : *group)
            result.append(client(stream));
    }
    return result;
}

AudioDevices Snapshot::devices() const
{
    AudioDevices d;
    d.defaultSink = defaultSink;
    // The monitor stays empty when the default sink is unnamed or not among the sinks received.
    if (const Device *sink = sinkNamed(defaultSink))
        d.defaultSinkMonitor = sink->monitorSource;
    d.defaultSource = defaultSource;
    // The server answers in index order, which is the order devices appeared in.
    QList<quint32> indexes = sources.keys();
    std::sort(indexes.begin(), indexes.end());
    for (quint32 index : indexes) {
        const Device source = sources.value(index);
        d.sources.append({source.name, source.description, source.isMonitor, source.rate, source.channels});
    }
    return d;
}

// The result points into `sinks` and is valid while that container stays unchanged.
const Device *Snapshot::sinkNamed(const QString &name) const
{
    // Without this, an unknown default could match a sink that has no name.
    if (name.isEmpty())
        return nullptr;
    for (const Device &sink : sinks) {
        if (sink.name == name)
            return &sink;
    }
    return nullptr;
}

} // namespace Pulse
