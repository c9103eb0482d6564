#include "meeting/notesdocument.h"

#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace NotesDocument {

namespace {

// What stands in the text before a paragraph of the editor: absent for "\n", empty for the seam
// of two pieces, else the line break as the file had it ("\r\n", "\r", …).
constexpr int breakBefore = QTextFormat::UserProperty + 1;

QTextBlockFormat after(QTextBlockFormat format, QStringView lineBreak)
{
    if (lineBreak == u"\n")
        format.clearProperty(breakBefore);
    else
        format.setProperty(breakBefore, lineBreak.toString());
    return format;
}

bool blank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The characters the editor takes for the end of a paragraph, whatever else they are.
bool endsParagraph(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

// Puts `text` at the cursor: its line breaks as paragraphs of `format` that remember them, long
// lines in pieces.
void put(QTextCursor &cursor, const QString &text, const QTextBlockFormat &format)
{
    qsizetype start = 0;
    QStringView lineBreak;
    while (true) {
        qsizetype end = start;
        while (end < text.size() && !endsParagraph(text.at(end)))
            ++end;
        if (!lineBreak.isNull())
            cursor.insertBlock(after(format, lineBreak));
        const QString line = text.mid(start, end - start);
        qsizetype at = 0;
        for (const qsizetype length : pieces(line)) {
            if (at > 0)
                cursor.insertBlock(after(format, u""));
            cursor.insertText(line.mid(at, length));
            at += length;
        }
        if (end == text.size())
            return;
        const qsizetype breakLength = text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n' ? 2 : 1;
        lineBreak = QStringView(text).mid(end, breakLength);
        start = end + breakLength;
    }
}

} // namespace

QList<qsizetype> pieces(const QString &line)
{
    if (line.size() <= pieceLength)
        return {line.size()};
    QList<qsizetype> lengths;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    while (line.size() - start > pieceLength) {
        qsizetype end = start + pieceLength;
        // After the last blank in the piece's second half: the seam falls between words.
        qsizetype after = end;
        while (after > start + pieceLength / 2 && !blank(line.at(after - 1)))
            --after;
        if (after > start + pieceLength / 2) {
            end = after;
        } else {
            // A word longer than that: between two characters, never inside one.
            characters.setPosition(int(end));
            if (!characters.isAtBoundary()) {
                const qsizetype before = characters.toPreviousBoundary();
                if (before > start)
                    end = before;
            }
        }
        lengths.append(end - start);
        start = end;
    }
    lengths.append(line.size() - start);
    return lengths;
}

void load(QTextDocument *document, const QString &text, const QTextBlockFormat &format)
{
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // Emptied inside the same step as it is filled, the document is new to its layout, which
    // then lays it out a little at a time rather than all of it at once.
    document->setPlainText(QString());
    cursor.setBlockFormat(after(format, u"\n"));
    put(cursor, text, format);
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
}

void insert(QTextCursor &cursor, const QString &text)
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    put(cursor, text, cursor.blockFormat());
    cursor.endEditBlock();
}

bool continues(const QTextBlock &block)
{
    if (!block.isValid() || !block.previous().isValid())
        return false;
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(breakBefore) && format.stringProperty(breakBefore).isEmpty();
}

namespace {

// Whether `position` is the end of a paragraph that the next one continues: it and the next
// position are one place of the text as typed.
bool seamAt(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    return block.isValid() && position == block.position() + block.length() - 1 && continues(block.next());
}

bool inWord(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

} // namespace

bool passSeams(QTextCursor &cursor, int from, QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode)
{
    const QTextDocument *document = cursor.document();
    if (!document)
        return false;
    const bool word = operation == QTextCursor::WordLeft || operation == QTextCursor::WordRight
        || operation == QTextCursor::PreviousWord || operation == QTextCursor::NextWord;
    bool moved = false;
    for (int before = from;;) {
        const int at = cursor.position();
        // The seam's near side, where this step ended.
        const int seam = seamAt(document, at) ? at : at > 0 && seamAt(document, at - 1) ? at - 1 : -1;
        if (seam < 0 || at == before)
            return moved;
        const bool crossedOnly = std::min(at, before) == seam && std::max(at, before) == seam + 1;
        const bool insideWord = word && inWord(document->characterAt(seam - 1)) && inWord(document->characterAt(seam + 1));
        if (!crossedOnly && !insideWord)
            return moved;
        before = at;
        if (!cursor.movePosition(operation, mode))
            return moved;
        moved = true;
    }
}

QString selected(const QTextCursor &cursor)
{
    const QTextDocument *document = cursor.document();
    if (!document)
        return {};
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString out;
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        // The break before this paragraph lies inside the selection.
        if (block.position() > start) {
            const QTextBlockFormat format = block.blockFormat();
            out += format.hasProperty(breakBefore) ? format.stringProperty(breakBefore) : QStringLiteral("\n");
        }
        const int from = std::max(start, block.position()) - block.position();
        const int to = std::min(end, block.position() + block.length() - 1) - block.position();
        if (to > from)
            out += block.text().mid(from, to - from);
    }
    return out;
}

QString text(const QTextDocument *document)
{
    QTextCursor all(const_cast<QTextDocument *>(document));
    all.select(QTextCursor::Document);
    return selected(all);
}

} // namespace NotesDocument
