#include "library/turns.h"

#include "library/wordrule.h"
#include "library/cleancut.h"
#include "services/locale.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Ascending UTF-16 positions where user-perceived characters begin, and the text's end.
std::vector<qsizetype> characterBoundaries(const QString &text)
{
    std::vector<qsizetype> boundaries{0};
    if (text.isEmpty())
        return boundaries;
    // A piece at a time, cut where the cut changes nothing: a long Thai run segmented whole takes
    // the system's word breaker over all of it, at a cost that grows faster than its length.
    constexpr qsizetype piece = 1024;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = std::min(text.size(), from + piece);
        while (to < text.size() && !TextSearch::isCleanCut(text, to))
            ++to;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).sliced(from, to - from));
        for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary())
            boundaries.push_back(from + b);
        from = to;
    }
    if (boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

qsizetype charactersBefore(const std::vector<qsizetype> &boundaries, qsizetype position)
{
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), position);
    return qsizetype(after - boundaries.begin()) - 1;
}

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The text of a turn as it grows, with its length in characters kept up to date without
// recounting the whole paragraph for every segment joined (a long monologue has thousands).
class GrowingText {
public:
    explicit GrowingText(const QString &first) : m_text(first) { recountFrom(0, 0); }

    const QString &text() const { return m_text; }
    qsizetype characters() const { return m_characters; }
    // The text without the room it kept for growing; the builder is done with it.
    QString take()
    {
        m_text.squeeze();
        return std::move(m_text);
    }

    void append(const QString &more)
    {
        // Joining can only merge the last character with what follows it; every boundary
        // before that character stays where it was.
        const qsizetype kept = m_text.isEmpty() ? 0 : m_characters - 1;
        m_text += more;
        recountFrom(m_lastStart, kept);
    }

private:
    void recountFrom(qsizetype from, qsizetype charactersBefore)
    {
        const std::vector<qsizetype> tail = characterBoundaries(m_text.mid(from));
        m_characters = charactersBefore + qsizetype(tail.size()) - 1;
        m_lastStart = from + (tail.size() >= 2 ? tail[tail.size() - 2] : 0);
    }

    QString m_text;
    qsizetype m_characters = 0;
    qsizetype m_lastStart = 0;  // UTF-16 start of the last character
};

using Pairs = QList<std::pair<qsizetype, qsizetype>>;
// Words as numbers: equal numbers for equal words, so comparing two costs nothing.
using Ids = std::vector<int>;

// What one alignment may still spend. Every frontier entry and every comparison costs a step;
// the stop token is asked every few thousand steps.
class Allowance {
public:
    Allowance(qint64 steps, std::stop_token stop)
        : m_left(stop.stop_requested() ? -1 : steps), m_stop(std::move(stop))
    {
    }

    // False once the steps are spent or a stop was asked; stays false.
    bool spend(qint64 steps)
    {
        m_left -= steps;
        m_sinceAsked += steps;
        if (m_sinceAsked >= askEvery) {
            m_sinceAsked = 0;
            if (m_stop.stop_requested())
                m_left = -1;
        }
        return m_left >= 0;
    }
    bool spent() const { return m_left < 0; }

private:
    static constexpr qint64 askEvery = 1 << 14;
    qint64 m_left;
    qint64 m_sinceAsked = 0;
    std::stop_token m_stop;
};

// Myers' greedy forward search remembering the frontier of every round, then the walk back
// through them. None when the frontiers would outgrow `limit` entries or the allowance runs out.
std::optional<Pairs> greedyPairs(const Ids &a, const Ids &b, qsizetype limit, Allowance &allowance)
{
    const qsizetype n = qsizetype(a.size());
    const qsizetype m = qsizetype(b.size());
    // Round d keeps the frontier of round d - 1, diagonals -(d-1)..(d-1), flattened; round 0
    // keeps the starting frontier of diagonals -1..1.
    std::vector<qsizetype> frontiers;
    std::vector<qsizetype> starts;  // where each remembered frontier begins in `frontiers`
    std::vector<qsizetype> reach;   // the maximum diagonal index of each remembered frontier

    std::vector<qsizetype> previous{0, 0, 0};  // diagonals -1..1, x on diagonal 1 is 0
    std::vector<qsizetype> current;
    qsizetype previousMax = 1;
    qsizetype x = 0;
    qsizetype y = 0;
    for (qsizetype d = 0; d <= n + m; ++d) {
        if (qsizetype(frontiers.size()) + qsizetype(previous.size()) > limit)
            return std::nullopt;
        if (!allowance.spend(qint64(previous.size())))
            return std::nullopt;
        starts.push_back(qsizetype(frontiers.size()));
        reach.push_back(previousMax);
        frontiers.insert(frontiers.end(), previous.begin(), previous.end());

        current.assign(std::size_t(2 * d + 1), 0);
        const auto at = [](std::vector<qsizetype> &v, qsizetype max, qsizetype k) -> qsizetype & {
            return v[std::size_t(k + max)];
        };
        bool done = false;
        for (qsizetype k = -d; k <= d; k += 2) {
            if (k == -d) {
                x = at(previous, previousMax, k + 1);
            } else {
                const qsizetype km = at(previous, previousMax, k - 1);
                if (k != d) {
                    const qsizetype kp = at(previous, previousMax, k + 1);
                    x = km < kp ? kp : km + 1;
                } else {
                    x = km + 1;
                }
            }
            y = x - k;
            const qsizetype from = x;
            while (x < n && y < m && a[std::size_t(x)] == b[std::size_t(y)]) {
                ++x;
                ++y;
            }
            if (!allowance.spend(1 + x - from))
                return std::nullopt;
            at(current, d, k) = x;
            if (x >= n && y >= m) {
                done = true;
                break;
            }
        }
        std::swap(previous, current);
        previousMax = d;
        if (done)
            break;
    }

    Pairs pairs;
    x = n;
    y = m;
    for (qsizetype d = qsizetype(starts.size()) - 1; d > 0; --d) {
        const qsizetype base = starts[std::size_t(d)];
        const qsizetype max = reach[std::size_t(d)];
        const auto v = [&](qsizetype k) { return frontiers[std::size_t(base + k + max)]; };
        const qsizetype k = x - y;
        const qsizetype previousK = (k == -d || (k != d && v(k - 1) < v(k + 1))) ? k + 1 : k - 1;
        const qsizetype previousX = v(previousK);
        const qsizetype previousY = previousX - previousK;
        while (x > previousX && y > previousY) {
            --x;
            --y;
            pairs.append({x, y});
        }
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        pairs.append({x, y});
    }
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

// The linear-space form: split at the middle of a shortest script and solve both halves. Its
// two frontiers are made once, as long as both whole lists, and serve every split in turn, so
// it holds no more than that however deep the halving goes.
class Bisection {
public:
    Bisection(const Ids &a, const Ids &b, Allowance &allowance)
        : m_a(a), m_b(b), m_allowance(allowance),
          m_forward(a.size() + b.size() + 3), m_backward(a.size() + b.size() + 3)
    {
    }

    // None when the allowance ran out.
    std::optional<Pairs> run()
    {
        solve(0, qsizetype(m_a.size()), 0, qsizetype(m_b.size()));
        if (m_allowance.spent())
            return std::nullopt;
        return std::move(m_pairs);
    }

private:
    struct Middle {
        qsizetype x;
        qsizetype y;
    };

    void solve(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi)
    {
        const qsizetype prefixFrom = aLo;
        while (aLo < aHi && bLo < bHi && m_a[std::size_t(aLo)] == m_b[std::size_t(bLo)])
            m_pairs.append({aLo++, bLo++});
        qsizetype suffix = 0;
        while (aLo < aHi - suffix && bLo < bHi - suffix
               && m_a[std::size_t(aHi - suffix - 1)] == m_b[std::size_t(bHi - suffix - 1)])
            ++suffix;
        if (!m_allowance.spend(1 + aLo - prefixFrom + suffix))
            return;
        if (aLo < aHi - suffix && bLo < bHi - suffix) {
            const std::optional<Middle> middle = split(aLo, aHi - suffix, bLo, bHi - suffix);
            if (m_allowance.spent())
                return;
            if (middle) {
                solve(aLo, aLo + middle->x, bLo, bLo + middle->y);
                if (m_allowance.spent())
                    return;
                solve(aLo + middle->x, aHi - suffix, bLo + middle->y, bHi - suffix);
                if (m_allowance.spent())
                    return;
            }
        }
        for (qsizetype i = suffix; i > 0; --i)
            m_pairs.append({aHi - i, bHi - i});
    }

    // Where a shortest script of the two stretches crosses its middle, relative to their
    // starts; none when they have nothing in common (or the allowance ran out).
    std::optional<Middle> split(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi)
    {
        const qsizetype n = aHi - aLo;
        const qsizetype m = bHi - bLo;
        const qsizetype maxD = (n + m + 1) / 2;
        const qsizetype offset = maxD;
        const qsizetype length = 2 * maxD + 2;
        if (!m_allowance.spend(length))
            return std::nullopt;
        std::fill_n(m_forward.begin(), length, -1);
        std::fill_n(m_backward.begin(), length, -1);
        std::vector<qsizetype> &forward = m_forward;
        std::vector<qsizetype> &backward = m_backward;
        forward[std::size_t(offset + 1)] = 0;
        backward[std::size_t(offset + 1)] = 0;
        const qsizetype delta = n - m;
        const bool front = delta % 2 != 0;
        const auto a = [&](qsizetype i) { return m_a[std::size_t(aLo + i)]; };
        const auto b = [&](qsizetype j) { return m_b[std::size_t(bLo + j)]; };
        qsizetype k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        for (qsizetype d = 0; d < maxD; ++d) {
            for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const std::size_t i1 = std::size_t(offset + k1);
                qsizetype x1 = (k1 == -d || (k1 != d && forward[i1 - 1] < forward[i1 + 1]))
                                   ? forward[i1 + 1]
                                   : forward[i1 - 1] + 1;
                qsizetype y1 = x1 - k1;
                const qsizetype from = x1;
                while (x1 < n && y1 < m && a(x1) == b(y1)) {
                    ++x1;
                    ++y1;
                }
                if (!m_allowance.spend(1 + x1 - from))
                    return std::nullopt;
                forward[i1] = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    const qsizetype i2 = offset + delta - k1;
                    if (i2 >= 0 && i2 < length && backward[std::size_t(i2)] != -1
                        && x1 >= n - backward[std::size_t(i2)])
                        return Middle{x1, y1};
                }
            }
            for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const std::size_t i2 = std::size_t(offset + k2);
                qsizetype x2 = (k2 == -d || (k2 != d && backward[i2 - 1] < backward[i2 + 1]))
                                   ? backward[i2 + 1]
                                   : backward[i2 - 1] + 1;
                qsizetype y2 = x2 - k2;
                const qsizetype from = x2;
                while (x2 < n && y2 < m && a(n - x2 - 1) == b(m - y2 - 1)) {
                    ++x2;
                    ++y2;
                }
                if (!m_allowance.spend(1 + x2 - from))
                    return std::nullopt;
                backward[i2] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const qsizetype i1 = offset + delta - k2;
                    if (i1 >= 0 && i1 < length && forward[std::size_t(i1)] != -1) {
                        const qsizetype x1 = forward[std::size_t(i1)];
                        const qsizetype y1 = offset + x1 - i1;
                        if (x1 >= n - x2)
                            return Middle{x1, y1};
                    }
                }
            }
        }
        return std::nullopt;
    }

    const Ids &m_a;
    const Ids &m_b;
    Allowance &m_allowance;
    std::vector<qsizetype> m_forward;
    std::vector<qsizetype> m_backward;
    Pairs m_pairs;
};

// Elements that occur only on one side can never pair; leaving them out shortens what the
// bisection has to walk without changing how many pairs it finds.
std::optional<Pairs> bisectedPairs(const Ids &from, const Ids &to, Allowance &allowance)
{
    const int kinds = 1 + std::max(from.empty() ? 0 : *std::max_element(from.begin(), from.end()),
                                   to.empty() ? 0 : *std::max_element(to.begin(), to.end()));
    std::vector<char> inFrom(std::size_t(std::max(kinds, 0)), 0);
    std::vector<char> inTo(inFrom.size(), 0);
    for (const int id : from)
        if (id >= 0)
            inFrom[std::size_t(id)] = 1;
    for (const int id : to)
        if (id >= 0)
            inTo[std::size_t(id)] = 1;
    Ids a, b;
    std::vector<qsizetype> aIndex, bIndex;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] >= 0 && inTo[std::size_t(from[i])]) {
            a.push_back(from[i]);
            aIndex.push_back(qsizetype(i));
        }
    }
    for (std::size_t j = 0; j < to.size(); ++j) {
        if (to[j] >= 0 && inFrom[std::size_t(to[j])]) {
            b.push_back(to[j]);
            bIndex.push_back(qsizetype(j));
        }
    }
    if (!allowance.spend(qint64(from.size() + to.size())))
        return std::nullopt;
    std::optional<Pairs> pairs = Bisection(a, b, allowance).run();
    if (!pairs)
        return std::nullopt;
    for (auto &[i, j] : *pairs) {
        i = aIndex[std::size_t(i)];
        j = bIndex[std::size_t(j)];
    }
    return pairs;
}

// The alignment of two lists of word numbers within the allowances of their length. Negative
// numbers stand for words that the other list does not hold and never pair. None when it gave up.
std::optional<Pairs> alignedPairs(const Ids &from, const Ids &to, qsizetype traceLimit,
                                  std::stop_token stop)
{
    if (from.empty() || to.empty())
        return Pairs{};
    const qsizetype elements = qsizetype(from.size() + to.size());
    const qsizetype trace = std::min(traceLimit, std::max(Turns::traceFloor, Turns::tracePerElement * elements));
    Allowance allowance(std::max(Turns::stepsFloor, Turns::stepsPerElement * qint64(elements)), std::move(stop));
    if (std::optional<Pairs> pairs = greedyPairs(from, to, trace, allowance))
        return pairs;
    if (allowance.spent())
        return std::nullopt;
    return bisectedPairs(from, to, allowance);
}

// Numbers for words: the same number for the same text, from 0 up.
class Numbering {
public:
    int of(const QString &word)
    {
        const auto found = m_ids.constFind(word);
        if (found != m_ids.cend())
            return *found;
        const int id = int(m_ids.size());
        m_ids.insert(word, id);
        return id;
    }
    // The number of a word already numbered, else -1.
    int known(const QString &word) const { return m_ids.value(word, -1); }

private:
    QHash<QString, int> m_ids;
};

// The engine's words of one turn as the word times take them: one text made of every word
// followed by a blank, where each word's blank ends in it, and each word's times (NaN where the
// engine gave none; no JSON number reads as NaN).
struct Spoken {
    QString text;
    std::vector<qsizetype> ends;
    std::vector<double> starts;
    std::vector<double> finishes;

    void append(const Segment::Word &word)
    {
        text += word.word;
        text += u' ';
        ends.push_back(text.size());
        starts.push_back(word.start.value_or(std::numeric_limits<double>::quiet_NaN()));
        finishes.push_back(word.end.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    void append(const QList<Segment::Word> &words)
    {
        for (const Segment::Word &word : words)
            append(word);
    }
};

struct Anchor {
    qsizetype offset;
    double time;
};

QList<double> timesOf(const Turn &turn, const Spoken &spoken, std::stop_token stop)
{
    const QList<TextRange> textWords = Turns::words(turn.text);
    Numbering numbering;
    Ids heard;
    heard.reserve(textWords.size());
    for (const TextRange &w : textWords)
        heard.push_back(numbering.of(turn.text.mid(w.position, w.length).toLower()));
    const std::vector<qsizetype> boundaries = characterBoundaries(turn.text);
    const auto offset = [&](qsizetype position) { return charactersBefore(boundaries, position); };

    // The engine's words fall under the same rule as the turn's; a match borrows the times of
    // the engine word it begins in. A word the text does not hold can never pair: -1.
    Ids engine;
    std::vector<qsizetype> lenders;
    std::size_t lender = 0;
    for (const TextRange &match : Turns::words(spoken.text)) {
        while (spoken.ends[lender] <= match.position)
            ++lender;
        engine.push_back(numbering.known(spoken.text.mid(match.position, match.length).toLower()));
        lenders.push_back(qsizetype(lender));
    }

    std::vector<Anchor> anchors;
    anchors.push_back({0, turn.start});
    for (const Turn::PhraseStart &phrase : turn.phrases)
        anchors.push_back({phrase.at, phrase.start});
    // Past its allowance the alignment pairs nothing, and the words are spread evenly.
    const Pairs pairs = alignedPairs(engine, heard, 4'000'000, std::move(stop)).value_or(Pairs{});
    for (const auto &[e, t] : pairs) {
        const std::size_t w = std::size_t(lenders[std::size_t(e)]);
        if (!std::isnan(spoken.starts[w]))
            anchors.push_back({offset(textWords.at(t).position), spoken.starts[w]});
        if (!std::isnan(spoken.finishes[w]))
            anchors.push_back({offset(textWords.at(t).end()), spoken.finishes[w]});
    }
    anchors.push_back({qsizetype(boundaries.size()) - 1, turn.end});
    std::stable_sort(anchors.begin(), anchors.end(),
                     [](const Anchor &l, const Anchor &r) { return l.offset < r.offset; });
    for (std::size_t i = 1; i < anchors.size(); ++i)
        anchors[i].time = std::max(anchors[i].time, anchors[i - 1].time);

    QList<double> times;
    times.reserve(textWords.size());
    std::size_t i = 0;
    const std::size_t last = anchors.size() - 1;
    for (const TextRange &w : textWords) {
        const qsizetype p = offset(w.position);
        while (i < last && anchors[i + 1].offset <= p)
            ++i;
        const Anchor &here = anchors[i];
        const Anchor &next = anchors[i < last ? i + 1 : i];
        if (here.offset < next.offset) {
            times.append(here.time
                         + (next.time - here.time) * double(p - here.offset)
                               / double(next.offset - here.offset));
        } else {
            times.append(here.time);
        }
    }
    return times;
}

} // namespace

std::optional<qsizetype> Turn::word(double seconds) const
{
    for (qsizetype i = times.size() - 1; i >= 0; --i) {
        if (times.at(i) <= seconds + 0.05)
            return i;
    }
    return std::nullopt;
}

namespace Turns {

QList<TextRange> words(const QString &text)
{
    return WordRule::words(text);
}

QList<qsizetype> characterOffsets(const QString &text, const QList<qsizetype> &positions)
{
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    QList<qsizetype> offsets;
    offsets.reserve(positions.size());
    for (qsizetype p : positions)
        offsets.append(charactersBefore(boundaries, p));
    return offsets;
}

qsizetype characterCount(const QString &text)
{
    return qsizetype(characterBoundaries(text).size()) - 1;
}

QString trimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QList<std::pair<qsizetype, qsizetype>> commonPairs(const QStringList &from, const QStringList &to,
                                                   qsizetype traceLimit, std::stop_token stop)
{
    Numbering numbering;
    Ids a, b;
    a.reserve(std::size_t(from.size()));
    b.reserve(std::size_t(to.size()));
    for (const QString &element : from)
        a.push_back(numbering.of(element));
    for (const QString &element : to)
        b.push_back(numbering.of(element));
    return alignedPairs(a, b, traceLimit, std::move(stop)).value_or(Pairs{});
}

QString countText(qint64 count)
{
    const auto text = [](const char *source) { return QCoreApplication::translate("Turns", source); };
    return Locale::plural(count, {text("%1 реплика"), text("%1 реплики"), text("%1 реплик")});
}

QList<Turn> turns(const QList<Segment> &segments, std::stop_token stop)
{
    TurnBuilder builder(std::move(stop));
    for (const Segment &segment : segments)
        builder.add(segment);
    return builder.take();
}

QList<double> wordTimes(const Turn &turn, const QList<Segment::Word> &engineWords, std::stop_token stop)
{
    Spoken spoken;
    spoken.append(engineWords);
    return timesOf(turn, spoken, std::move(stop));
}

} // namespace Turns

struct TurnBuilder::Open {
    explicit Open(const QString &first) : text(first) {}

    GrowingText text;
    Spoken spoken;
};

TurnBuilder::TurnBuilder(std::stop_token stop) : m_stop(std::move(stop)) {}

TurnBuilder::~TurnBuilder() = default;

void TurnBuilder::add(const Segment &segment)
{
    const qsizetype i = m_count++;
    const QString trimmed = Turns::trimBlanks(segment.text);
    if (m_open && m_turns.last().speaker == segment.speaker) {
        Turn &turn = m_turns.last();
        if (!trimmed.isEmpty()) {
            turn.phrases.append({m_open->text.characters() + 1, segment.start});
            m_open->text.append(QStringLiteral(" ") + trimmed);
        }
        turn.end = segment.end;
        turn.segments.upper = i + 1;
        m_open->spoken.append(segment.words);
        return;
    }
    close();
    Turn turn;
    turn.id = m_turns.size();
    turn.speaker = segment.speaker;
    turn.start = segment.start;
    turn.end = segment.end;
    turn.segments = {i, i + 1};
    if (!trimmed.isEmpty())
        turn.phrases.append({0, segment.start});
    m_turns.append(std::move(turn));
    m_open = std::make_unique<Open>(trimmed);
    m_open->spoken.append(segment.words);
}

void TurnBuilder::close()
{
    if (!m_open)
        return;
    Turn &turn = m_turns.last();
    turn.text = m_open->text.take();
    turn.phrases.squeeze();
    turn.times = timesOf(turn, m_open->spoken, m_stop);
    m_open.reset();
}

QList<Turn> TurnBuilder::take()
{
    close();
    m_count = 0;
    return std::exchange(m_turns, {});
}
