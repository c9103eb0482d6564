/*
 * Searches turns for a query and keeps the matches with the index of the current one, announcing
 * changes through signals. Setting the query only stores it: the matches stay those of the
 * previous query until search() is called with the turns. Closing keeps query, matches and index,
 * but the range getters and currentMatch() then return nothing.
 */
#include "transcript/transcriptfind.h"

#include <algorithm>

TranscriptFind::TranscriptFind(QObject *parent) : QObject(parent)
{
}

void TranscriptFind::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT openChanged(open);
}

void TranscriptFind::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged(query);
}

void TranscriptFind::setMatches(const QList<Match> &matches)
{
    if (matches == m_matches)
        return;
    m_matches = matches;
    Q_EMIT matchesChanged();
}

void TranscriptFind::setCurrent(qsizetype current)
{
    if (current == m_current)
        return;
    m_current = current;
    Q_EMIT currentChanged(current);
}

void TranscriptFind::jump()
{
    Q_EMIT jumpsChanged(++m_jumps);
}

QHash<qsizetype, QList<TextRange>> TranscriptFind::byTurn() const
{
    QHash<qsizetype, QList<TextRange>> out;
    if (!m_open)
        return out;
    for (const Match &match : m_matches)
        out[match.turn].append(match.range);
    return out;
}

QList<TextRange> TranscriptFind::ranges(qsizetype turn) const
{
    QList<TextRange> out;
    if (!m_open)
        return out;
    for (const Match &match : m_matches)
        if (match.turn == turn)
            out.append(match.range);
    return out;
}

std::optional<TranscriptFind::Match> TranscriptFind::currentMatch() const
{
    // The bounds check also covers the moment inside search() when matchesChanged is emitted while
    // the index still belongs to the old list.
    if (!m_open || m_current < 0 || m_current >= m_matches.size())
        return std::nullopt;
    return m_matches.at(m_current);
}

QString TranscriptFind::counter() const
{
    return counter(m_current, m_matches.size(), m_query);
}

void TranscriptFind::show()
{
    setOpen(true);
    Q_EMIT focusRequestsChanged(++m_focusRequests);
    // Opening has to come first, since currentMatch() is empty while closed and no jump would
    // follow.
    if (currentMatch())
        jump();
}

void TranscriptFind::step(int delta)
{
    const qsizetype n = m_matches.size();
    if (n == 0)
        return;
    // The remainder of a negative number is negative in C++, hence the added n: with 3 matches,
    // stepping -1 from 0 gives -1, then 2.
    setCurrent(((m_current + delta) % n + n) % n);
    jump();
}

void TranscriptFind::search(const QList<Turn> &turns, bool keepPosition)
{
    setMatches(matches(m_query, turns));
    const qsizetype last = std::max<qsizetype>(m_matches.size() - 1, 0);
    // A kept index of 4 becomes 1 when only two matches remain, and 0 when there are none.
    setCurrent(keepPosition ? std::min(m_current, last) : 0);
    if (!keepPosition && !m_matches.isEmpty())
        jump();
}

QList<TranscriptFind::Match> TranscriptFind::matches(const QString &query, const QList<Turn> &turns)
{
    QList<Match> out;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return out;
    for (const Turn &turn : turns)
        for (const TextRange &range : TextSearch::searchRanges(turn.text, trimmed, false))
            out.append({turn.id, range});
    return out;
}

QString TranscriptFind::counter(qsizetype current, qsizetype total, const QString &query)
{
    if (query.trimmed().isEmpty())
        return {};
    if (total != 0)
        return tr("%1 из %2").arg(current + 1).arg(total);
    return tr("Не найдено");
}
