#pragma once
// The one rule by which a typed query finds text: find in the transcript, the sidebar's search
// over all meetings and the glossary filter all go through searchRanges(), so a word found in
// one place is found in the others. Pure functions; any thread.

#include <QList>
#include <QString>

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

// ё → е and Ё → Е; every other character stays, so the result has the same UTF-16 length as
// `text` and offsets carry over. A ё spelt as е plus a combining diaeresis is left as it is.
QString foldYo(const QString &text);

} // namespace TextSearch
