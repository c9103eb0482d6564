#include "engine/stagepace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace Engine {

std::optional<Progress> Progress::fromJson(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue stage = object.value(QLatin1String("stage"));
    const QJsonValue progress = object.value(QLatin1String("progress"));
    if (!stage.isString() || !progress.isDouble())
        return std::nullopt;
    return Progress{stage.toString(), progress.toDouble()};
}

StagePace::Instant StagePace::wait(const QString &stage, Instant now)
{
    if (!shown) {
        shown = Shown{stage, now};
        return Instant::zero();
    }
    if (shown->stage == stage)
        return Instant::zero();
    const Instant wait = std::max(shown->since + hold - now, Instant::zero());
    shown = Shown{stage, now + wait};
    return wait;
}

} // namespace Engine
