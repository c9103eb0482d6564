#pragma once
// The speaker vocabulary of a meeting: who talked how long, the sorted labels, the flattened
// search text, a stable colour slot per speaker, the lookups between labels and the names the
// user gave, the summary's name guess, the full-name suggestion from the call's participant
// list and the "twin" test that turns naming a speaker into merging two. The Meeting object
// keeps the results; everything here is a pure function of the values passed in (the one
// exception reads the meeting folder's call log) and may run on any thread.

#include "library/formats.h"
#include "services/dynamiccolor.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct SpeakerStat {
    QString label;   // as in segments.json; identifies the record
    double talk = 0;   // seconds: the sum of end - start over the label's segments
    double share = 0;  // of all labelled talk, 0 to 1; 0 when there is no talk at all
    Segment sample;    // the longest segment, the earliest of equally long ones: the voice sample

    // A share (0 to 1) as a whole percentage in the application's locale; a share above 0 and
    // below half a percent shows "<1 %", so a speaker who said almost nothing never shows 0.
    static QString percent(double share);
};

namespace Speakers {

// One record per label that has a segment, most talk first. Unlabelled segments count nowhere.
// A sample keeps the segment's times, text and speaker, not its words.
QList<SpeakerStat> speakers(const QList<Segment> &segments);

// speakers() and searchText() gathered one segment at a time, in file order, so that a reader
// need not hold every segment at once.
class Tally {
public:
    void add(const Segment &segment);
    QList<SpeakerStat> speakers() const;
    const QString &searchText() const { return m_text; }

private:
    QList<SpeakerStat> m_stats;  // in order of first appearance
    QHash<QString, qsizetype> m_indexOf;
    QString m_text;
    bool m_anyText = false;
};

// The labels of `stats` in plain string order (SPEAKER_10 before SPEAKER_2).
QStringList labels(const QList<SpeakerStat> &stats);

// The texts trimmed of blanks, empty ones dropped, joined by one blank; case, punctuation and
// inner line breaks stay for the search to see.
QString searchText(const QStringList &texts);
QString searchText(const QList<Segment> &segments);

// Ascending by Unicode scalar values (not by UTF-16 units, which order some characters
// differently).
bool scalarLess(const QString &a, const QString &b);

// The number of speaker colours; slot n is drawn in the n-th colour of `Color::speakers()`.
inline constexpr int colorCount = Color::speakerColorCount;
int paletteSize();

// `text` with every "SPEAKER_<digits>" written as "Спикер <number + 1>": the name an unnamed
// speaker goes by. Digits that do not make a number count as 0.
QString readableLabels(const QString &text);

// Lower case, blanks of any kind collapsed to one space, trimmed: the colour rule's key.
// Canonically equivalent spellings (composed or decomposed accents) make one key.
QString normalized(const QString &name);

// Any script to plain Latin ASCII in lower case, keeping only letters and numbers: Иван Петров
// and ivan-petrov both become ivanpetrov. For matching typed names against known ones.
QString folded(const QString &name);

// Levenshtein distance counted in user-perceived characters.
int distance(const QString &a, const QString &b);

// The name a label's colour follows: the user's name for it, else the raw label.
QString colorName(const QString &label, const QMap<QString, QString> &names);
// The name a label goes by when names are matched: the user's name for it, else the readable
// label.
QString matchingName(const QString &label, const QMap<QString, QString> &names);

// Slot per label of `pairs` (label, colour name): -1 when the name is one of the user's own
// names `me`, otherwise a slot from 0 to colors - 1 that depends only on the name and on the
// names sorted before it, so the same names get the same colours on every run and in any label
// order. Slots are shared only when the names are equal or all `colors` slots are taken.
// With no colours there are no palette slots; only the user's own names get one.
QHash<QString, int> colorSlots(const QList<std::pair<QString, QString>> &pairs,
                               const QSet<QString> &me, int colors);
// The slots of a meeting: its labels with their colour names, over the theme's palette.
QHash<QString, int> colorSlots(const QStringList &labels, const QMap<QString, QString> &names,
                               const QSet<QString> &me);

// The label that is `name` itself or that the user named `name` exactly; none when no label is.
std::optional<QString> label(const QString &name, const QStringList &labels,
                             const QMap<QString, QString> &names);

// The summary's first named guess for `label`; none when the user already named that label.
std::optional<Summary::Guess> guess(const QString &label, const QMap<QString, QString> &names,
                                    const std::optional<Summary> &summary);

// The one full name among `among` (two words or more) of which `name` is a word, compared
// folded: Иван becomes Ivan Petrov. `name` itself when none or several different ones fit.
QString fullName(const QString &name, const QStringList &among);

// The participants' names in the call log `log` (call.jsonl) in file and participant order,
// repetitions kept. A log that is not UTF-8 holds none; lines that are not snapshots are skipped.
QStringList participantNames(const QByteArray &log);

// The full-name suggestion for the speaker `label`: `name` matched against the participants
// of the call log in `folder` and then the other speakers' matching names.
QString fullName(const QString &name, const QString &label, const QStringList &labels,
                 const QMap<QString, QString> &names, const QString &folder);

// Another label whose matching name is `name` give or take a typo: exact after folding, or,
// for folded names of five characters or more, one edit per five characters with the same
// digits (so Спикер 1 never twins Спикер 2). The closest wins, the first among equals; none
// for a name that folds to nothing.
std::optional<QString> twin(const QString &label, const QString &name, const QStringList &labels,
                            const QMap<QString, QString> &names);

} // namespace Speakers
