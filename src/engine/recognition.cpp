#include "engine/recognition.h"

#include "engine/engine.h"
#include "engine/enginesettings.h"

QList<Recognition> Recognition::allCases()
{
    return {Cloud, Local};
}

std::optional<Recognition> Recognition::fromRaw(const QString &raw)
{
    for (Recognition r : allCases())
        if (r.rawValue() == raw)
            return r;
    return std::nullopt;
}

QString Recognition::rawValue() const
{
    return m_value == Local ? QStringLiteral("local") : QStringLiteral("cloud");
}

Recognition Recognition::current()
{
    if (const auto stored = Settings::recognition())
        return *stored;
    return Engine::hasLocalEnvironment() ? Local : Cloud;
}
