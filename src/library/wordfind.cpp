#include "library/wordfind.h"

#include "library/wordrule.h"

namespace WordFind {

QList<TextRange> equalTo(const QString &text, const QString &word)
{
    QList<TextRange> found;
    if (!WordRule::isWord(word, 0, word.size()))
        return found;
    const QStringView view(text);
    qsizetype from = 0;
    for (;;) {
        // Case folding keeps each character's UTF-16 length, so a match is as long as the word.
        const qsizetype at = view.indexOf(word, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype end = at + word.size();
        if (WordRule::isWord(view, at, end)) {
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
    return WordRule::count(text);
}

} // namespace WordFind
