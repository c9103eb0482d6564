#pragma once
// The notes as their editor holds them. The editor lays a paragraph out as a whole, in time that
// grows with its length, and with its square for a word longer than a line; a long paragraph (a pasted log, a line of no spaces) would hold the window while it opens. So a long
// paragraph is held as pieces of a few thousand characters, each an editor paragraph of its own
// that continues the one before it with no line break between them: the editor lays pieces out
// a few at a time between other events, those in view first, and the text reads back exactly as
// it was typed. A piece ends after a blank where there is one near its end, else between two
// characters; a paragraph no longer than a piece stays whole. Each paragraph remembers the line
// break before it as the file had it ("\r\n" stays "\r\n"). Everything that puts text into the
// editor (loading, typed line breaks, pastes, drops, stamps) goes through here, so a line break
// the person typed is never taken for the seam between two pieces. GUI thread.

#include <QString>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>

class QTextDocument;

namespace NotesDocument {

// The longest piece.
constexpr qsizetype pieceLength = 2000;

// The lengths of the pieces `line` (text without line breaks) is held in, in order.
QList<qsizetype> pieces(const QString &line);

// Replaces everything in `document` with `text`, each paragraph in `format`; nothing to undo.
void load(QTextDocument *document, const QString &text, const QTextBlockFormat &format);

// Puts `text` where `cursor` is, in place of its selection, as one step to undo: its line breaks
// become paragraphs (the one before each a typed "\n" unless `text` has another), long lines
// pieces.
void insert(QTextCursor &cursor, const QString &text);

// Whether `block` continues the one before it with no line break.
bool continues(const QTextBlock &block);

// After `cursor` was moved from `from` by `operation` (a letter or a word to the left or right),
// moves it on as far as the text as typed asks: a step that only crossed the seam between two
// pieces, or a word's step that ended at a seam inside a word, is taken again. True when it moved.
bool passSeams(QTextCursor &cursor, int from, QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode);

// The text of the document, or of the cursor's selection, as typed: paragraphs joined by the line
// breaks they remember, pieces with nothing between them.
QString text(const QTextDocument *document);
QString selected(const QTextCursor &cursor);

} // namespace NotesDocument
