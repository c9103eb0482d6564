#pragma once
// The GUI thread's events timed as the benchmarks of windows count them: each event handled at
// the top level, by the wall clock and by the thread's own processor time, which does not grow
// while other programs on a busy machine hold the processor. Events handled inside another are
// part of that one.

#include <QApplication>
#include <QElapsedTimer>

#include <utility>
#include <vector>

#include <time.h>

// The processor time the calling thread has used, in ms.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

class EventMeter : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !m_measuring) {
            ++m_depth;
            const bool done = QApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        const bool done = QApplication::notify(receiver, event);
        const double ms = clock.nsecsElapsed() / 1e6;
        const double cpuMs = threadCpuMs() - cpu;
        --m_depth;
        handled(receiver, event, ms, cpuMs);
        return done;
    }

    // Starting forgets what was measured before; stopping keeps it to be read.
    void measure(bool on)
    {
        m_measuring = on;
        if (on)
            restart();
    }

protected:
    virtual void handled(QObject *receiver, QEvent *event, double ms, double cpuMs) = 0;
    virtual void restart() {}

private:
    int m_depth = 0;
    bool m_measuring = false;
};

// A frame is a paint of a window together with everything handled since the frame before; each
// is kept by the wall clock and by processor time.
class FrameMeter : public EventMeter {
public:
    using EventMeter::EventMeter;

    // The frames since the last take, by the wall clock.
    std::vector<double> take()
    {
        m_cpuFrames.clear();
        return takeBoth().first;
    }
    std::vector<double> takeCpu()
    {
        std::vector<double> frames;
        frames.swap(m_cpuFrames);
        return frames;
    }
    std::pair<std::vector<double>, std::vector<double>> takeBoth()
    {
        std::pair<std::vector<double>, std::vector<double>> frames;
        frames.first.swap(m_frames);
        frames.second.swap(m_cpuFrames);
        return frames;
    }

protected:
    void handled(QObject *, QEvent *event, double ms, double cpuMs) override
    {
        m_pending += ms;
        m_pendingCpu += cpuMs;
        if (event->type() == QEvent::UpdateRequest) {
            m_frames.push_back(m_pending);
            m_cpuFrames.push_back(m_pendingCpu);
            m_pending = m_pendingCpu = 0;
        }
    }
    void restart() override { m_pending = m_pendingCpu = 0; }

private:
    double m_pending = 0;
    double m_pendingCpu = 0;
    std::vector<double> m_frames;
    std::vector<double> m_cpuFrames;
};
