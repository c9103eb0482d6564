#include "fakecapturefactory.h"

#include <cmath>

class FakeCaptureClock::FakeTicker : public Ticker {
public:
    FakeTicker(FakeCaptureClock &clock, std::function<void()> tick)
        : m_clock(clock)
        , tick(std::move(tick))
    {
        std::lock_guard lock(m_clock.m_mutex);
        m_clock.m_tickers.append(this);
    }
    ~FakeTicker() override
    {
        std::lock_guard lock(m_clock.m_mutex);
        m_clock.m_tickers.removeOne(this);
    }
    void poke() override
    {
        std::lock_guard lock(m_clock.m_mutex);
        ++m_clock.m_pokes;
    }

private:
    FakeCaptureClock &m_clock;

public:
    std::function<void()> tick;
};

std::chrono::nanoseconds FakeCaptureClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::unique_ptr<Ticker> FakeCaptureClock::every(std::chrono::nanoseconds, std::function<void()> tick)
{
    return std::make_unique<FakeTicker>(*this, std::move(tick));
}

void FakeCaptureClock::advance(std::chrono::nanoseconds by)
{
    std::lock_guard lock(m_mutex);
    m_now += by;
}

void FakeCaptureClock::set(std::chrono::nanoseconds to)
{
    std::lock_guard lock(m_mutex);
    m_now = to;
}

int FakeCaptureClock::fire()
{
    QList<std::function<void()>> ticks;
    {
        std::lock_guard lock(m_mutex);
        for (FakeTicker *ticker : m_tickers)
            ticks.append(ticker->tick);
    }
    for (const auto &tick : ticks)
        tick();
    return int(ticks.size());
}

int FakeCaptureClock::pokes() const
{
    std::lock_guard lock(m_mutex);
    return m_pokes;
}

int FakeCaptureClock::tickers() const
{
    std::lock_guard lock(m_mutex);
    return int(m_tickers.size());
}

std::vector<float> sineFrames(double frequency, int rate, int channels, long long frames, long long first,
                              float amplitude)
{
    std::vector<float> samples(std::size_t(frames * channels));
    for (long long i = 0; i < frames; ++i) {
        const float value = amplitude * float(std::sin(2 * M_PI * frequency * double(first + i) / rate));
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i * channels + c)] = value;
    }
    return samples;
}

void ScriptedCallSound::open(const std::optional<QString> &app, SoundFormat format, CallSoundReceiver &receiver)
{
    ++opens;
    this->app = app;
    this->format = format;
    if (failure)
        throw *failure;
    m_receiver = &receiver;
}

void ScriptedCallSound::close()
{
    ++closes;
    m_receiver = nullptr;
}

void ScriptedCallSound::begin(int stream)
{
    if (m_receiver)
        m_receiver->began(stream);
}

void ScriptedCallSound::play(int stream, double time, const std::vector<float> &samples, int deviceRate)
{
    if (m_receiver && format.channels > 0)
        m_receiver->heard(stream, time, samples.data(), qint64(samples.size()) / format.channels, deviceRate);
}

void ScriptedCallSound::end(int stream)
{
    if (m_receiver)
        m_receiver->ended(stream);
}

SoundFormat ScriptedMicrophone::microphone()
{
    if (!own)
        throw CaptureError(QStringLiteral("нет микрофона"));
    return *own;
}

SoundFormat ScriptedMicrophone::listen(SoundFormat format, MicrophoneReceiver &receiver)
{
    std::lock_guard lock(m_mutex);
    ++listens;
    asked = format;
    if (listenFailure)
        throw *listenFailure;
    if (!own)
        throw CaptureError(QStringLiteral("нет микрофона"));
    m_receiver = &receiver;
    return *own;
}

void ScriptedMicrophone::stopListening()
{
    if (whileStopping)
        whileStopping();
    std::lock_guard lock(m_mutex);
    ++stops;
    m_receiver = nullptr;
}

bool ScriptedMicrophone::isListening() const
{
    std::lock_guard lock(m_mutex);
    return m_receiver != nullptr;
}

void ScriptedMicrophone::play(double time, const std::vector<float> &samples)
{
    std::lock_guard lock(m_mutex);
    if (m_receiver && asked.channels > 0)
        m_receiver->heard(time, samples.data(), qint64(samples.size()) / asked.channels);
}

void ScriptedMicrophone::change()
{
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        m_receiver->changed();
}

std::unique_ptr<SystemAudioCapture> FakeCaptureFactory::systemAudio()
{
    auto source = std::make_unique<ScriptedCallSound>();
    if (scriptCallSound)
        scriptCallSound(*source);
    callSound = source.get();
    ++made;
    return std::make_unique<SystemAudioCapture>(std::move(source));
}

std::unique_ptr<MicCapture> FakeCaptureFactory::microphone()
{
    auto source = std::make_unique<ScriptedMicrophone>();
    if (scriptMicrophone)
        scriptMicrophone(*source);
    microphoneSource = source.get();
    ++made;
    return std::make_unique<MicCapture>(std::move(source), clock);
}
