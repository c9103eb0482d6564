#pragma once
// Strict readers of one member of a JSON object, shared by the file formats. A member that
// breaks its rule makes the reader answer false; an optional member that is absent or null
// leaves its field empty, while a required one must be there and not null.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace JsonField {

template<typename T>
std::optional<T> as(const QJsonValue &value);

template<>
inline std::optional<QString> as<QString>(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

template<>
inline std::optional<double> as<double>(const QJsonValue &value)
{
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

template<>
inline std::optional<bool> as<bool>(const QJsonValue &value)
{
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

template<typename T>
bool required(const QJsonObject &object, QLatin1String key, T &out)
{
    const std::optional<T> value = as<T>(object.value(key));
    if (!value)
        return false;
    out = *value;
    return true;
}

template<typename T>
bool optional(const QJsonObject &object, QLatin1String key, std::optional<T> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    out = as<T>(value);
    return out.has_value();
}

} // namespace JsonField
