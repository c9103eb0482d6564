/*
 * Keeps the state of tips in the settings, where a stored string of whatever content means done;
 * close() and invalidate() differ only in that string and both end in finish().
 */
#include "services/tips.h"

#include "services/defaults.h"

namespace {

QString key(const QString &id)
{
    return QStringLiteral("tip.") + id;
}

} // namespace

Tips &Tips::notifier()
{
    static Tips *tips = new Tips;
    return *tips;
}

bool Tips::isDone(const QString &id)
{
    return Defaults::standard().string(key(id)).has_value();
}

void Tips::close(const QString &id)
{
    finish(id, QStringLiteral("closed"));
}

void Tips::invalidate(const QString &id)
{
    finish(id, QStringLiteral("invalidated"));
}

void Tips::finish(const QString &id, const QString &how)
{
    // A repeated call keeps the first reason and sends no signal.
    if (isDone(id))
        return;
    // Stored before the signal, so a view that asks current() in its slot gets the next tip.
    Defaults::standard().set(key(id), how);
    Q_EMIT notifier().changed(id);
}

std::optional<QString> Tips::current(const QStringList &group)
{
    for (const QString &id : group)
        if (!isDone(id))
            return id;
    return std::nullopt;
}
