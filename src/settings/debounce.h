#pragma once
// A call made once the requests for it have stopped for a while: every restart() moves it to
// `delay` after now. Timed by the clock it is given, so tests move time themselves. GUI thread.

#include "services/clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class Debounce : public QObject {
    Q_OBJECT
public:
    Debounce(std::chrono::milliseconds delay, std::shared_ptr<Clock> clock, std::function<void()> fire,
             QObject *parent = nullptr);

    void restart();
    // Forgets the pending call.
    void cancel();
    bool isPending() const { return m_pending; }
    // Makes the pending call now, if there is one.
    void flush();

private:
    void fire();

    std::chrono::milliseconds m_delay;
    std::shared_ptr<Clock> m_clock;
    std::function<void()> m_fire;
    bool m_pending = false;
    // Counts the restarts: a wake of an earlier one finds a newer number and does nothing.
    quint64 m_generation = 0;
};
