#include "library/callsnapshot.h"

#include "services/jsonfield.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

std::optional<CallSnapshot::Participant> CallSnapshot::Participant::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue name = object.value(QLatin1String("name"));
    if (!name.isString())
        return std::nullopt;
    Participant participant;
    participant.name = name.toString();
    if (!JsonField::required(object, QLatin1String("self"), participant.isSelf)
        || !JsonField::required(object, QLatin1String("speaking"), participant.speaking)
        || !JsonField::required(object, QLatin1String("muted"), participant.muted))
        return std::nullopt;
    return participant;
}

QJsonObject CallSnapshot::Participant::toJson() const
{
    return {{QLatin1String("name"), name},
            {QLatin1String("self"), isSelf},
            {QLatin1String("speaking"), speaking},
            {QLatin1String("muted"), muted}};
}

std::optional<CallSnapshot> CallSnapshot::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    CallSnapshot snapshot;
    if (!JsonField::optional(object, QLatin1String("platform"), snapshot.platform)
        || !JsonField::optional(object, QLatin1String("url"), snapshot.url))
        return std::nullopt;

    const QJsonValue t = object.value(QLatin1String("t"));
    if (!t.isDouble())
        return std::nullopt;
    snapshot.t = t.toDouble();

    const QJsonValue participants = object.value(QLatin1String("participants"));
    if (!participants.isArray())
        return std::nullopt;
    const QJsonArray list = participants.toArray();
    snapshot.participants.reserve(list.size());
    for (const QJsonValue &element : list) {
        std::optional<Participant> participant = Participant::fromJson(element);
        if (!participant)
            return std::nullopt;
        snapshot.participants.append(std::move(*participant));
    }

    const QJsonValue blind = object.value(QLatin1String("blind"));
    if (blind.isBool())
        snapshot.blind = blind.toBool();
    else if (!blind.isUndefined() && !blind.isNull())
        return std::nullopt;
    return snapshot;
}

std::optional<CallSnapshot> CallSnapshot::fromJson(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(QJsonValue(document.object()));
}

QByteArray CallSnapshot::toJson() const
{
    QJsonObject object;
    if (platform)
        object.insert(QLatin1String("platform"), *platform);
    if (url)
        object.insert(QLatin1String("url"), *url);
    object.insert(QLatin1String("t"), t);
    QJsonArray list;
    for (const Participant &participant : participants)
        list.append(participant.toJson());
    object.insert(QLatin1String("participants"), list);
    if (blind)
        object.insert(QLatin1String("blind"), *blind);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QList<CallSnapshot> CallSnapshot::fromLog(const QByteArray &log)
{
    QList<CallSnapshot> snapshots;
    for (const QByteArray &line : log.split('\n')) {
        if (line.isEmpty())
            continue;
        if (std::optional<CallSnapshot> snapshot = fromJson(line))
            snapshots.append(std::move(*snapshot));
    }
    return snapshots;
}

QList<CallSnapshot> CallSnapshot::readLog(const QString &path, RegularFile::Links links)
{
    QList<CallSnapshot> snapshots;
    forEachInLog(path, [&snapshots](CallSnapshot &&snapshot) { snapshots.append(std::move(snapshot)); }, links);
    return snapshots;
}

bool CallSnapshot::forEachInLog(const QString &path, const std::function<void(CallSnapshot &&)> &each,
                                RegularFile::Links links)
{
    const RegularFile::Result read = RegularFile::forEachLine(
        path, RegularFile::callLogLimit, longestBody,
        [&each](const QByteArray &line) {
            if (!line.isEmpty()) {
                if (std::optional<CallSnapshot> snapshot = fromJson(line))
                    each(std::move(*snapshot));
            }
            return true;
        },
        links);
    return read.ok();
}
