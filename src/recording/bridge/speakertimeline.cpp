#include "recording/bridge/speakertimeline.h"

#include "library/formats.h"
#include "services/jsonfield.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>

namespace {

std::optional<SpeakerTimeline::Span> spanFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    SpeakerTimeline::Span span;
    if (!value.isObject() || !JsonField::required(object, QLatin1String("start"), span.start)
        || !JsonField::required(object, QLatin1String("end"), span.end))
        return std::nullopt;
    return span;
}

std::optional<SpeakerTimeline::Turn> turnFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    SpeakerTimeline::Turn turn;
    if (!value.isObject() || !JsonField::required(object, QLatin1String("speaker"), turn.speaker)
        || !JsonField::required(object, QLatin1String("start"), turn.start)
        || !JsonField::required(object, QLatin1String("end"), turn.end))
        return std::nullopt;
    return turn;
}

template<typename T, typename Read>
bool readArray(const QJsonObject &object, QLatin1String key, QList<T> &out, Read read)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return false;
    for (const QJsonValue &element : value.toArray()) {
        std::optional<T> item = read(element);
        if (!item)
            return false;
        out.append(std::move(*item));
    }
    return true;
}

QJsonArray spansToJson(const QList<SpeakerTimeline::Span> &spans)
{
    QJsonArray array;
    for (const SpeakerTimeline::Span &span : spans)
        array.append(QJsonObject{{QStringLiteral("start"), span.start}, {QStringLiteral("end"), span.end}});
    return array;
}

} // namespace

QStringList SpeakerTimeline::sidecars()
{
    return {MeetingFile::speakers, MeetingFile::callLog};
}

SpeakerTimeline SpeakerTimeline::fromSnapshots(const QList<CallSnapshot> &snapshots, const QDateTime &start,
                                               const QDateTime &end)
{
    const double duration = double(start.msecsTo(end)) / 1000;
    const double origin = double(start.toMSecsSinceEpoch()) / 1000;

    QList<CallSnapshot> ordered = snapshots;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CallSnapshot &a, const CallSnapshot &b) { return a.t < b.t; });

    // The speakers whose turn is open, in the order their turns opened, with their starts.
    QStringList openOrder;
    QHash<QString, double> openSince;
    QList<Turn> turns;
    SpeakerTimeline timeline;
    bool unmuted = true;
    double mutedStart = 0;
    bool seeing = true;
    double blindStart = 0;
    double blindTotal = 0;

    for (const CallSnapshot &snapshot : std::as_const(ordered)) {
        double r = snapshot.t / 1000 - origin;
        if (r <= 0)
            r = 0;
        if (r > duration)
            r = duration;

        if (snapshot.blind.value_or(false)) {
            if (seeing)
                blindStart = r;
            seeing = false;
        } else {
            if (!seeing) {
                blindTotal += r - blindStart;
                blindStart = 0;
            }
            seeing = true;
        }

        QSet<QString> speakingNow;
        for (const CallSnapshot::Participant &participant : snapshot.participants) {
            if (!participant.speaking)
                continue;
            speakingNow.insert(participant.name);
            if (!openSince.contains(participant.name)) {
                openSince.insert(participant.name, r);
                openOrder.append(participant.name);
            }
        }
        for (auto it = openOrder.begin(); it != openOrder.end();) {
            if (speakingNow.contains(*it)) {
                ++it;
                continue;
            }
            const double since = openSince.take(*it);
            if (since < r)
                turns.append({*it, since, r});
            it = openOrder.erase(it);
        }

        bool mutedNow = false;
        bool namedSelf = false;
        for (const CallSnapshot::Participant &participant : snapshot.participants) {
            if (!participant.isSelf)
                continue;
            if (!namedSelf) {
                timeline.me = participant.name;
                namedSelf = true;
            }
            mutedNow = mutedNow || participant.muted;
        }
        if (mutedNow) {
            if (unmuted)
                mutedStart = r;
            unmuted = false;
        } else {
            if (!unmuted) {
                if (r > mutedStart)
                    timeline.selfMuted.append({mutedStart, r});
                mutedStart = 0;
            }
            unmuted = true;
        }
    }

    for (const QString &name : std::as_const(openOrder)) {
        const double since = openSince.value(name);
        if (since < duration)
            turns.append({name, since, duration});
    }
    if (!unmuted && mutedStart < duration)
        timeline.selfMuted.append({mutedStart, duration});
    std::stable_sort(turns.begin(), turns.end(), [](const Turn &a, const Turn &b) { return a.start < b.start; });
    if (!seeing)
        blindTotal += duration - blindStart;
    // Exactly a tenth unseen still counts as seen.
    if (!(blindTotal > 0.1 * duration))
        timeline.speaking = turns;
    return timeline;
}

SpeakerTimeline SpeakerTimeline::fromCallLog(const QString &path, const QDateTime &start, const QDateTime &end)
{
    return fromSnapshots(CallSnapshot::readLog(path), start, end);
}

std::optional<SpeakerTimeline> SpeakerTimeline::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    SpeakerTimeline timeline;
    if (!readArray(object, QLatin1String("speaking"), timeline.speaking, turnFromJson)
        || !readArray(object, QLatin1String("selfMuted"), timeline.selfMuted, spanFromJson)
        || !JsonField::optional(object, QLatin1String("me"), timeline.me)
        || !readArray(object, QLatin1String("mic"), timeline.mic, spanFromJson)
        || !readArray(object, QLatin1String("call"), timeline.call, spanFromJson))
        return std::nullopt;
    return timeline;
}

std::optional<SpeakerTimeline> SpeakerTimeline::fromJson(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return fromJson(QJsonValue(document.object()));
}

QByteArray SpeakerTimeline::toJson() const
{
    QJsonArray turns;
    for (const Turn &turn : speaking) {
        turns.append(QJsonObject{{QStringLiteral("speaker"), turn.speaker},
                                 {QStringLiteral("start"), turn.start},
                                 {QStringLiteral("end"), turn.end}});
    }
    QJsonObject object{{QStringLiteral("speaking"), turns},
                       {QStringLiteral("selfMuted"), spansToJson(selfMuted)},
                       {QStringLiteral("mic"), spansToJson(mic)},
                       {QStringLiteral("call"), spansToJson(call)}};
    if (me)
        object.insert(QStringLiteral("me"), *me);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
