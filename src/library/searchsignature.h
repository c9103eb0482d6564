#pragma once
// The search's candidate finder: a small signature of the trigrams within a transcript's words,
// which the library's cache keeps for every meeting, so that a search over a library of years
// reads the text of only those meetings whose signature may hold the query. A signature never
// misses: a text in which the search's matcher (TextSearch::searchRanges) finds the query holds
// every trigram of the query's words, folded as the matcher folds them (ё as е, case by the
// simple folding of Unicode), and so does its signature. It may let through a text that holds
// no match (a few in a hundred for a query of three letters, far fewer for a word), which the
// matcher then leaves out. Pure functions; any thread.

#include <QByteArray>
#include <QList>
#include <QString>

namespace SearchSignature {

// A Bloom filter of the trigrams of `text`'s words: three probes, a power of two of bits, at
// least eight bits per distinct trigram. Empty for a text without a word of three letters.
QByteArray of(const QString &text);

// What a text must hold for `query` to be found in it.
struct Query {
    QList<quint64> trigrams;
    // A query without three letters within one word tells nothing: every text may hold it.
    bool tellsNothing() const { return trigrams.isEmpty(); }
};
Query query(const QString &query);

// Whether the text whose signature is `signature` may hold `query`.
bool mayHold(const QByteArray &signature, const Query &query);

} // namespace SearchSignature
