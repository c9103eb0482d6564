#pragma once
// Trimming narrower than QString::trimmed(): what a user typed keeps the other kinds of white
// space as part of the text.

#include <QString>

namespace Text {

// Without spaces, tabs and line breaks at either end.
inline QString trimmedBlanks(const QString &text)
{
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'
            || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
    };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// Without spaces and tabs at either end.
inline QString trimmedSpacesAndTabs(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text.at(from) == u' ' || text.at(from) == u'\t'))
        ++from;
    while (to > from && (text.at(to - 1) == u' ' || text.at(to - 1) == u'\t'))
        --to;
    return text.sliced(from, to - from).toString();
}

} // namespace Text
