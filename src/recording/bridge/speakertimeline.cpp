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

// What the timeline takes of one snapshot, with the names held once for the whole log.
class SpeakerTimeline::Moments {
public:
    void add(const CallSnapshot &snapshot);
    SpeakerTimeline timeline(const QDateTime &start, const QDateTime &end, bool cutShort);

private:
    struct Moment {
        double t = 0; // milliseconds since 1970, as in the snapshot
        bool blind = false;
        bool muted = false;   // a participant who is the user is muted
        int self = -1;        // the first participant who is the user
        QList<int> speaking;  // in participant order
    };

    int id(const QString &name);

    QList<Moment> m_moments;
    QStringList m_names;
    QHash<QString, int> m_ids;
};

SpeakerTimeline SpeakerTimeline::fromSnapshots(const QList<CallSnapshot> &snapshots, const QDateTime &start,
                                               const QDateTime &end)
{
    Moments moments;
    for (const CallSnapshot &snapshot : snapshots)
        moments.add(snapshot);
    return moments.timeline(start, end, false);
}

SpeakerTimeline SpeakerTimeline::fromCallLog(const QString &path, const QDateTime &start, const QDateTime &end,
                                             bool cutShort)
{
    // Line by line, keeping only what the timeline needs of each snapshot: a whole day of a
    // large call stays a few megabytes.
    Moments moments;
    CallSnapshot::forEachInLog(
        path, [&moments](CallSnapshot &&snapshot) { moments.add(snapshot); }, RegularFile::Links::Refuse);
    return moments.timeline(start, end, cutShort);
}

void SpeakerTimeline::Moments::add(const CallSnapshot &snapshot)
{
    Moment moment;
    moment.t = snapshot.t;
    moment.blind = snapshot.blind.value_or(false);
    for (const CallSnapshot::Participant &participant : snapshot.participants) {
        if (participant.speaking)
            moment.speaking.append(id(participant.name));
        if (participant.isSelf) {
            if (moment.self < 0)
                moment.self = id(participant.name);
            moment.muted = moment.muted || participant.muted;
        }
    }
    m_moments.append(std::move(moment));
}

int SpeakerTimeline::Moments::id(const QString &name)
{
    const auto found = m_ids.constFind(name);
    if (found != m_ids.cend())
        return *found;
    const int next = int(m_names.size());
    m_names.append(name);
    m_ids.insert(name, next);
    return next;
}

SpeakerTimeline SpeakerTimeline::Moments::timeline(const QDateTime &start, const QDateTime &end, bool cutShort)
{
    const double duration = double(start.msecsTo(end)) / 1000;
    const double origin = double(start.toMSecsSinceEpoch()) / 1000;
    const auto at = [&](double t) {
        double r = t / 1000 - origin;
        if (r <= 0)
            r = 0;
        if (r > duration)
            r = duration;
        return r;
    };

    std::stable_sort(m_moments.begin(), m_moments.end(), [](const Moment &a, const Moment &b) { return a.t < b.t; });

    // Turns and muted spans still open end with the recording, or, when the log stopped short,
    // with the last snapshot it holds: nothing is known after it.
    const double closing = cutShort && !m_moments.isEmpty() ? at(m_moments.last().t) : duration;

    // The speakers whose turn is open, in the order their turns opened, with their starts.
    QList<int> openOrder;
    QHash<int, double> openSince;
    QList<Turn> turns;
    SpeakerTimeline timeline;
    bool unmuted = true;
    double mutedStart = 0;
    bool seeing = true;
    double blindStart = 0;
    double blindTotal = 0;

    for (const Moment &moment : std::as_const(m_moments)) {
        const double r = at(moment.t);

        if (moment.blind) {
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

        for (const int speaker : moment.speaking) {
            if (!openSince.contains(speaker)) {
                openSince.insert(speaker, r);
                openOrder.append(speaker);
            }
        }
        for (auto it = openOrder.begin(); it != openOrder.end();) {
            if (moment.speaking.contains(*it)) {
                ++it;
                continue;
            }
            const double since = openSince.take(*it);
            if (since < r)
                turns.append({m_names.at(*it), since, r});
            it = openOrder.erase(it);
        }

        if (moment.self >= 0)
            timeline.me = m_names.at(moment.self);
        if (moment.muted) {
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

    for (const int speaker : std::as_const(openOrder)) {
        const double since = openSince.value(speaker);
        if (since < closing)
            turns.append({m_names.at(speaker), since, closing});
    }
    if (!unmuted && mutedStart < closing)
        timeline.selfMuted.append({mutedStart, closing});
    std::stable_sort(turns.begin(), turns.end(), [](const Turn &a, const Turn &b) { return a.start < b.start; });
    if (!seeing)
        blindTotal += closing - blindStart;
    // Exactly a tenth unseen still counts as seen.
    if (!(blindTotal > 0.1 * duration))
        timeline.speaking = turns;
    return timeline;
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
