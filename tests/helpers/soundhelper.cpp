// A small sound-server client for the capture tests. Copied under a meeting application's name
// (a copy named "zoom" reports the binary "zoom"), it poses as that application's playback.
//
//   soundhelper <stream>...      stream: name=<n>,sink=<sink, empty for the default>,tone=<Hz>
//                                         [,burst=<start s>:<length s>][,pin=1]
// A pinned stream stays on its sink when the default sink changes (the server moves the others).
// Every stream starts paused (corked) and plays a sine of the given frequency, or, with a burst,
// silence with the tone only between start and start + length (counted from its first sample).
// It prints "ready" once every stream is ready, then reads commands from standard input:
//   uncork [name] | cork [name]   all streams at once, or one; answers "done <t>" with t the
//                                  CLOCK_MONOTONIC seconds just before the request went out
//   quit
#include <pulse/pulseaudio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr int rate = 48000;

pa_threaded_mainloop *loop = nullptr;
pa_context *context = nullptr;

double monotonic()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Stream {
    std::string name;
    std::string sink;
    double tone = 440;
    double burstStart = -1;
    double burstLength = 0;
    bool pinned = false;
    long long position = 0;
    pa_stream *stream = nullptr;

    float sample(long long i) const
    {
        const double t = double(i) / rate;
        if (burstStart >= 0 && (t < burstStart || t >= burstStart + burstLength))
            return 0.0f;
        return float(0.5 * std::sin(2 * M_PI * tone * t));
    }
};

std::vector<std::unique_ptr<Stream>> streams;

void signal(pa_context *, void *) { pa_threaded_mainloop_signal(loop, 0); }
void streamSignal(pa_stream *, void *) { pa_threaded_mainloop_signal(loop, 0); }
void done(pa_stream *, int, void *) { pa_threaded_mainloop_signal(loop, 0); }

void writable(pa_stream *s, size_t bytes, void *data)
{
    auto *stream = static_cast<Stream *>(data);
    std::vector<float> samples(bytes / sizeof(float));
    for (float &sample : samples)
        sample = stream->sample(stream->position++);
    pa_stream_write(s, samples.data(), samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

bool parse(const std::string &spec, Stream &stream)
{
    std::size_t from = 0;
    while (from <= spec.size()) {
        const std::size_t comma = spec.find(',', from);
        const std::string part = spec.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = part.substr(0, eq);
        const std::string value = part.substr(eq + 1);
        if (key == "name")
            stream.name = value;
        else if (key == "sink")
            stream.sink = value;
        else if (key == "pin")
            stream.pinned = value == "1";
        else if (key == "tone")
            stream.tone = std::stod(value);
        else if (key == "burst") {
            const std::size_t colon = value.find(':');
            stream.burstStart = std::stod(value.substr(0, colon));
            stream.burstLength = std::stod(value.substr(colon + 1));
        } else
            return false;
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return !stream.name.empty();
}

// With the loop locked: corks or uncorks the named streams (all when `name` is empty) in one go
// and waits for the server to confirm.
void cork(const std::string &name, bool paused)
{
    std::vector<pa_operation *> operations;
    for (auto &stream : streams) {
        if (name.empty() || stream->name == name)
            operations.push_back(pa_stream_cork(stream->stream, paused ? 1 : 0, done, nullptr));
    }
    for (pa_operation *op : operations) {
        while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        if (op)
            pa_operation_unref(op);
    }
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        auto stream = std::make_unique<Stream>();
        if (!parse(argv[i], *stream)) {
            std::fprintf(stderr, "bad stream: %s\n", argv[i]);
            return 2;
        }
        streams.push_back(std::move(stream));
    }
    loop = pa_threaded_mainloop_new();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "soundhelper");
    pa_context_set_state_callback(context, signal, nullptr);
    pa_threaded_mainloop_lock(loop);
    pa_threaded_mainloop_start(loop);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return 1;
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return 1;
        pa_threaded_mainloop_wait(loop);
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, 1};
    for (auto &stream : streams) {
        stream->stream = pa_stream_new(context, stream->name.c_str(), &spec, nullptr);
        pa_stream_set_state_callback(stream->stream, streamSignal, nullptr);
        pa_stream_set_write_callback(stream->stream, writable, stream.get());
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(pa_usec_to_bytes(50000, &spec));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        pa_stream_connect_playback(stream->stream, stream->sink.empty() ? nullptr : stream->sink.c_str(), &attributes,
                                   pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY
                                                     | (stream->pinned ? PA_STREAM_DONT_MOVE : 0)),
                                   nullptr, nullptr);
    }
    for (auto &stream : streams) {
        while (pa_stream_get_state(stream->stream) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream->stream)))
                return 1;
            pa_threaded_mainloop_wait(loop);
        }
    }
    pa_threaded_mainloop_unlock(loop);
    std::printf("ready\n");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string name = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (command == "quit")
            break;
        if (command != "cork" && command != "uncork")
            continue;
        pa_threaded_mainloop_lock(loop);
        const double at = monotonic();
        cork(name, command == "cork");
        pa_threaded_mainloop_unlock(loop);
        std::printf("done %.6f\n", at);
        std::fflush(stdout);
    }

    pa_threaded_mainloop_lock(loop);
    for (auto &stream : streams) {
        pa_stream_disconnect(stream->stream);
        pa_stream_unref(stream->stream);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    return 0;
}
