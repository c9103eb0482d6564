#pragma once
// Whether a screen reader runs on the desktop. While one does, the transcript's words are links
// it can press, and the transcript draws neither the spoken word's pill nor the ghost under the
// pointer (the reader announces words itself). Other assistive clients (an on-screen keyboard, a
// test tool) are no screen reader: they leave the transcript as it is. The composition root
// installs the desktop's own source (platform/linux/atspiscreenreader.h); tests install a fixed
// one. With no source installed, no screen reader runs. GUI thread only.

#include <QObject>

#include <memory>

class ScreenReaderSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool running() const = 0;

Q_SIGNALS:
    void changed(bool running);
};

// A source that says what it is told: the default (no screen reader) and the tests' stand-in.
class FixedScreenReader : public ScreenReaderSource {
    Q_OBJECT
public:
    explicit FixedScreenReader(bool running = false, QObject *parent = nullptr)
        : ScreenReaderSource(parent), m_running(running) {}
    bool running() const override { return m_running; }
    void set(bool running);

private:
    bool m_running;
};

namespace ScreenReader {

bool isRunning();
// Replaces the source (none: no screen reader). Views connected to notifier() hear of the change.
void install(std::shared_ptr<ScreenReaderSource> source);
// One object for the whole run whose changed() follows whichever source is installed.
ScreenReaderSource &notifier();

} // namespace ScreenReader
