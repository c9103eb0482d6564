#include "onboarding/keytest.h"

#include "services/futures.h"

KeyTest::KeyTest(std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock::steady())
{
}

void KeyTest::setStatus(const std::optional<Setup::Status> &status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void KeyTest::restart(SummaryProvider provider, const QString &key)
{
    const quint64 run = ++m_run;
    setStatus(std::nullopt);
    const QString trimmed = key.trimmed();
    if (!provider.keychainAccount() || trimmed.isEmpty())
        return;
    m_clock->wakeAt(m_clock->now() + pause, this, [this, provider, trimmed, run] {
        if (run == m_run)
            check(provider, trimmed, run);
    });
}

void KeyTest::check(SummaryProvider provider, const QString &key, quint64 run)
{
    setStatus(Setup::Status::checking());
    whenFinished(this, Setup::checkSummary(provider, key), [this, run](const QFuture<Setup::Status> &answer) {
        // A newer change has started its own test: this answer is about a text the field no
        // longer holds.
        if (run != m_run || answer.resultCount() == 0)
            return;
        setStatus(answer.result());
    });
}
