#pragma once
// The word rule: a word is a run of letters and digits of any script, optionally continued by
// further runs each joined by one hyphen, apostrophe or ’. It is applied to user-perceived
// characters (extended grapheme clusters), never to code points, so a word neither begins nor
// ends inside one: a character counts as what its base is (a letter with its combining marks is
// a letter, a digit with a keycap's marks a digit), and a Thai syllable keeps its vowel signs and
// tone marks. Every place that finds words (Turns::words(), the word search of a correction, the
// paragraph cut of a long turn) answers from here, so a word index means the same everywhere.
//
// Characters are told apart by the two code points beside each place, which is all the word
// rule needs of the Unicode segmentation rules: the rest (pairs of flag letters, joined emoji,
// Indic conjuncts, Hangul syllables) only ever joins characters that are both letters or both
// not. So a long text is read once, code point by code point, whatever its script: no dictionary
// of Thai words is asked, as the system's segmentation does. Pure functions; any thread.

#include "library/textsearch.h"

#include <QList>
#include <QStringView>

namespace WordRule {

// The words of `text` in order, as UTF-16 ranges; a word's index is its position here.
QList<TextRange> words(QStringView text);

// How many words `text` holds.
qsizetype count(QStringView text);

// Whether [from, to) is exactly one of the words of `text`, judged from the characters beside
// it alone.
bool isWord(QStringView text, qsizetype from, qsizetype to);

// Whether one word of `text` goes on across the place `at`: it begins before it and ends after.
bool withinWord(QStringView text, qsizetype at);

} // namespace WordRule
