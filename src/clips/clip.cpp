/*
 * Turns a run of words from one transcript turn into a timed clip. The per-turn work is done once,
 * when a source is made: words are paired with their start times, punctuation is attached to them
 * and their spoken length is estimated. A range of words, for instance the phrase around one word,
 * then goes through a search that builds trial clips and keeps the longest one accepted. Each
 * trial moves meeting times onto the clip's own timeline, shortens long pauses, and is refused
 * when it runs too long or does not fit the card. Length, frame count and fullness are worked out
 * from the finished words.
 */
#include "clips/clip.h"

#include "library/meeting.h"
#include "player/timecode.h"
#include "services/dynamiccolor.h"
#include "services/locale.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stands for the next start when nothing follows a word, so that std::min falls back to the other
// limit.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Marks that open a quotation or an aside and belong to the word after them.
const QString openingMarks = QStringLiteral(u"«“„\"([");

// True for an empty text too, so a turn that begins with its first word simply carries nothing.
bool onlyOpeningMarks(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return openingMarks.contains(c); });
}

// How long a word itself is spoken, from its length in characters.
double spokenEstimate(qsizetype characters)
{
    // Five characters give 0.65 s. One character would give 0.33 s and is raised to 0.4; twelve
    // would give 1.21 s and are held at 1.2.
    return std::clamp(0.08 * double(characters) + 0.25, 0.4, 1.2);
}

quint32 tintOf(const Meeting &meeting, const std::optional<QString> &label, bool *own)
{
    *own = false;
    if (!label)
        return Clip::grayTint;
    const auto slot = meeting.colorSlots().constFind(*label);
    if (slot == meeting.colorSlots().constEnd())
        return Clip::grayTint;
    // Slot -1 marks the user's own voice and has to be tested before the range check below, which
    // would turn it gray.
    if (*slot == -1) {
        *own = true;
        return Clip::ownTint;
    }
    if (*slot < 0 || *slot >= Color::speakerColorCount)
        return Clip::grayTint;
    // The card is always light, so the light form of the speaker's colour.
    return Color::speakers().at(size_t(*slot)).light & 0xFFFFFF;
}

} // namespace

QStringList Clip::texts() const
{
    QStringList list;
    list.reserve(words.size());
    for (const Word &w : words)
        list.append(w.text);
    return list;
}

double Clip::runningTime() const
{
    return (words.isEmpty() ? 0.0 : words.last().end) + leadIn + tail;
}

int Clip::frames() const
{
    // 84 frames are the 2.8 s of lead-in and tail at 30 frames a second. The conversion below
    // drops a part frame: a last word ending at 1.23 s gives 4.03 s, or 120.9 frames, hence 120.
    if (words.isEmpty())
        return 84;
    return int((words.last().end + leadIn + tail) * framesPerSecond);
}

double Clip::fill(const ClipLayout::Measure &measure) const
{
    if (words.isEmpty())
        return 1;
    const double smallest = ClipLayout::sizes.back();
    // Texts that can't be measured or laid out even at the smallest size count as a full clip.
    const std::optional<ClipLayout::Widths> w = measure(texts(), smallest);
    if (!w || w->words.size() != words.size())
        return 1;
    const std::optional<ClipLayout> layout = ClipLayout::make(w->words, w->space, smallest);
    if (!layout)
        return 1;
    const ClipLayout::Spot &last = layout->spots.last();
    // At the smallest size the card holds 8 lines of 768 points.
    const double text = 0.125 * (last.line + (last.x1 - ClipLayout::left) / 768);
    const double time = words.last().end / longest;
    return std::min(std::max(text, time), 1.0);
}

QString Clip::captionOf(const QDateTime &date, double from)
{
    thread_local const QRegularExpression yearMark(QStringLiteral("\\s*г\\.$"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    QString day = Locale::formatSkeleton(date, QStringLiteral("yMMMMd"));
    // Drops the Russian year mark, so "5 марта 2025 г." becomes "5 марта 2025".
    day.remove(yearMark);
    const QString time = clock(from);
    return day.isEmpty() ? time : day + QStringLiteral(" · ") + time;
}

QString Clip::takenText(qint64 taken, qint64 asked)
{
    const auto text = [](const char *source) { return QCoreApplication::translate("Clip", source); };
    // QString::arg fills the lowest numbered marker left, so %1 must already be replaced by the
    // time `asked` is put in.
    return Locale::plural(taken, {text("войдёт %1 слово из %2"), text("войдут %1 слова из %2"),
                                  text("войдёт %1 слов из %2")})
        .arg(asked);
}

std::optional<Clip::Source> Clip::Source::make(const Meeting &meeting, const Turn &turn,
                                                ClipLayout::Measure measure)
{
    if (!meeting.hasAudio())
        return std::nullopt;
    // Words and times are paired by index from here on, so a differing count would give words the
    // wrong times. Refusing an empty turn also lets the code below take the first match.
    const QList<TextRange> matches = Turns::words(turn.text);
    if (matches.isEmpty() || matches.size() != turn.times.size())
        return std::nullopt;

    thread_local const QRegularExpression carriedTail(QStringLiteral(u"\\s+([«“„\"(\\[]+)$"),
                                                      QRegularExpression::UseUnicodePropertiesOption);
    Source source;
    const QString &text = turn.text;
    // Text before the first word is kept only when it is all opening marks; a leading dash, for
    // example, is dropped.
    QString carry = text.left(matches.first().position).trimmed();
    if (!onlyOpeningMarks(carry))
        carry.clear();
    QList<qsizetype> positions;
    for (qsizetype k = 0; k < matches.size(); ++k) {
        const qsizetype begin = matches.at(k).position;
        const qsizetype end = k + 1 < matches.size() ? matches.at(k + 1).position : text.size();
        // A piece runs up to the next word, so closing punctuation stays with the word before it.
        // In "сказал: «Да»" the first piece is "сказал: «"; the quote after the space is cut off
        // and carried, which gives the tokens "сказал:" and "«Да»".
        QString piece = text.mid(begin, end - begin).trimmed();
        QString next;
        // Only a piece that ends in an opening mark can carry one; most do not, and a long turn
        // has tens of thousands of pieces.
        if (!piece.isEmpty() && openingMarks.contains(piece.back())) {
            const QRegularExpressionMatch tail = carriedTail.match(piece);
            if (tail.hasMatch()) {
                next = tail.captured(1);
                piece.truncate(tail.capturedStart());
            }
        }
        source.m_tokens.append(carry + piece);
        carry = next;
        // Word k puts its start at index 2k and its end at 2k + 1; the loop that reads `counted`
        // relies on this order.
        positions.append(begin);
        positions.append(matches.at(k).end());
    }
    // Every word's start and end and the text's end, counted in one pass over the text: a long
    // turn is segmented once, not once for every word.
    positions.append(text.size());
    const QList<qsizetype> counted = Turns::characterOffsets(text, positions);
    source.m_offsets.reserve(matches.size());
    source.m_spoken.reserve(matches.size());
    for (qsizetype k = 0; k < matches.size(); ++k) {
        source.m_offsets.append(counted.at(2 * k));
        source.m_spoken.append(spokenEstimate(counted.at(2 * k + 1) - counted.at(2 * k)));
    }
    source.m_length = counted.constLast();
    source.m_turn = turn;
    for (const Turn &other : meeting.turns()) {
        if (other.id != turn.id)
            source.m_others.append({other.id, other.start});
    }
    source.m_date = meeting.date();
    source.m_audio = meeting.folder() + QLatin1Char('/') + MeetingFile::audio;
    source.m_speakerName = meeting.speakerName(turn.speaker);
    source.m_tint = tintOf(meeting, turn.speaker, &source.m_own);
    source.m_measure = std::move(measure);
    return source;
}

// After the turn's last word, the first other turn in meeting order that starts no earlier than
// this word is taken. A turn that began before the word, such as one talked over, is passed by.
std::optional<double> Clip::Source::nextStart(qsizetype i) const
{
    if (i + 1 < m_turn.times.size())
        return m_turn.times.at(i + 1);
    const double t = m_turn.times.at(i);
    for (const Neighbour &other : m_others) {
        if (other.start >= t)
            return other.start;
    }
    return std::nullopt;
}

// Phrase starts and word offsets are both counted in characters, so they compare directly. With
// phrases at 0, 20 and 45, a word at 24 gets the bounds 20 to 45 and the range grows both ways
// inside them. Without phrases it is the whole turn.
Clip::Range Clip::Source::phrase(qsizetype around) const
{
    const qsizetype n = count();
    const qsizetype index = std::clamp<qsizetype>(around, 0, n - 1);
    const qsizetype g = m_offsets.at(index);
    qsizetype start = 0;
    qsizetype end = m_length;
    for (const Turn::PhraseStart &p : m_turn.phrases) {
        if (p.at <= g)
            start = std::max(start, p.at);
        else
            end = std::min(end, p.at);
    }
    Range range{index, index + 1};
    while (range.lower > 0 && m_offsets.at(range.lower - 1) >= start)
        --range.lower;
    while (range.upper < n && m_offsets.at(range.upper) < end)
        ++range.upper;
    return range;
}

std::optional<Clip::Cut> Clip::Source::fit(Range range, bool fromStart) const
{
    range.lower = std::clamp<qsizetype>(range.lower, 0, count());
    range.upper = std::clamp<qsizetype>(range.upper, 0, count());
    if (range.isEmpty())
        return std::nullopt;
    const auto part = [&](qsizetype words) {
        return fromStart ? Range{range.lower, range.lower + words} : Range{range.upper - words, range.upper};
    };
    std::optional<Cut> best;
    // A single word is tried first: if that fails no longer cut is tried, and if it works the
    // bisection starts from a known valid length.
    if (std::optional<Clip> one = clip(part(1)))
        best = Cut{part(1), *one};
    else
        return std::nullopt;
    const qsizetype most = std::min(range.count(), mostWordsTried);
    if (most < 2)
        return best;
    // Longer cuts only break limits that shorter ones keep (time, lines), so the longest valid
    // one is found by bisection.
    qsizetype low = 1;
    qsizetype high = most;
    for (;;) {
        // `low` words are known to work and more than `high` are ruled out. Rounding up keeps
        // `mid` above `low`, so each step makes progress. With five words of which four fit, it
        // tries 3, 4 and 5, then stops with 4.
        const qsizetype mid = (low + high + 1) / 2;
        if (std::optional<Clip> c = clip(part(mid))) {
            best = Cut{part(mid), *c};
            if (mid >= high)
                break;
            low = mid;
        } else {
            high = mid - 1;
            if (low >= high)
                break;
        }
    }
    return best;
}

std::optional<Clip> Clip::Source::clip(Range range) const
{
    const qsizetype a = range.lower;
    const qsizetype n = range.upper;
    if (a < 0 || range.isEmpty() || m_turn.times.size() < n)
        return std::nullopt;

    thread_local const QRegularExpression trailing(QStringLiteral(u"[\\s—–\\-,;:]+$"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    Clip clip;
    const double o = m_turn.times.at(a);
    double cut = 0;
    for (qsizetype i = a; i < n; ++i) {
        const double t = m_turn.times.at(i);
        const double s = m_spoken.at(i);
        // `cut` is the pause time removed so far; subtracting it with the first word's start moves
        // a meeting time onto the clip's timeline.
        const double u = t - o - cut;
        const std::optional<double> next = nextStart(i);
        const double l = next ? *next - o - cut : infinity;
        Word word;
        word.start = u;
        double end;
        if (i == n - 1) {
            end = std::min(u + s, l);
            word.text = m_tokens.at(i);
            // A clip shouldn't end on a dangling comma, colon or dash; a full stop or question
            // mark stays.
            word.text.remove(trailing);
        } else {
            const double gap = m_turn.times.at(i + 1) - t - s;
            // A 0.6 s word at 10 s followed by one at 13 s leaves a gap of 2.4 s, of which 1.8 s
            // go. The next word then starts 1.2 s after this one: 0.6 s of speech and 0.6 s of
            // pause.
            if (gap > 1.5) {
                // 0.35 s of the pause stay before the cut and 0.25 s after it.
                clip.skips.append({u + s + 0.35, gap - 0.6});
                cut += gap - 0.6;
                end = u + s;
            } else {
                end = std::min(u + 4, l);
            }
            word.text = m_tokens.at(i);
        }
        // Gives the word at least 0.12 s even when the next one starts at the same moment.
        word.end = std::max(end, u + 0.12);
        clip.words.append(word);
    }
    const double last = clip.words.last().end;
    // The limit covers the words alone, without lead-in and tail; exactly 30 s still passes.
    if (last > longest)
        return std::nullopt;
    if (!ClipLayout::fit(clip.texts(), m_measure))
        return std::nullopt;

    // The speech runs on to just after the next word begins, but never long past the last word.
    const std::optional<double> after = nextStart(n - 1);
    const double h = after ? *after - o - cut + 0.05 : infinity;
    // With the last word ending at 12 s, a following word at 12.05 s puts the end of the sound at
    // 12.1 s; with nothing after it, the sound ends at 12.25 s.
    clip.sound = std::min(std::max(last, h), last + 0.25);
    clip.caption = captionOf(m_date, o);
    clip.speaker = m_speakerName;
    clip.tint = m_tint;
    clip.audio = m_audio;
    clip.from = o;
    return clip;
}
