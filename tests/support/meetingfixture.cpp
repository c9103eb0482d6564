#include "meetingfixture.h"

#include "library/turns.h"

#include <QDir>
#include <QFile>

#include <random>

namespace MeetingFixture {

namespace {

// A segment whose words follow each other every `step` seconds from `start`.
Segment spoken(const std::optional<QString> &speaker, const QString &text, double start, double step = 0.36)
{
    Segment segment;
    segment.speaker = speaker;
    segment.text = text;
    segment.start = start;
    double at = start;
    for (const TextRange &range : Turns::words(text)) {
        Segment::Word word;
        word.word = text.mid(range.position, range.length);
        word.start = at;
        word.end = at + step * 0.8;
        segment.words.append(word);
        at += step;
    }
    segment.end = at;
    return segment;
}

} // namespace

Segment turn(const std::optional<QString> &speaker, const QString &text, double start)
{
    return spoken(speaker, text, start);
}

QList<Segment> conversation()
{
    const QStringList texts = {
        QStringLiteral("Доброе утро. Давайте начнём с того, что у нас с переездом на Kubernetes."),
        QStringLiteral("Переезд идёт по плану, но есть две вещи, о которых стоит договориться сегодня. Первая — это "
                       "база: Постгрес у нас до сих пор живёт на старой машине, и если мы переносим сервисы раньше "
                       "неё, задержки между ними вырастут заметно. Я бы перенёс базу первой, в выходные, когда "
                       "нагрузка минимальная. Вторая вещь — мониторинг. Сейчас половина алертов смотрит на "
                       "старые адреса, и после переезда мы просто перестанем видеть проблемы, пока кто-нибудь не "
                       "пожалуется. Предлагаю завести отдельную задачу и закрыть её до начала переноса, иначе "
                       "мы будем чинить это в самый неудобный момент."),
        QStringLiteral("Согласна. Базу переносим первой. Кто возьмёт мониторинг?"),
        QStringLiteral("Возьму я, к четвергу сделаю список алертов и покажу, что поменяется."),
        QStringLiteral("Отлично. Тогда по срокам: база в эти выходные, сервисы — со следующей недели."),
    };
    QList<Segment> segments;
    double at = 1.0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        segments.append(spoken(i % 2 ? QStringLiteral("SPEAKER_01") : QStringLiteral("SPEAKER_00"), texts.at(i), at));
        at = segments.last().end + 0.8;
    }
    return segments;
}

QList<Segment> generated(int turns, int wordsPerTurn, int speakers, unsigned seed)
{
    static const QStringList vocabulary = {
        QStringLiteral("мы"), QStringLiteral("проект"), QStringLiteral("сегодня"), QStringLiteral("нужно"),
        QStringLiteral("обсудить"), QStringLiteral("сроки"), QStringLiteral("релиз"), QStringLiteral("команда"),
        QStringLiteral("задача"), QStringLiteral("клиент"), QStringLiteral("данные"), QStringLiteral("сервер"),
        QStringLiteral("отчёт"), QStringLiteral("неделя"), QStringLiteral("вопрос"), QStringLiteral("решение"),
        QStringLiteral("тест"), QStringLiteral("план"), QStringLiteral("бюджет"), QStringLiteral("встреча")};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, int(vocabulary.size()) - 1);
    std::uniform_int_distribution<int> length(wordsPerTurn / 2, wordsPerTurn * 3 / 2);
    QList<Segment> segments;
    double at = 0.5;
    for (int t = 0; t < turns; ++t) {
        QString text;
        const int count = std::max(1, length(random));
        for (int w = 0; w < count; ++w) {
            QString word = vocabulary.at(pick(random));
            if (w == 0)
                word[0] = word[0].toUpper();
            text += word;
            text += (w + 1) % 9 == 0 && w + 1 < count ? QStringLiteral(". ") : QStringLiteral(" ");
        }
        text = text.trimmed() + u'.';
        // Capitals after each full stop, so long turns get their paragraphs.
        for (qsizetype i = 2; i < text.size(); ++i)
            if (text.at(i - 2) == u'.' && text.at(i - 1) == u' ')
                text[i] = text.at(i).toUpper();
        segments.append(spoken(QStringLiteral("SPEAKER_%1").arg(t % speakers, 2, 10, QLatin1Char('0')), text, at));
        at = segments.last().end + 0.3;
    }
    return segments;
}

bool write(const QString &folder, const QList<Segment> &segments)
{
    QDir().mkpath(folder);
    QFile document(QDir(folder).filePath(MeetingFile::document));
    if (!document.open(QIODevice::WriteOnly))
        return false;
    document.write("# Встреча\n");
    QFile file(QDir(folder).filePath(MeetingFile::segments));
    return file.open(QIODevice::WriteOnly) && file.write(Segment::listToJson(segments)) > 0;
}

} // namespace MeetingFixture
