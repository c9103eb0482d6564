#pragma once
// For the benchmarks: a timer that ticks every few milliseconds and records how late each tick
// comes, so the longest lateness is the longest stretch the GUI thread was blocked.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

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
        });
    }
    void start()
    {
        m_clock.start();
        m_last = -1;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // In milliseconds.
    double longest() const { return m_longest; }
    void reset() { m_longest = 0; m_last = -1; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    double m_longest = 0;
};
