/*
 * Spaces out the texts that set passes to a callback, telling the latest once the interval since
 * the last telling is over; setNow does not wait.
 */
#include "ui/pacedtelling.h"

PacedTelling::PacedTelling(std::function<void(const QString &)> tell, std::chrono::milliseconds interval,
                           std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_tell(std::move(tell)), m_interval(interval), m_clock(clock ? std::move(clock) : Clock::steady())
{
}

void PacedTelling::set(const QString &said)
{
    m_pending = said;
    // The wake-up already booked tells whatever is pending by then.
    if (m_waking)
        return;
    const Clock::Instant now = m_clock->now();
    if (!m_toldAt || now - *m_toldAt >= m_interval) {
        tellPending();
        return;
    }
    if (m_pending == m_told)
        return;
    m_waking = true;
    // Told at 0 with an interval of 1000 ms, a text set at 300 waits until 1000.
    m_clock->wakeAt(*m_toldAt + m_interval, this, [this] {
        m_waking = false;
        tellPending();
    });
}

void PacedTelling::setNow(const QString &said)
{
    m_pending = said;
    tellPending();
}

void PacedTelling::tellPending()
{
    if (m_pending == m_told)
        return;
    m_told = m_pending;
    m_toldAt = m_clock->now();
    m_tell(m_told);
}
