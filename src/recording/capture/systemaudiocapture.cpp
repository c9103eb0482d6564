#include "recording/capture/systemaudiocapture.h"

#include "recording/capture/aacfile.h"
#include "services/log.h"

SystemAudioCapture::SystemAudioCapture(std::unique_ptr<CallSoundSource> source)
    : m_source(std::move(source))
{
}

SystemAudioCapture::~SystemAudioCapture()
{
    stop();
}

void SystemAudioCapture::start(const QString &file, const std::optional<QString> &app, std::optional<double> origin)
{
    std::lock_guard lock(m_control);
    TrackWriter::Options options;
    options.rate = format.rate;
    options.channels = format.channels;
    options.origin = origin;
    options.meter = &m_meter;
    m_writer = std::make_unique<TrackWriter>(std::make_unique<AacFile>(file, format.rate, format.channels), options);
    m_source->open(app, format, *this);
}

void SystemAudioCapture::stop()
{
    std::lock_guard lock(m_control);
    // The source first: once it is closed no buffer can arrive, and the writer then writes
    // every buffer that did.
    m_source->close();
    if (m_writer) {
        m_writer->finish();
        m_writer.reset();
    }
}

void SystemAudioCapture::began(int stream)
{
    m_writer->begin(stream);
}

void SystemAudioCapture::heard(int stream, double time, const float *samples, qint64 frames, int deviceRate)
{
    // Told for the first buffer and whenever a device's rate changes, once: two streams on
    // devices of different rates must not say so with every buffer.
    int &rate = m_rates[stream];
    if (rate != deviceRate) {
        const bool changed = rate != 0 || deviceRate != m_loggedRate;
        rate = deviceRate;
        if (changed) {
            m_loggedRate = deviceRate;
            Log::write(QStringLiteral("звук созвона идёт на %1 Гц, в файл — на %2 Гц").arg(deviceRate).arg(format.rate));
        }
    }
    m_writer->write(stream, time, samples, frames);
}

void SystemAudioCapture::ended(int stream)
{
    m_rates.erase(stream);
    m_writer->end(stream);
}
