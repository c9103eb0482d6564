/*
 * Gathers talk times, voice samples and search text from a meeting's segments, and resolves the
 * names its speakers go by. Segments pass one at a time through Tally, whose statistics labels()
 * then sorts into a list. Names are compared under two keys: colours use normalized(), which keeps
 * script and punctuation, while fullName() and twin() use folded(), which drops both so that
 * spellings from different alphabets can meet. Text is cut into user-perceived characters for
 * folding, distances and digit checks alike. The only state kept between calls is per thread, the
 * transliterator and the label pattern, so no locking is needed.
 */
#include "library/speakers.h"

#include "library/callsnapshot.h"
#include "library/turns.h"
#include "services/locale.h"
#include "services/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The user-perceived characters of `text`, in order.
QStringList characters(const QString &text)
{
    QStringList list;
    if (text.isEmpty())
        return list;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    // The finder returns -1 once it is past the end, which ends the loop. Position 0 is never
    // returned here, because the search starts from there.
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary()) {
        list.append(text.mid(from, b - from));
        from = b;
    }
    if (from < text.size())
        list.append(text.mid(from));
    return list;
}

// Two UTF-16 units are enough to hold any one scalar, so the rest of a long cluster is not
// converted. If the second unit belongs to the next scalar, it is decoded too but ignored. An
// empty string gives 0.
char32_t firstScalar(const QString &character)
{
    const QList<uint> scalars = QStringView(character).left(2).toUcs4();
    return scalars.isEmpty() ? char32_t(0) : char32_t(scalars.first());
}

// A character counts by its first scalar, as a letter when that is alphabetic and as a number
// when it has any numeric value (digits, but also fractions, Roman numerals and the like).
bool isNumber(const QString &character)
{
    return u_getIntPropertyValue(UChar32(firstScalar(character)), UCHAR_NUMERIC_TYPE)
        != U_NT_NONE;
}

bool isLetterOrNumber(const QString &character)
{
    return u_hasBinaryProperty(UChar32(firstScalar(character)), UCHAR_ALPHABETIC)
        || isNumber(character);
}

// The numeric characters in their order, so that twin() can tell apart names that differ by a
// digit only.
QString numbersOf(const QString &text)
{
    QString kept;
    for (const QString &c : characters(text)) {
        if (isNumber(c))
            kept += c;
    }
    return kept;
}

// Creating the transform loads its rules, which takes milliseconds; a transform is not to be
// used from two threads at once. So one per thread, made on first use.
const icu::Transliterator *toLatinAscii()
{
    // The initialiser runs once per thread even when it fails: a null result is kept, and that
    // thread then goes on with plain lower-casing.
    thread_local const std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The steps run left to right: other scripts become Latin first, then accented Latin
        // becomes ASCII, then case is dropped. Latin-ASCII ahead of Any-Latin would leave the
        // accents that the transliteration itself brings in.
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII; Lower"), UTRANS_FORWARD,
            status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return transform.get();
}

QString latinAsciiLower(const QString &text)
{
    const icu::Transliterator *transform = toLatinAscii();
    if (!transform)
        return text.toLower();
    // ICU counts lengths in int32_t, hence the cap on the length passed. The constructor copies
    // the characters, so transliterating in place leaves `text` untouched.
    icu::UnicodeString buffer(reinterpret_cast<const UChar *>(text.utf16()),
                              int32_t(std::min<qsizetype>(text.size(), INT32_MAX)));
    transform->transliterate(buffer);
    // A bogus string is how ICU marks one without a valid value, for instance after a failed
    // allocation; its buffer must not be read.
    if (buffer.isBogus())
        return text.toLower();
    return QString(reinterpret_cast<const QChar *>(buffer.getBuffer()), buffer.length());
}

} // namespace

QString SpeakerStat::percent(double share)
{
    if (share > 0 && share < 0.005)
        return QStringLiteral("<") + Locale::percent(0.01);
    return Locale::percent(share);
}

namespace Speakers {

QList<SpeakerStat> speakers(const QList<Segment> &segments)
{
    Tally tally;
    for (const Segment &segment : segments)
        tally.add(segment);
    return tally.speakers();
}

// The text is taken before the label is looked at, so an unlabelled segment can still be found by
// search although it adds nothing to the talk times.
void Tally::add(const Segment &segment)
{
    const QString trimmed = Turns::trimBlanks(segment.text);
    if (!trimmed.isEmpty()) {
        // The blank goes in front of the second and later texts, so the result neither starts nor
        // ends with one.
        if (m_anyText)
            m_text += u' ';
        m_text += trimmed;
        m_anyText = true;
    }
    if (!segment.speaker)
        return;
    const double length = segment.end - segment.start;
    // The voice sample needs the times alone; its words would keep a whole segment's worth.
    const auto sampleOf = [&] { return Segment::fromPhrase({segment.start, segment.end, segment.text, segment.speaker}); };
    const auto found = m_indexOf.constFind(*segment.speaker);
    if (found == m_indexOf.cend()) {
        // The index is the list's size before the append, so these two lines must keep their
        // order. Records are never moved or removed afterwards, which keeps the stored indexes
        // valid.
        m_indexOf.insert(*segment.speaker, m_stats.size());
        m_stats.append({*segment.speaker, length, 0, sampleOf()});
        return;
    }
    SpeakerStat &stat = m_stats[*found];
    stat.talk += length;
    // Strictly longer, so the earlier of equal segments stays: lengths of 2, 5 and 5 seconds keep
    // the second one.
    if (length > stat.sample.end - stat.sample.start)
        stat.sample = sampleOf();
}

QList<SpeakerStat> Tally::speakers() const
{
    // Sorting and shares are done on a copy. Sorting m_stats itself would break m_indexOf for the
    // segments still to be added.
    QList<SpeakerStat> stats = m_stats;
    double total = 0;
    for (const SpeakerStat &stat : std::as_const(stats))
        total += stat.talk;
    // Talk of 30 and 10 seconds gives shares of 0.75 and 0.25. Without the check, a total of 0
    // would divide by zero.
    for (SpeakerStat &stat : stats)
        stat.share = total > 0 ? stat.talk / total : 0;
    // Stable, so speakers with equal talk keep the order in which they first spoke.
    std::stable_sort(stats.begin(), stats.end(),
                     [](const SpeakerStat &a, const SpeakerStat &b) { return a.talk > b.talk; });
    return stats;
}

// UTF-16 order differs beyond the basic plane: U+1F600 begins with the unit D83D and would sort
// before U+FF01, whereas its scalar is the larger.
bool scalarLess(const QString &a, const QString &b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

QStringList labels(const QList<SpeakerStat> &stats)
{
    QStringList list;
    list.reserve(stats.size());
    for (const SpeakerStat &stat : stats)
        list.append(stat.label);
    // Only the comparison uses the composed form; the labels in the list stay as they were, since
    // they identify records.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        return scalarLess(a.normalized(QString::NormalizationForm_C),
                          b.normalized(QString::NormalizationForm_C));
    });
    return list;
}

QString searchText(const QStringList &texts)
{
    QStringList kept;
    kept.reserve(texts.size());
    for (const QString &text : texts) {
        const QString trimmed = Turns::trimBlanks(text);
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(u' ');
}

QString searchText(const QList<Segment> &segments)
{
    Tally tally;
    for (const Segment &segment : segments)
        tally.add(segment);
    return tally.searchText();
}

int paletteSize()
{
    return colorCount;
}

QString readableLabels(const QString &text)
{
    // Unicode digits match, as in any label the engine could write; only ASCII ones read as a
    // number.
    thread_local const QRegularExpression pattern(
        QStringLiteral("SPEAKER_(\\d+)"), QRegularExpression::UseUnicodePropertiesOption);
    QString result;
    // End of the last match copied over. The text between matches is taken from here, and the tail
    // after the loop.
    qsizetype copied = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString digits = match.captured(1);
        bool ascii = true;
        for (QChar c : digits)
            ascii = ascii && c >= u'0' && c <= u'9';
        bool parsed = false;
        // For "SPEAKER_07" the digits read as 7 and the name becomes "Спикер 8". Digits too many
        // for a qint64 leave `parsed` false and so give "Спикер 1".
        const qint64 n = ascii ? digits.toLongLong(&parsed) : 0;
        // Unsigned, so even the largest number has a successor.
        const quint64 number = (parsed ? quint64(n) : 0) + 1;
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += QCoreApplication::translate("Meeting", "Спикер %1").arg(number);
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString normalized(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toLower().simplified();
}

QString folded(const QString &name)
{
    QString kept;
    for (const QString &c : characters(latinAsciiLower(name))) {
        if (isLetterOrNumber(c))
            kept += c;
    }
    return kept;
}

// Keeps one row of the usual table: before round i, row[j] is the distance between the first i
// characters of `a` and the first j of `b`. It starts as 0, 1, 2 and so on, the cost of inserting
// j characters, which is also the answer when `a` is empty.
int distance(const QString &a, const QString &b)
{
    const QStringList x = characters(a);
    const QStringList y = characters(b);
    std::vector<int> row(std::size_t(y.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 0; i < x.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i) + 1;
        for (qsizetype j = 0; j < y.size(); ++j) {
            // The old value is saved before it is overwritten, because the next column needs it as
            // its diagonal.
            const int above = row[std::size_t(j) + 1];
            const int substitution = diagonal + (x.at(i) == y.at(j) ? 0 : 1);
            row[std::size_t(j) + 1] = std::min({above + 1, row[std::size_t(j)] + 1, substitution});
            diagonal = above;
        }
    }
    return row.back();
}

QString colorName(const QString &label, const QMap<QString, QString> &names)
{
    return names.value(label, label);
}

QString matchingName(const QString &label, const QMap<QString, QString> &names)
{
    const auto found = names.constFind(label);
    return found != names.cend() ? *found : readableLabels(label);
}

QHash<QString, int> colorSlots(const QList<std::pair<QString, QString>> &pairs,
                               const QSet<QString> &me, int colors)
{
    // The user's own names go in first with -1. The check below then keeps them out of the keys,
    // so they take no palette slot away from others.
    QHash<QString, int> slotOf;  // by key
    for (const QString &name : me)
        slotOf.insert(normalized(name), -1);

    QStringList keys;
    QSet<QString> seen;
    for (const auto &pair : pairs) {
        const QString key = normalized(pair.second);
        if (!slotOf.contains(key) && !seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    // Sorting makes the outcome of collisions depend on the names alone; in the order of `pairs`,
    // reordering the labels could swap colours.
    std::sort(keys.begin(), keys.end(), scalarLess);

    if (colors > 0) {
        std::vector<bool> used(std::size_t(colors), false);
        int usedCount = 0;
        for (const QString &key : std::as_const(keys)) {
            // The hash is spelled out with fixed constants because Qt's own hashing may be seeded
            // anew for each process. Changing a constant or the key's form would recolour names
            // already seen.
            quint64 h = 14695981039346656037ULL;
            for (const char byte : key.toUtf8()) {
                // Through quint8 first: where char is signed, a byte above 127 would otherwise be
                // sign-extended and change the upper bits, giving other slots on other platforms.
                h ^= quint64(quint8(byte));
                h *= 1099511628211ULL;
            }
            int slot = int(h % quint64(colors));
            // Steps to the next free slot, wrapping round: with 8 colours, a name that hashes to a
            // taken 7 tries 0. Once no slot is free the count stops the loop, and the name shares
            // the slot it hashed to.
            while (usedCount < colors && used[std::size_t(slot)])
                slot = (slot + 1) % colors;
            if (!used[std::size_t(slot)]) {
                used[std::size_t(slot)] = true;
                ++usedCount;
            }
            slotOf.insert(key, slot);
        }
    }

    QHash<QString, int> slots;
    for (const auto &[label, name] : pairs) {
        // A label has no entry here when there are no colours and its name is not one of the
        // user's own.
        const auto found = slotOf.constFind(normalized(name));
        if (found != slotOf.cend())
            slots.insert(label, *found);
    }
    return slots;
}

QHash<QString, int> colorSlots(const QStringList &labels, const QMap<QString, QString> &names,
                               const QSet<QString> &me)
{
    QList<std::pair<QString, QString>> pairs;
    pairs.reserve(labels.size());
    for (const QString &label : labels)
        pairs.append({label, colorName(label, names)});
    return colorSlots(pairs, me, paletteSize());
}

std::optional<QString> label(const QString &name, const QStringList &labels,
                             const QMap<QString, QString> &names)
{
    // A raw label wins over a given name: if the user named another speaker exactly like this
    // label, the label itself is still the answer.
    if (labels.contains(name))
        return name;
    // The map runs in key order, so of two labels with the same name the one that sorts first is
    // returned.
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return std::nullopt;
}

std::optional<Summary::Guess> guess(const QString &label, const QMap<QString, QString> &names,
                                    const std::optional<Summary> &summary)
{
    if (names.contains(label) || !summary)
        return std::nullopt;
    for (const Summary::Guess &g : summary->speakers) {
        if (g.label == label && g.name)
            return g;
    }
    return std::nullopt;
}

QString fullName(const QString &name, const QStringList &among)
{
    const QString key = folded(name);
    QString first;
    QString firstFolded;
    bool found = false;
    for (const QString &candidate : among) {
        // A single-word candidate could not make the name any fuller, so it is passed over.
        const QStringList words = candidate.split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2)
            continue;
        const bool holds = std::any_of(words.cbegin(), words.cend(),
                                       [&key](const QString &w) { return folded(w) == key; });
        if (!holds)
            continue;
        const QString whole = folded(candidate);
        if (!found) {
            found = true;
            first = candidate;
            firstFolded = whole;
        } else if (whole != firstFolded) {
            // Two different people fit, so nothing is suggested: "Ivan" with "Ivan Petrov" and
            // "Ivan Sidorov" stays "Ivan". Candidates that fold alike count as one person, in the
            // first one's spelling.
            return name;
        }
    }
    return found ? first : name;
}

QStringList participantNames(const QByteArray &log)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() converts only when its result becomes a QString, so this otherwise unused variable
    // is what lets hasError() report anything.
    [[maybe_unused]] const QString text = utf8.decode(log);
    if (utf8.hasError())
        return {};
    QStringList list;
    for (const CallSnapshot &snapshot : CallSnapshot::fromLog(log)) {
        for (const CallSnapshot::Participant &participant : snapshot.participants)
            list.append(participant.name);
    }
    return list;
}

QString fullName(const QString &name, const QString &label, const QStringList &labels,
                 const QMap<QString, QString> &names, const QString &folder)
{
    // Line by line: a call log may hold a whole day of snapshots. Each name is taken once, which
    // leaves the match as it is, since only the first of equal names counts.
    QStringList candidates;
    QSet<QString> seen;
    bool utf8 = true;
    RegularFile::forEachLine(QDir(folder).filePath(MeetingFile::callLog), RegularFile::callLogLimit,
                             CallSnapshot::longestBody, [&](const QByteArray &line) {
                                 QStringDecoder check(QStringDecoder::Utf8);
                                 [[maybe_unused]] const QString text = check.decode(line);
                                 utf8 = !check.hasError();
                                 if (!utf8)
                                     return false;
                                 const std::optional<CallSnapshot> snapshot = CallSnapshot::fromJson(line);
                                 for (const CallSnapshot::Participant &participant :
                                      snapshot ? snapshot->participants : QList<CallSnapshot::Participant>()) {
                                     if (!seen.contains(participant.name)) {
                                         seen.insert(participant.name);
                                         candidates.append(participant.name);
                                     }
                                 }
                                 return true;
                             });
    // One line that is not UTF-8 discards the names from earlier lines as well, in keeping with
    // participantNames(), which takes none from such a log. The other speakers' names are still
    // added below.
    if (!utf8)
        candidates.clear();
    // Added after the participants, so where both fold alike the call's spelling is the one
    // suggested. The label's own present name is left out.
    for (const QString &other : labels) {
        if (other != label)
            candidates.append(matchingName(other, names));
    }
    return fullName(name, candidates);
}

std::optional<QString> twin(const QString &label, const QString &name, const QStringList &labels,
                            const QMap<QString, QString> &names)
{
    const QString key = folded(name);
    // A name of punctuation alone folds to nothing and would otherwise equal any other name that
    // does.
    if (key.isEmpty())
        return std::nullopt;
    const qsizetype keyLength = characters(key).size();
    const QString keyNumbers = numbersOf(key);
    std::optional<QString> best;
    int bestDistance = 0;
    for (const QString &other : labels) {
        if (other == label)
            continue;
        const QString known = folded(matchingName(other, names));
        const int d = distance(known, key);
        // Whole division sets the allowance: 5 to 9 characters allow one edit, 10 to 14 allow two.
        // "spiker1" and "spiker2" are one edit apart, within the limit for 7 characters, but their
        // digits differ and keep them separate.
        const bool close = d == 0
            || (keyLength >= 5 && d <= keyLength / 5 && numbersOf(known) == keyNumbers);
        // Strictly less, so the earlier label stays when two are equally close.
        if (close && (!best || d < bestDistance)) {
            best = other;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace Speakers
