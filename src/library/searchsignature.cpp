#include "library/searchsignature.h"

#include "library/textsearch.h"

#include <array>
#include <vector>

namespace {

constexpr int probes = 3;

// The matcher compares texts with ё taken for е and each character case-folded; so are the
// texts and queries here, so that whatever it finds has the same trigrams on both sides.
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

// Calls `each` with the hash of every trigram of code points within a word of `text`, in order,
// repeats included.
template <typename Each>
void eachTrigram(const QString &text, Each each)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    char32_t first = 0;
    char32_t second = 0;
    int run = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = units[i];
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        if (!inWord(c)) {
            run = 0;
            continue;
        }
        // Code points take 21 bits each.
        if (run >= 2)
            each(mixed((quint64(first) << 42) | (quint64(second) << 21) | quint64(c)));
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
    while (bits < quint64(words.size()) * 8)
        bits *= 2;
    std::vector<quint64> words64(bits / 64);
    bool any = false;
    eachTrigram(words, [&](quint64 hash) {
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
    Query out;
    eachTrigram(folded(query), [&out](quint64 hash) {
        if (!out.trigrams.contains(hash))
            out.trigrams.append(hash);
    });
    return out;
}

bool mayHold(const QByteArray &signature, const Query &query)
{
    if (query.tellsNothing())
        return true;
    // A text without a word of three letters.
    if (signature.isEmpty())
        return false;
    const quint64 bits = quint64(signature.size()) * 8;
    // Sizes are powers of two of at least 64 bits; anything else was not made here.
    if (bits < 64 || (bits & (bits - 1)) != 0)
        return true;
    const auto *bytes = reinterpret_cast<const uchar *>(signature.constData());
    for (const quint64 hash : query.trigrams) {
        bool all = true;
        eachProbe(hash, bits, [&](quint64 bit) { all = all && ((bytes[bit / 8] >> (bit % 8)) & 1); });
        if (!all)
            return false;
    }
    return true;
}

} // namespace SearchSignature
