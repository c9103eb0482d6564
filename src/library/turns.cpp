#include "library/turns.h"

#include "services/locale.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

// A lone surrogate is not text; matching over one is not defined, so it stands in as U+FFFD,
// which is not a letter and keeps every offset where it was.
QString withoutLoneSurrogates(const QString &text)
{
    QString clean = text;
    const qsizetype n = clean.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = clean.at(i);
        if (c.isHighSurrogate() && i + 1 < n && clean.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            clean[i] = QChar::ReplacementCharacter;
        }
    }
    return clean;
}

// Ascending UTF-16 positions where user-perceived characters begin, and the text's end.
std::vector<qsizetype> characterBoundaries(const QString &text)
{
    std::vector<qsizetype> boundaries{0};
    if (text.isEmpty())
        return boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary())
        boundaries.push_back(b);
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

// Myers' greedy forward search remembering the frontier of every round, then the walk back
// through them. None when the frontiers would outgrow `limit` entries.
std::optional<Pairs> greedyPairs(const QStringList &a, const QStringList &b, qsizetype limit)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // Round d keeps the frontier of round d - 1, diagonals -(d-1)..(d-1), flattened; round 0
    // keeps the starting frontier of diagonals -1..1.
    std::vector<qsizetype> frontiers;
    std::vector<qsizetype> starts;  // where each remembered frontier begins in `frontiers`
    std::vector<qsizetype> reach;   // the maximum diagonal index of each remembered frontier

    std::vector<qsizetype> previous{0, 0, 0};  // diagonals -1..1, x on diagonal 1 is 0
    qsizetype previousMax = 1;
    qsizetype x = 0;
    qsizetype y = 0;
    for (qsizetype d = 0; d <= n + m; ++d) {
        if (qsizetype(frontiers.size()) + qsizetype(previous.size()) > limit)
            return std::nullopt;
        starts.push_back(qsizetype(frontiers.size()));
        reach.push_back(previousMax);
        frontiers.insert(frontiers.end(), previous.begin(), previous.end());

        std::vector<qsizetype> current(std::size_t(2 * d + 1), 0);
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
            while (x < n && y < m && a.at(x) == b.at(y)) {
                ++x;
                ++y;
            }
            at(current, d, k) = x;
            if (x >= n && y >= m) {
                done = true;
                break;
            }
        }
        previous = std::move(current);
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

// The linear-space form: split at the middle of a shortest script and solve both halves.
// Its time still grows with length times differences; past `budget` steps it stops looking
// for a middle in what is left, so a turn the engine heard wholly differently costs a bounded
// time and gives fewer pairs, never wrong ones.
class Bisection {
public:
    Bisection(const QStringList &a, const QStringList &b, qint64 budget)
        : m_a(a), m_b(b), m_budget(budget)
    {
    }

    Pairs run()
    {
        solve(0, m_a.size(), 0, m_b.size());
        return m_pairs;
    }

private:
    void solve(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi)
    {
        while (aLo < aHi && bLo < bHi && m_a.at(aLo) == m_b.at(bLo))
            m_pairs.append({aLo++, bLo++});
        qsizetype suffix = 0;
        while (aLo < aHi - suffix && bLo < bHi - suffix
               && m_a.at(aHi - suffix - 1) == m_b.at(bHi - suffix - 1))
            ++suffix;
        if (aLo < aHi - suffix && bLo < bHi - suffix)
            split(aLo, aHi - suffix, bLo, bHi - suffix);
        for (qsizetype i = suffix; i > 0; --i)
            m_pairs.append({aHi - i, bHi - i});
    }

    void split(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi)
    {
        const qsizetype n = aHi - aLo;
        const qsizetype m = bHi - bLo;
        const qsizetype maxD = (n + m + 1) / 2;
        const qsizetype offset = maxD;
        const qsizetype length = 2 * maxD + 2;
        std::vector<qsizetype> forward(std::size_t(length), -1);
        std::vector<qsizetype> backward(std::size_t(length), -1);
        forward[std::size_t(offset + 1)] = 0;
        backward[std::size_t(offset + 1)] = 0;
        const qsizetype delta = n - m;
        const bool front = delta % 2 != 0;
        qsizetype k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        for (qsizetype d = 0; d < maxD; ++d) {
            if (m_budget < 0)
                return;
            m_budget -= 2 * d + 2;
            for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const qsizetype i1 = offset + k1;
                qsizetype x1 = (k1 == -d || (k1 != d && forward[i1 - 1] < forward[i1 + 1]))
                                   ? forward[i1 + 1]
                                   : forward[i1 - 1] + 1;
                qsizetype y1 = x1 - k1;
                while (x1 < n && y1 < m && m_a.at(aLo + x1) == m_b.at(bLo + y1)) {
                    ++x1;
                    ++y1;
                }
                forward[i1] = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    const qsizetype i2 = offset + delta - k1;
                    if (i2 >= 0 && i2 < length && backward[i2] != -1 && x1 >= n - backward[i2]) {
                        solve(aLo, aLo + x1, bLo, bLo + y1);
                        solve(aLo + x1, aHi, bLo + y1, bHi);
                        return;
                    }
                }
            }
            for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const qsizetype i2 = offset + k2;
                qsizetype x2 = (k2 == -d || (k2 != d && backward[i2 - 1] < backward[i2 + 1]))
                                   ? backward[i2 + 1]
                                   : backward[i2 - 1] + 1;
                qsizetype y2 = x2 - k2;
                while (x2 < n && y2 < m
                       && m_a.at(aHi - x2 - 1) == m_b.at(bHi - y2 - 1)) {
                    ++x2;
                    ++y2;
                }
                backward[i2] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const qsizetype i1 = offset + delta - k2;
                    if (i1 >= 0 && i1 < length && forward[i1] != -1) {
                        const qsizetype x1 = forward[i1];
                        const qsizetype y1 = offset + x1 - i1;
                        if (x1 >= n - x2) {
                            solve(aLo, aLo + x1, bLo, bLo + y1);
                            solve(aLo + x1, aHi, bLo + y1, bHi);
                            return;
                        }
                    }
                }
            }
        }
        // Nothing in common.
    }

    const QStringList &m_a;
    const QStringList &m_b;
    qint64 m_budget;
    Pairs m_pairs;
};

// Elements that occur only on one side can never pair; leaving them out shortens what the
// bisection has to walk without changing how many pairs it finds.
Pairs bisectedPairs(const QStringList &from, const QStringList &to)
{
    const QSet<QString> inFrom(from.cbegin(), from.cend());
    const QSet<QString> inTo(to.cbegin(), to.cend());
    QStringList a, b;
    QList<qsizetype> aIndex, bIndex;
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (inTo.contains(from.at(i))) {
            a.append(from.at(i));
            aIndex.append(i);
        }
    }
    for (qsizetype j = 0; j < to.size(); ++j) {
        if (inFrom.contains(to.at(j))) {
            b.append(to.at(j));
            bIndex.append(j);
        }
    }
    Pairs pairs = Bisection(a, b, 200'000'000).run();
    for (auto &[i, j] : pairs) {
        i = aIndex.at(i);
        j = bIndex.at(j);
    }
    return pairs;
}

struct Anchor {
    qsizetype offset;
    double time;
};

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
    // Compiled once per thread: matching may run off the GUI thread (background indexing).
    thread_local const QRegularExpression rule(
        QStringLiteral(u"[\\p{L}\\p{N}]+(?:[-'\u2019][\\p{L}\\p{N}]+)*"));
    QList<TextRange> found;
    const QString clean = withoutLoneSurrogates(text);
    auto it = rule.globalMatch(clean);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        found.append({match.capturedStart(), match.capturedLength()});
    }
    return found;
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
                                                   qsizetype traceLimit)
{
    if (from.isEmpty() || to.isEmpty())
        return {};
    if (std::optional<Pairs> pairs = greedyPairs(from, to, traceLimit))
        return *pairs;
    return bisectedPairs(from, to);
}

QString countText(qint64 count)
{
    const auto text = [](const char *source) { return QCoreApplication::translate("Turns", source); };
    return Locale::plural(count, {text("%1 реплика"), text("%1 реплики"), text("%1 реплик")});
}

QList<Turn> turns(const QList<Segment> &segments)
{
    QList<Turn> result;
    std::vector<GrowingText> texts;
    QList<QList<Segment::Word>> words;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments.at(i);
        const QString trimmed = trimBlanks(segment.text);
        if (!result.isEmpty() && result.last().speaker == segment.speaker) {
            Turn &turn = result.last();
            GrowingText &text = texts.back();
            if (!trimmed.isEmpty()) {
                turn.phrases.append({text.characters() + 1, segment.start});
                text.append(QStringLiteral(" ") + trimmed);
            }
            turn.end = segment.end;
            turn.segments.upper = i + 1;
            words.last().append(segment.words);
            continue;
        }
        Turn turn;
        turn.id = result.size();
        turn.speaker = segment.speaker;
        turn.start = segment.start;
        turn.end = segment.end;
        turn.segments = {i, i + 1};
        if (!trimmed.isEmpty())
            turn.phrases.append({0, segment.start});
        result.append(turn);
        texts.emplace_back(trimmed);
        words.append(segment.words);
    }
    for (qsizetype t = 0; t < result.size(); ++t) {
        result[t].text = texts[std::size_t(t)].text();
        result[t].times = wordTimes(result.at(t), words.at(t));
    }
    return result;
}

QList<double> wordTimes(const Turn &turn, const QList<Segment::Word> &engineWords)
{
    const QList<TextRange> textWords = words(turn.text);
    QList<qsizetype> edges;  // start and end of every word, interleaved
    edges.reserve(textWords.size() * 2);
    QStringList heard;
    heard.reserve(textWords.size());
    for (const TextRange &w : textWords) {
        edges << w.position << w.end();
        heard.append(turn.text.mid(w.position, w.length).toLower());
    }
    const std::vector<qsizetype> boundaries = characterBoundaries(turn.text);
    const auto offset = [&](qsizetype position) { return charactersBefore(boundaries, position); };

    // The engine's words as one text, so its words fall under the same rule as the turn's; a
    // match borrows the times of the engine word it begins in.
    QString spoken;
    QList<qsizetype> spokenEnds;
    spokenEnds.reserve(engineWords.size());
    for (const Segment::Word &w : engineWords) {
        spoken += w.word;
        spoken += u' ';
        spokenEnds.append(spoken.size());
    }
    QStringList engine;
    QList<const Segment::Word *> lenders;
    qsizetype lender = 0;
    for (const TextRange &match : words(spoken)) {
        while (spokenEnds.at(lender) <= match.position)
            ++lender;
        engine.append(spoken.mid(match.position, match.length).toLower());
        lenders.append(&engineWords.at(lender));
    }

    std::vector<Anchor> anchors;
    anchors.push_back({0, turn.start});
    for (const Turn::PhraseStart &phrase : turn.phrases)
        anchors.push_back({phrase.at, phrase.start});
    for (const auto &[e, t] : commonPairs(engine, heard)) {
        const Segment::Word *w = lenders.at(e);
        if (w->start)
            anchors.push_back({offset(textWords.at(t).position), *w->start});
        if (w->end)
            anchors.push_back({offset(textWords.at(t).end()), *w->end});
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

} // namespace Turns
