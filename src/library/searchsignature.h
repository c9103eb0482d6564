#pragma once
// The search's candidate finder: a small signature of the letters, pairs and trigrams within a
// transcript's words, which the library's cache keeps for every meeting, so that a search over a
// library of years reads the text of only those meetings whose signature may hold the query,
// whether it is a letter, two or a word. A signature never misses: a text in which the search's
// matcher (TextSearch::searchRanges) finds the query holds every trigram of the query's longer
// words and each of its words of one or two letters, folded as the matcher folds them (ё as е,
// case by the simple folding of Unicode), and so does its signature. It may let through a text
// that holds no match (about three in a hundred for one letter, far fewer for a word), which the
// matcher then leaves out. Pure functions; any thread.

#include <QByteArray>
#include <QList>
#include <QString>

namespace SearchSignature {

// A Bloom filter of the grams of one, two and three code points of `text`'s words: three probes,
// a power of two of bits, at least eight bits per distinct gram. Empty for a text without a
// letter or a digit.
QByteArray of(const QString &text);

// What a text must hold for `query` to be found in it.
struct Query {
    QList<quint64> grams;
    // A query without a letter or a digit tells nothing: every text may hold it.
    bool tellsNothing() const { return grams.isEmpty(); }
};
Query query(const QString &query);

// Whether the text whose signature is `signature` may hold `query`.
bool mayHold(const QByteArray &signature, const Query &query);

} // namespace SearchSignature
