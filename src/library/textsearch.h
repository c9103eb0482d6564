#pragma once
// The one rule by which a typed query finds text: find in the transcript, the sidebar's search
// over all meetings and the glossary filter all go through searchRanges(), so a word found in
// one place is found in the others. Pure functions; any thread.

#include <QList>
#include <QString>

#include <optional>

// A stretch of a QString in UTF-16 units, the unit QString, QTextCursor and QTextLayout index by.
struct TextRange {
    qsizetype position = 0;
    qsizetype length = 0;

    qsizetype end() const { return position + length; }
    bool operator==(const TextRange &) const = default;
};

namespace TextSearch {

// Where `query` occurs in `text`, ignoring case (without a locale) and taking ё for е, so a
// query typed with or without ё finds both spellings. Ranges index `text` itself, ascending
// and not overlapping; at most one with `first`. The query is searched as given (an empty one
// finds nothing, blanks are searched as blanks). A match never begins or ends inside a
// user-perceived character, so "e" does not find the e of a decomposed "é".
QList<TextRange> searchRanges(const QString &text, const QString &query, bool first);

// The first match at or after `from` of `needle` in `haystack`, both already folded by foldYo():
// what searchRanges() finds first from there. A search over a text that grows at its end (read
// a part at a time, each part ending where a word ends) goes on from where it had looked.
std::optional<TextRange> firstMatch(const QString &haystack, const QString &needle, qsizetype from);

// A piece of a text around a match, and where the match stands in the piece.
struct Snippet {
    QString text;
    TextRange match;
    bool operator==(const Snippet &) const = default;
};

// The first match of `query` in `text` with up to `before` characters ahead of it and `after`
// behind it, counted as the reader sees characters; a word cut at either end is dropped unless
// the text has no whitespace there, and "…" stands where the text was cut. None without a match.
std::optional<Snippet> snippet(const QString &text, const QString &query, int before, int after);
// The same around a `match` already found; `end` gets where the piece ends in `text` (a text
// read a part at a time that ends there may go on past it).
Snippet snippetAround(const QString &text, TextRange match, int before, int after, qsizetype *end = nullptr);

// ё → е and Ё → Е; every other character stays, so the result has the same UTF-16 length as
// `text` and offsets carry over. A ё spelt as е plus a combining diaeresis is left as it is.
QString foldYo(const QString &text);

} // namespace TextSearch
