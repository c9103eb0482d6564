#pragma once
// The live test of a summary key on the summary screen. Every change of the provider or the key
// starts it over: the status goes blank; for the cloud service or a blank key nothing more
// happens; otherwise, once the text has stood unchanged for 0.6 s, the status becomes
// "checking", the trimmed key is sent to the provider's check, and its answer becomes the status.
// An answer that arrives after a newer change is dropped, so the status only ever shows the
// test of what the field holds now. One request at most is under way per change, none per
// keystroke. GUI thread only; the screen owns it, and leaving the screen drops what is under way.

#include "engine/setup.h"
#include "engine/summaryprovider.h"
#include "services/clock.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class KeyTest : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pause{600};

    explicit KeyTest(std::shared_ptr<Clock> clock = Clock::steady(), QObject *parent = nullptr);

    // The latest result; none while the test waits or there is nothing to test.
    const std::optional<Setup::Status> &status() const { return m_status; }

    // The field or the provider changed.
    void restart(SummaryProvider provider, const QString &key);

Q_SIGNALS:
    void statusChanged();

private:
    void setStatus(const std::optional<Setup::Status> &status);
    void check(SummaryProvider provider, const QString &key, quint64 run);

    std::shared_ptr<Clock> m_clock;
    std::optional<Setup::Status> m_status;
    // Counts the restarts: the wake and the answer of an earlier one do nothing.
    quint64 m_run = 0;
};
