#pragma once
// Where clip making starts and the clip sheet picks it up. The transcript calls ClipRoute::open
// with a turn and the words the user chose; that prepares a ClipDraft and sets it as the shared
// route's draft (or beeps), and the main window shows the clip sheet for as long as a draft is
// set and empties it when the sheet closes. The sheet works on its own copy of the clip and
// never changes the draft. GUI thread only.

#include "clips/clip.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class Meeting;
struct Turn;

struct ClipDraft {
    QUuid id;                // new for every opening
    Clip::Source source;     // the prepared turn
    Clip::Range asked;       // the words asked for, after clamping or widening to the phrase
    Clip::Cut cut;           // the longest cut from the start of `asked`
    QString speaker;         // the speaker's display name
    bool own = false;        // the speaker is one of the user's own labels
    QString fileName;        // "<export name>.mp4"

    // Moves `current` (a cut of this draft's source inside `asked`) to the word at token index
    // `n` outside it: a word before it starts the new cut there and reaches towards the old end,
    // a word after it ends the new cut there and reaches back towards the old start. Marks of the
    // words that stay carry over and a hidden name stays hidden. None when the word is inside
    // the cut or outside `asked`, or not even it makes a clip.
    std::optional<Clip::Cut> reach(const Clip::Cut &current, qsizetype n) const;
};

class ClipRoute : public QObject {
    Q_OBJECT
public:
    static ClipRoute &shared();

    const std::optional<ClipDraft> &draft() const { return m_draft; }
    // Every assignment of a draft is a change (each has its own id); emptying an empty route
    // tells no one.
    void setDraft(std::optional<ClipDraft> draft);

    // Opens the clip of `words` (word indices of `turn`): one word or none widens to its whole
    // phrase, more are clamped to the turn; the cut is fitted from the start. A turn that makes
    // no clip (no audio, no words, word times not matching) or a range of which not even the
    // first word fits only beeps. With `found` the transcript's clip tip is retired as done.
    static void open(const Meeting &meeting, const Turn &turn, Clip::Range words, bool found);

    // Makes the source of a turn; the real one fits by the card's own font measures.
    using SourceMaker = std::function<std::optional<Clip::Source>(const Meeting &, const Turn &)>;
    // What open() uses instead of the system beep and the real source; none: those.
    static void setBeep(std::function<void()> beep);
    static void setSourceMaker(SourceMaker make);

    // The id of the transcript's clip tip.
    static inline const QString tipId = QStringLiteral("clip");

Q_SIGNALS:
    void draftChanged();

private:
    using QObject::QObject;
    std::optional<ClipDraft> m_draft;
};
