#include "clipfixture.h"

#include "editablemeeting.h"
#include "library/formats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ClipFixture {

Turn turn(qsizetype id, const QString &text, const QList<double> &times, const std::optional<QString> &speaker,
          const QList<qsizetype> &phrases)
{
    Turn t;
    t.id = id;
    t.speaker = speaker;
    t.text = text;
    t.times = times;
    t.start = times.isEmpty() ? 0 : times.first();
    t.end = times.isEmpty() ? 0 : times.last() + 0.5;
    t.phrases.append({0, t.start});
    const QList<TextRange> words = Turns::words(text);
    QList<qsizetype> positions;
    for (const TextRange &w : words)
        positions.append(w.position);
    const QList<qsizetype> offsets = Turns::characterOffsets(text, positions);
    for (const qsizetype at : phrases) {
        double start = t.start;
        for (qsizetype i = 0; i < offsets.size() && i < times.size(); ++i) {
            if (offsets.at(i) >= at) {
                start = times.at(i);
                break;
            }
        }
        t.phrases.append({at, start});
    }
    return t;
}

Turn evenTurn(qsizetype id, int count, double step, double start)
{
    QStringList words;
    QList<double> times;
    for (int i = 0; i < count; ++i) {
        words.append(QStringLiteral("а"));
        times.append(start + step * i);
    }
    return turn(id, words.join(QLatin1Char(' ')), times);
}

std::unique_ptr<EditableMeeting> meeting(const QString &folder, const QList<Turn> &turns,
                                         const QHash<QString, int> &slots, bool audio)
{
    QDir().mkpath(folder);
    const QString audioFile = folder + QLatin1Char('/') + MeetingFile::audio;
    if (audio && !QFile::exists(audioFile)) {
        QFile stand(audioFile);
        stand.open(QIODevice::WriteOnly);
    }
    if (!audio)
        QFile::remove(audioFile);
    Meta meta;
    meta.source = folder + QStringLiteral("/Созвон 05.03.2025 12-00-00.m4a");
    meta.addedAt = QDateTime::currentDateTimeUtc();
    auto made = std::make_unique<EditableMeeting>(folder, meta, QFileInfo(folder).absolutePath());
    made->setTurns(turns);
    made->setColorSlots(slots);
    return made;
}

ClipLayout::Measure proportional(double perCharacter)
{
    return [perCharacter](const QStringList &words, double size) -> std::optional<ClipLayout::Widths> {
        ClipLayout::Widths w;
        for (const QString &word : words)
            w.words.append(double(word.size()) * perCharacter * size / 70);
        w.space = size / 4;
        return w;
    };
}

ClipLayout::Measure fixed(const QHash<QString, double> &widths, double space, double otherwise)
{
    return [widths, space, otherwise](const QStringList &words, double) -> std::optional<ClipLayout::Widths> {
        ClipLayout::Widths w;
        for (const QString &word : words)
            w.words.append(widths.value(word, otherwise));
        w.space = space;
        return w;
    };
}

} // namespace ClipFixture
