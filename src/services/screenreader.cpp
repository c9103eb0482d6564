#include "services/screenreader.h"

#include "services/sourcerelay.h"

namespace {

class ScreenReaderRelay : public SourceRelay<ScreenReaderSource, FixedScreenReader, &ScreenReaderSource::running> {
public:
    bool running() const override { return current(); }
};

ScreenReaderRelay &screenReaderRelay()
{
    return ScreenReaderRelay::shared<ScreenReaderRelay>();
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
    return screenReaderRelay().running();
}

void install(std::shared_ptr<ScreenReaderSource> source)
{
    screenReaderRelay().install(std::move(source));
}

ScreenReaderSource &notifier()
{
    return screenReaderRelay();
}

} // namespace ScreenReader
