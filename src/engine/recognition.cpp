#include "engine/recognition.h"

#include "engine/engine.h"
#include "engine/enginesettings.h"
#include "services/cloudaddress.h"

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
    if (Engine::hasLocalEnvironment())
        return Local;
    // The cloud service is the user's own: without its address speech can only stay here.
    return CloudAddress::isSet() ? Cloud : Local;
}
