#pragma once
// For the benchmarks: a timer that ticks every few milliseconds and records how late each tick
// comes, so the longest lateness is the longest stretch the GUI thread was blocked. On a shared
// machine that stretch also holds the time other programs had the processor; the longest work
// counts only the GUI thread's own time between two ticks.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

class Lateness : public QObject {
public:
    static constexpr int tick = 5;  // ms between ticks

    Lateness()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tick);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_longest = std::max(m_longest, (now - m_last) / 1'000'000.0 - tick);
            m_last = now;
            const qint64 worked = threadTime();
            if (m_lastWorked >= 0)
                m_longestWork = std::max(m_longestWork, (worked - m_lastWorked) / 1'000'000.0);
            m_lastWorked = worked;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = -1;
        m_lastWorked = -1;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // In milliseconds.
    double longest() const { return m_longest; }
    double longestWork() const { return m_longestWork; }
    void reset()
    {
        m_longest = 0;
        m_last = -1;
        m_longestWork = 0;
        m_lastWorked = -1;
    }

private:
    static qint64 threadTime()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    double m_longest = 0;
    qint64 m_lastWorked = -1;
    double m_longestWork = 0;
};
