#include "services/screenreader.h"

#include "services/sourcerelay.h"

namespace {

class Relay : public SourceRelay<ScreenReaderSource, FixedScreenReader, &ScreenReaderSource::running> {
public:
    bool running() const override { return current(); }
};

Relay &relay()
{
    return Relay::shared<Relay>();
}

} // namespace

void FixedScreenReader::set(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT changed(running);
}

namespace ScreenReader {

bool isRunning()
{
    return relay().running();
}

void install(std::shared_ptr<ScreenReaderSource> source)
{
    relay().install(std::move(source));
}

ScreenReaderSource &notifier()
{
    return relay();
}

} // namespace ScreenReader
