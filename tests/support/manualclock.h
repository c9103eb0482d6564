#pragma once
// A clock whose time moves only when the test says so: advance() moves it and runs, in time
// order, every wake that has come due, on the spot. No test that uses it sleeps.

#include "services/clock.h"

#include <QList>
#include <QPointer>

#include <algorithm>
#include <chrono>

class ManualClock : public Clock {
public:
    Instant now() const override { return m_now; }

    void wakeAt(Instant instant, QObject *context, std::function<void()> wake) override
    {
        m_waiting.append({instant, context, std::move(wake)});
    }

    void advance(std::chrono::duration<double> by)
    {
        m_now += std::chrono::duration_cast<Instant>(by);
        for (;;) {
            auto due = std::min_element(m_waiting.begin(), m_waiting.end(),
                                        [](const Wait &a, const Wait &b) { return a.at < b.at; });
            if (due == m_waiting.end() || due->at > m_now)
                return;
            const Wait wait = *due;
            m_waiting.erase(due);
            if (wait.context)
                wait.wake();
        }
    }

private:
    struct Wait {
        Instant at;
        QPointer<QObject> context;
        std::function<void()> wake;
    };
    Instant m_now{};
    QList<Wait> m_waiting;
};
