#include "library/wordfind.h"

namespace {

// Whether the code point is a letter or a digit, as the word rule's [\p{L}\p{N}] takes it.
bool wordPoint(char32_t point)
{
    switch (QChar::category(point)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool joiner(QChar c)
{
    return c == u'-' || c == u'\'' || c == u'\u2019';
}

// The code point that starts at `at`, and its length in UTF-16 units; a lone surrogate counts as
// no letter, as the word rule sees it.
char32_t pointAt(QStringView text, qsizetype at, qsizetype *length)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    }
    *length = 1;
    return c.isSurrogate() ? char32_t(QChar::ReplacementCharacter) : char32_t(c.unicode());
}

// Whether a letter or digit ends just before `at`.
bool wordBefore(QStringView text, qsizetype at)
{
    if (at <= 0)
        return false;
    const QChar c = text.at(at - 1);
    if (c.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return wordPoint(QChar::surrogateToUcs4(text.at(at - 2), c));
    return !c.isSurrogate() && wordPoint(c.unicode());
}

// Whether a letter or digit starts at `at`.
bool wordAt(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return false;
    qsizetype length = 0;
    return wordPoint(pointAt(text, at, &length));
}

// Whether the word rule, run over the whole text, gives a word that is exactly [from, to).
bool wholeWord(QStringView text, qsizetype from, qsizetype to)
{
    // Nothing of a word may go on before or after it: neither a letter or digit, nor a joiner
    // that ties one to it.
    if (wordBefore(text, from) || (from >= 2 && joiner(text.at(from - 1)) && wordBefore(text, from - 1)))
        return false;
    if (wordAt(text, to) || (to + 1 < text.size() && joiner(text.at(to)) && wordAt(text, to + 1)))
        return false;
    return true;
}

} // namespace

namespace WordFind {

QList<TextRange> equalTo(const QString &text, const QString &word)
{
    QList<TextRange> found;
    // A word alone is one match of the rule over it, whole: one word that begins and ends with
    // a letter or digit.
    if (count(word) != 1 || !wordAt(word, 0) || !wordBefore(word, word.size()))
        return found;
    const QStringView view(text);
    qsizetype from = 0;
    for (;;) {
        // Case folding keeps each character's UTF-16 length, so a match is as long as the word.
        const qsizetype at = view.indexOf(word, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype end = at + word.size();
        if (wholeWord(view, at, end)) {
            found.append({at, word.size()});
            from = end;
        } else {
            from = at + 1;
        }
    }
    return found;
}

qsizetype count(const QString &text)
{
    const QStringView view(text);
    qsizetype words = 0;
    bool inWord = false;
    for (qsizetype at = 0; at < view.size();) {
        qsizetype length = 0;
        const char32_t point = pointAt(view, at, &length);
        if (wordPoint(point)) {
            if (!inWord)
                ++words;
            inWord = true;
        } else if (!(inWord && joiner(view.at(at)) && wordAt(view, at + 1))) {
            inWord = false;
        }
        at += length;
    }
    return words;
}

} // namespace WordFind
