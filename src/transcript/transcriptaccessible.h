#pragma once
// What an assistive technology sees of the transcript: the view as a document that reads from
// the top, as it is drawn. First what stands above the rows: the find bar while it is open, the
// widget lent above the rule (the meeting's header with its summary), the heading "Стенограмма"
// with the count of turns, the find button and the tip with its close button; then the turns,
// each a section read as who spoke (a button that names the speaker), when (a button that plays
// from there) and the shown text, with every word a link whose press action plays from that word;
// last the "Ролик" bubble while it stands by selected words. A turn's text tells where the
// keyboard's caret is and what is selected in it, and the stop that has the keyboard (the words,
// the speaker or the time of the caret's turn) is the focused one. Widgets placed on the view's viewport count
// the document as their parent, so a screen reader walking up from one of them (the title it is
// focused on) comes back to where it walked down. The interfaces of drawn parts are made when
// asked for and forgotten when the view's rows change or it goes.

#include <QList>

class QWidget;
class TranscriptView;

namespace TranscriptAccessible {

// Registers the factory that gives TranscriptView its interface; once per run.
void installFactory();
// `widget` has just been placed on `view`'s viewport: an interface made for it before (while it
// stood elsewhere) is dropped, so that the next one made counts the document as its parent.
void lend(TranscriptView *view, QWidget *widget);
// What stands above the rows changed (the header, the tip, the rows themselves): assistive
// technology is told to read the document's children again.
void reordered(TranscriptView *view);
// The speaker's name of `rows` changed (a speaker was named): assistive technology is told.
void renamed(TranscriptView *view, const QList<qsizetype> &rows);
// The keyboard moved in `view` to another stop (a turn's words, speaker or time): assistive
// technology is told that it has the focus now.
void focusMoved(TranscriptView *view);
// The caret of `view` stands at `offset` of row `row`'s text, and, with `selection`, the
// selection there changed: assistive technology is told.
void caretMoved(TranscriptView *view, qsizetype row, qsizetype offset, bool selection);
// The keys took the caret of `view` to word `word` of row `row`, within the stop that has the
// focus, with nothing selected (with `unselected`, a selection there has just gone, which is told
// first): while a screen reader runs, the word's link takes the focus, and the reader says the
// word, once; else told as caretMoved().
void wordReached(TranscriptView *view, qsizetype row, qsizetype word, qsizetype offset, bool unselected = false);
// Drops the interfaces made for `view`'s rows.
void forgetRows(TranscriptView *view);
// Drops every interface made for `view`'s drawn parts; the view goes.
void forget(TranscriptView *view);

} // namespace TranscriptAccessible
