#pragma once
// What a screen reader is told of a text that changes faster than anyone listens: a progress
// that moves with every frame, a sound level that moves with every buffer. A change is told only
// when what is said differs from what was told last, and no oftener than once an interval; the
// last change of a burst is told as the interval ends, so what the reader finds at rest is never
// stale. GUI thread only.

#include "services/clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PacedTelling : public QObject {
public:
    // `tell` says a text to assistive technology (sets a description, sends a value event).
    PacedTelling(std::function<void(const QString &)> tell, std::chrono::milliseconds interval,
                 std::shared_ptr<Clock> clock = Clock::steady(), QObject *parent = nullptr);

    // What there is to say now.
    void set(const QString &said);
    // What there is to say now, told at once whatever the pace (the work began or ended).
    void setNow(const QString &said);
    // What assistive technology was told last; a reader that asks is answered with this.
    const QString &told() const { return m_told; }

private:
    void tellPending();

    std::function<void(const QString &)> m_tell;
    std::chrono::milliseconds m_interval;
    std::shared_ptr<Clock> m_clock;
    QString m_told;
    QString m_pending;
    std::optional<Clock::Instant> m_toldAt;
    bool m_waking = false;
};
