#pragma once
// clips/: a passage of one transcript turn made into a short portrait video. The clip model and
// its cut (here), the word layout and its faces (cliplayout.h, cliptype.h), the paw's motion
// (clipmotion.h), the pictures (clipart.h), frame drawing (clipframe.h, with clipshadow.h) and
// the video and sound (clipexport.h, clipyuv.h); the route from the transcript to the clip sheet
// (cliproute.h) and the sheet's rendering, copied file and saved copy (clipwork.h), both of the
// GUI thread. Everything else here is values and draws with QtGui into QImage, so it needs no
// window and runs on any thread, except where a header says otherwise; the clip sheet, its chips
// and the offer bubble live in clips/views.
//
// A clip: chosen words of one transcript turn on a timeline of their own. Three timelines meet
// here: meeting time (seconds in the meeting's audio, as Turn::times), clip time (from the
// clip's first word, with every cut pause removed: all times stored in a Clip) and video time
// (clip time plus a lead-in of 1 s; frame i shows video time i / 30).
//
// Clip::Source prepares one turn once: its display words with their punctuation, an estimate of
// how long each is spoken, and a copy of what the cut needs from the meeting, so an open clip
// never reaches a meeting that was removed or read again meanwhile. Values; a Source is made
// on the GUI thread (it reads the meeting), the values it makes go anywhere.

#include "clips/cliplayout.h"
#include "library/turns.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Meeting;

struct Clip {
    struct Word {
        QString text;      // the token as shown
        double start = 0;  // clip time
        double end = 0;
        bool mark = false; // underlined by the paw; the sheet sets it
        bool operator==(const Word &) const = default;
    };

    // A pause cut out: at clip time `at`, `length` seconds of the meeting's audio left out.
    struct Skip {
        double at = 0;
        double length = 0;
        bool operator==(const Skip &) const = default;
    };

    // Half-open word indices of a turn.
    struct Range {
        qsizetype lower = 0;
        qsizetype upper = 0;
        qsizetype count() const { return upper - lower; }
        bool isEmpty() const { return upper <= lower; }
        bool operator==(const Range &) const = default;
    };

    struct Cut;
    class Source;

    static constexpr double leadIn = 1.0;      // before the first word
    static constexpr double tail = 1.8;        // after the last word's end
    static constexpr double longest = 30.0;    // the last word's end, at most
    static constexpr int framesPerSecond = 30;
    // The speaker's dot for the user's own voice, and for a speaker without a colour.
    static constexpr quint32 ownTint = 0x6E56CF;
    static constexpr quint32 grayTint = 0x8E8E93;

    QList<Word> words;
    std::optional<QString> speaker;  // the display name; none hides the name line
    QString caption;                 // "5 марта 2025 · 12:34"
    quint32 tint = grayTint;         // 0xRRGGBB
    QString audio;                   // the meeting folder's audio.m4a
    double from = 0;                 // meeting time of the first word's start
    double sound = 0;                // clip time at which the speech audio ends
    QList<Skip> skips;               // in increasing `at`

    bool operator==(const Clip &) const = default;

    QStringList texts() const;
    // The last word's end + lead-in + tail; 2.8 s without words.
    double runningTime() const;
    // The running time in frames, whole frames only.
    int frames() const;
    // How full the clip is, 0 to 1, by text (the words laid out at the smallest size) or by
    // time, whichever is fuller; 1 when the words fit at no size.
    double fill(const ClipLayout::Measure &measure = ClipLayout::widths) const;

    // The meeting's day with the month's name and the year, " · " and the time code of `from`.
    static QString captionOf(const QDateTime &date, double from);
    // How many of the words asked for a clip it takes: "войдёт 3 слова из 10".
    static QString takenText(qint64 taken, qint64 asked);
};

struct Clip::Cut {
    Range words;  // word indices in the turn
    Clip clip;    // built from exactly those words
};

class Clip::Source {
public:
    // None when the meeting has no audio.m4a, the turn has no words, or its word times do not
    // match its words. `measure` decides which cuts fit on the card.
    static std::optional<Source> make(const Meeting &meeting, const Turn &turn,
                                      ClipLayout::Measure measure = ClipLayout::widths);

    const Turn &turn() const { return m_turn; }
    const QStringList &tokens() const { return m_tokens; }
    const QList<double> &spoken() const { return m_spoken; }
    qsizetype count() const { return m_tokens.size(); }
    const QString &speakerName() const { return m_speakerName; }
    // Whether the turn's speaker is one of the user's own labels.
    bool own() const { return m_own; }
    quint32 tint() const { return m_tint; }

    // The phrase (the engine's segment) that holds word `around`, clamped into the turn.
    Range phrase(qsizetype around) const;
    // The longest cut inside `range` that starts at its start (`fromStart`) or ends at its end;
    // none when not even one word makes a clip. Tries at most 240 words.
    std::optional<Cut> fit(Range range, bool fromStart) const;
    // The clip of exactly these words; none when the range is empty or outside the turn, the
    // last word ends after 30 s, or the words fit on the card at no size.
    std::optional<Clip> clip(Range range) const;

    static constexpr qsizetype mostWordsTried = 240;

private:
    Source() = default;

    // The meeting time at which the word after word `i` starts: the turn's next word, else the
    // first later turn of the meeting; none after the meeting's last word.
    std::optional<double> nextStart(qsizetype i) const;

    struct Neighbour {
        qsizetype id = 0;
        double start = 0;
    };

    Turn m_turn;
    QStringList m_tokens;
    QList<double> m_spoken;
    QList<qsizetype> m_offsets;  // characters before each word
    qsizetype m_length = 0;      // of the text, in characters
    QList<Neighbour> m_others;   // the meeting's other turns, in its order
    QDateTime m_date;
    QString m_audio;
    QString m_speakerName;
    quint32 m_tint = Clip::grayTint;
    bool m_own = false;
    ClipLayout::Measure m_measure;
};
