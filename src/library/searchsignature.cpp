#include "library/searchsignature.h"

#include "library/textsearch.h"

#include <array>
#include <vector>

namespace {

constexpr int probes = 3;

// The matcher compares texts with ё taken for е and each character case-folded; so are the
// texts and queries here, so that whatever it finds has the same grams on both sides.
QString folded(const QString &text)
{
    return TextSearch::foldYo(text).toCaseFolded();
}

bool inWord(char32_t c)
{
    // Latin, Greek and Cyrillic, which most transcripts are written in, from a table.
    static const std::array<bool, 0x500> common = [] {
        std::array<bool, 0x500> table{};
        for (char32_t i = 0; i < table.size(); ++i)
            table[i] = QChar::isLetterOrNumber(i) || QChar::isMark(i);
        return table;
    }();
    if (c < common.size())
        return common[c];
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

quint64 mixed(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The key of two words side by side with one blank between them: the last two code points of
// the first and the first three of the second. A phrase is rarer than its words.
quint64 joinKey(char32_t a1, char32_t a2, char32_t b1, char32_t b2, char32_t b3)
{
    return mixed(mixed((quint64(a1) << 21) | quint64(a2)) ^ ((quint64(b1) << 42) | (quint64(b2) << 21) | quint64(b3)));
}

// The words of `text` (code points within a word) and whether each follows the one before it
// after exactly one blank.
struct Word {
    QList<char32_t> points;
    bool joined = false;
};
QList<Word> wordsOf(const QString &text)
{
    QList<Word> words;
    Word word;
    // The characters since the last word: one blank joins the next word to it.
    int gap = 0;
    bool gapIsBlank = false;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = units[i];
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        if (inWord(c)) {
            if (word.points.isEmpty())
                word.joined = !words.isEmpty() && gap == 1 && gapIsBlank;
            word.points << c;
            continue;
        }
        if (!word.points.isEmpty()) {
            words << word;
            word = {};
            gap = 0;
        }
        ++gap;
        gapIsBlank = c == U' ';
    }
    if (!word.points.isEmpty())
        words << word;
    return words;
}

// Calls `each` with the hash of every gram of one, two and three code points within a word of
// `text`, repeats included, and of every two words joined by one blank (joinKey): a text holds
// every gram of a query's words and every join within the query that it holds.
template <typename Each>
void eachGram(const QString &text, Each each)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    // The current word: its length and its first three code points; the last two of the word
    // before it, if it had two, and whether one blank alone stands between them.
    char32_t first = 0;
    char32_t second = 0;
    qsizetype run = 0;
    char32_t start[3] = {};
    char32_t before[2] = {};
    bool beforeLong = false;
    int gap = 0;
    bool gapIsBlank = false;
    bool joined = false;
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = units[i];
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        if (!inWord(c)) {
            if (run > 0) {
                beforeLong = run >= 2;
                before[0] = first;
                before[1] = second;
                gap = 0;
            }
            run = 0;
            ++gap;
            gapIsBlank = c == U' ';
            continue;
        }
        if (run == 0)
            joined = beforeLong && gap == 1 && gapIsBlank;
        if (run < 3)
            start[run] = c;
        // Code points take 21 bits each, and none within a word is 0, so grams of different
        // lengths never share a key.
        each(mixed(quint64(c)));
        if (run >= 1)
            each(mixed((quint64(second) << 21) | quint64(c)));
        if (run >= 2)
            each(mixed((quint64(first) << 42) | (quint64(second) << 21) | quint64(c)));
        if (run == 2 && joined)
            each(joinKey(before[0], before[1], start[0], start[1], start[2]));
        first = second;
        second = c;
        ++run;
    }
}

template <typename Bit>
void eachProbe(quint64 hash, quint64 bits, Bit bit)
{
    const quint32 base = quint32(hash);
    const quint32 step = quint32(hash >> 32) | 1;
    for (int i = 0; i < probes; ++i)
        bit((quint64(base) + quint64(i) * step) & (bits - 1));
}

} // namespace

namespace SearchSignature {

QByteArray of(const QString &text)
{
    const QString words = folded(text);
    // Sized for a trigram at every character as if none repeated, then halved (the upper half
    // laid over the lower, which the probes' mask allows) while no more than 5/16 of the bits
    // are set: eight bits or more for each distinct trigram, however much the text repeats.
    quint64 bits = 64;
    while (bits < quint64(words.size()) * 24)
        bits *= 2;
    std::vector<quint64> words64(bits / 64);
    bool any = false;
    eachGram(words, [&](quint64 hash) {
        any = true;
        eachProbe(hash, bits, [&words64](quint64 bit) { words64[bit / 64] |= quint64(1) << (bit % 64); });
    });
    if (!any)
        return {};
    while (bits > 64) {
        const quint64 half = bits / 2;
        const quint64 halfWords = half / 64;
        qint64 set = 0;
        for (quint64 w = 0; w < halfWords; ++w)
            set += __builtin_popcountll(words64[w] | words64[w + halfWords]);
        if (set * 16 > qint64(half) * 5)
            break;
        for (quint64 w = 0; w < halfWords; ++w)
            words64[w] |= words64[w + halfWords];
        bits = half;
    }
    QByteArray out(qsizetype(bits / 8), Qt::Uninitialized);
    for (quint64 w = 0; w < bits / 64; ++w)
        for (int b = 0; b < 8; ++b)
            out[qsizetype(w * 8 + b)] = char((words64[w] >> (8 * b)) & 0xff);
    return out;
}

Query query(const QString &query)
{
    // A word of three letters or more is looked for by its trigrams, which narrow the most; a
    // shorter one by itself.
    Query out;
    const auto add = [&out](quint64 hash) {
        if (!out.grams.contains(hash))
            out.grams.append(hash);
    };
    const QList<Word> words = wordsOf(folded(query));
    for (qsizetype w = 0; w < words.size(); ++w) {
        const QList<char32_t> &word = words.at(w).points;
        // The query's first word may end a longer word of the text and its last begin one: the
        // text's words still end and begin as the query's do.
        if (w > 0 && words.at(w).joined && word.size() >= 3) {
            const QList<char32_t> &a = words.at(w - 1).points;
            if (a.size() >= 2)
                add(joinKey(a[a.size() - 2], a[a.size() - 1], word[0], word[1], word[2]));
        }
        if (word.size() == 1)
            add(mixed(quint64(word[0])));
        else if (word.size() == 2)
            add(mixed((quint64(word[0]) << 21) | quint64(word[1])));
        for (qsizetype i = 2; i < word.size(); ++i)
            add(mixed((quint64(word[i - 2]) << 42) | (quint64(word[i - 1]) << 21) | quint64(word[i])));
    }
    return out;
}

bool mayHold(const QByteArray &signature, const Query &query)
{
    if (query.tellsNothing())
        return true;
    // A text without a letter or a digit.
    if (signature.isEmpty())
        return false;
    const quint64 bits = quint64(signature.size()) * 8;
    // Sizes are powers of two of at least 64 bits; anything else was not made here.
    if (bits < 64 || (bits & (bits - 1)) != 0)
        return true;
    const auto *bytes = reinterpret_cast<const uchar *>(signature.constData());
    for (const quint64 hash : query.grams) {
        bool all = true;
        eachProbe(hash, bits, [&](quint64 bit) { all = all && ((bytes[bit / 8] >> (bit % 8)) & 1); });
        if (!all)
            return false;
    }
    return true;
}

} // namespace SearchSignature
