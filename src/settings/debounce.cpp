#include "settings/debounce.h"

Debounce::Debounce(std::chrono::milliseconds delay, std::shared_ptr<Clock> clock, std::function<void()> fire,
                   QObject *parent)
    : QObject(parent)
    , m_delay(delay)
    , m_clock(clock ? std::move(clock) : Clock::steady())
    , m_fire(std::move(fire))
{
}

void Debounce::restart()
{
    m_pending = true;
    const quint64 generation = ++m_generation;
    m_clock->wakeAt(m_clock->now() + m_delay, this, [this, generation] {
        if (generation == m_generation && m_pending)
            fire();
    });
}

void Debounce::cancel()
{
    m_pending = false;
    ++m_generation;
}

void Debounce::flush()
{
    if (m_pending)
        fire();
}

void Debounce::fire()
{
    m_pending = false;
    ++m_generation;
    m_fire();
}
