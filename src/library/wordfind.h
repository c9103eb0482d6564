#pragma once
// Words of a text found without cutting the whole text into words: a long meeting's word
// correction looks through every turn for one word, and running the word rule of Turns::words()
// over millions of words would hold the GUI thread for seconds. The results are those of that
// rule: the same words, at the same places. Pure functions; any thread.

#include "library/textsearch.h"

#include <QList>
#include <QString>

namespace WordFind {

// The words of `text` (as Turns::words() finds them) equal to `word` ignoring case, in order.
// None for a `word` that is no single word.
QList<TextRange> equalTo(const QString &text, const QString &word);

// How many words Turns::words() finds in `text`.
qsizetype count(const QString &text);

} // namespace WordFind
