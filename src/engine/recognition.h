#pragma once
// Where speech is recognised: in the cloud service or on this computer. Read from the setting
// "recognition"; never written here (the onboarding and settings windows store raw values).

#include <QList>
#include <QString>

#include <optional>

class Recognition {
public:
    enum Value { Cloud, Local };

    constexpr Recognition(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static QList<Recognition> allCases();
    // Exact, case-sensitive raw values only.
    static std::optional<Recognition> fromRaw(const QString &raw);
    QString rawValue() const;

    // The setting when it names a case; otherwise on this computer when its environment is
    // ready, else in the cloud while its address is set, else on this computer. Read afresh at
    // every use.
    static Recognition current();

private:
    Value m_value;
};

inline size_t qHash(Recognition value, size_t seed = 0) noexcept
{
    return ::qHash(int(Recognition::Value(value)), seed);
}
