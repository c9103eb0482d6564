// TranscriptView under the hand: presses on a row's name and time, clicks on words, the
// selection within a turn and what it offers, the context menu, copying, and the cursor over the
// words. The keyboard's caret is in transcriptviewkeys.cpp.
#include "transcript/transcriptview.h"

#include "library/meeting.h"
#include "services/tips.h"
#include "transcript/turnlayout.h"
#include "transcript/wordpointer.h"
#include "ui/accessibility.h"
#include "ui/icon.h"
#include "ui/menuaccessible.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <limits>

// The result counts characters of the shown text. A point above the text gives 0 and one below its
// last line gives the text's size, so a drag may pass points outside the row. The row itself is
// not checked here.
qsizetype TranscriptView::positionIn(qsizetype row, const QPointF &point)
{
    return layoutOf(row).position(point - textRect(row).topLeft());
}

// An index into the turn's words, or nothing between words. Any row may be passed: a release
// without a pressed row comes here with -1.
std::optional<qsizetype> TranscriptView::wordIn(qsizetype row, const QPointF &point)
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    Row &r = m_rows[size_t(row)];
    // Called for its effect, before the box is read. `r` is held across the call, so layoutOf()
    // must not move the elements of m_rows.
    layoutOf(row);
    return r.box.index(point - textRect(row).topLeft(), r.text.turn.text);
}

void TranscriptView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    // The tip is asked before the rows, so its close button wins over what lies beneath. The
    // margin takes presses up to 4 pixels outside the button.
    if (m_tip && tipClose().adjusted(-4, -4, 4, 4).contains(at)) {
        closeTip();
        return;
    }
    qsizetype row = -1;
    switch (partAt(at, &row)) {
    case RowPart::Speaker:
        nameSpeaker(row);
        return;
    case RowPart::Time:
        listen(m_rows[size_t(row)].text.turn.id);
        return;
    case RowPart::None:
        endSelection();
        return;
    case RowPart::Row:
    case RowPart::Text:
        break;
    }
    pressText(row, event, false);
}

// Shared by the single press and the second press of a double click, told apart by `second`.
// WordPointer decides what the press begins; the selection is kept here. m_pressRow stays set
// until the release, which needs it to find the word, except when a menu opens.
void TranscriptView::pressText(qsizetype row, QMouseEvent *event, bool second)
{
    const QPointF at = event->position();
    m_pressRow = row;
    const qsizetype turn = m_rows[size_t(row)].text.turn.id;
    switch (m_wordPointer->press(at, event->modifiers(), second)) {
    case WordPointer::Start::Menu: {
        m_pressRow = -1;
        std::optional<MenuWord> word;
        // Between words `word` stays empty, and the menu then has no correction to offer. The
        // false marks a request by pointer, which makeContextMenu() sends through press().
        if (const std::optional<qsizetype> under = wordIn(row, at))
            word = MenuWord{row, *under, false};
        makeContextMenu(word)->popup(event->globalPosition().toPoint());
        return;
    }
    case WordPointer::Start::Select: {
        // Shift extends the turn's selection, or starts one at the press.
        const qsizetype position = positionIn(row, at);
        // In the same row the other end stays put: with 10 to 20 selected, a press at 35 makes it
        // 10 to 35. In another row the old selection ends first, as there is one selection for the
        // whole view.
        if (m_selection && m_selection->row == row) {
            m_selection->cursor = position;
        } else {
            endSelection();
            m_selection = Selection{row, position, position};
        }
        m_dragSelect = true;
        // Withdraws the words offered so far; report() offers the new ones at the release.
        propose(turn, std::nullopt, false);
        break;
    }
    case WordPointer::Start::Paragraph: {
        const qsizetype position = positionIn(row, at);
        const QList<TextRange> paragraphs = shownText(row).paragraphs();
        endSelection();
        for (const TextRange &paragraph : paragraphs) {
            // Both ends count, so a press past the last character still finds its paragraph. Where
            // a position fits two, the first wins.
            if (position >= paragraph.position && position <= paragraph.end()) {
                // A paragraph after the first begins with its indent, which is no text to copy.
                const qsizetype start = paragraph.position > 0 ? paragraph.position + 1 : paragraph.position;
                // A paragraph at 120 of length 80 selects 121 to 200.
                m_selection = Selection{row, start, paragraph.end()};
                break;
            }
        }
        m_dragSelect = false;
        break;
    }
    // Click or drag is still open: mouseMoveEvent() starts the selection once the pointer has gone
    // far enough, otherwise the release decides.
    case WordPointer::Start::Wait:
        break;
    }
    if (m_morph)
        m_morph->setHolding(true);
    refreshCursor();
    viewport()->update();
}

void TranscriptView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_wordPointer->move(at) && m_pressRow >= 0 && m_pressRow < rowCount()) {
        // Dragged far enough from the press: a selection from there, offering nothing while
        // the drag runs.
        endSelection();
        // It begins where the button went down, so the text crossed before the drag counted is
        // included. The 0 is overwritten below in this same call. m_dragSelect has to be set after
        // endSelection(), which clears it.
        m_selection = Selection{m_pressRow, positionIn(m_pressRow, m_wordPointer->pressedAt()), 0};
        m_dragSelect = true;
    }
    if (m_dragSelect && m_selection) {
        // The selection stays within its turn: beyond the row it holds at the row's ends.
        m_selection->cursor = positionIn(m_selection->row, at);
        viewport()->update(rowRect(m_selection->row).toAlignedRect());
    }
    hover(at);
}

void TranscriptView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    const WordPointer::Release release = m_wordPointer->release(at, event->modifiers());
    // Kept in a local because the press is over from here on, while the click below still needs
    // its row.
    const qsizetype row = m_pressRow;
    m_pressRow = -1;
    m_dragSelect = false;
    if (m_morph)
        m_morph->setHolding(false);
    if (release.click) {
        // A click first ends any selection, then presses the word it landed on.
        endSelection();
        // Looks under the press and not the release, so a small slip of the hand still hits the
        // word aimed at. A row of -1 finds no word, which also guards the index into m_rows.
        if (const std::optional<qsizetype> word = wordIn(row, release.pressedAt)) {
            pointCaret(row, *word);
            press(m_rows[size_t(row)].text.turn.id, *word, release.fix);
        }
    } else if (release.selected) {
        // The range's second number is one past the last word: for words 4 to 9 the caret goes to
        // 8 after a forward drag and to 4 after a backward one.
        report(release.backward);
        // The keys go on from the end the pointer moved.
        if (const std::optional<WordRange> words = selectedWords())
            pointCaret(row, release.backward ? words->first : words->second - 1);
    }
    hover(at);
}

void TranscriptView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The window system delivers the second press of a double click as this event and no press:
    // over the text it is that press, the second click (a correction over a word). Over the
    // name, the time or the tip's close button the first press has acted already.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    qsizetype row = -1;
    const RowPart part = partAt(event->position(), &row);
    if (part == RowPart::Text || part == RowPart::Row)
        pressText(row, event, true);
}

// The selection holds a row index, not a turn's id, so the index is checked against the present
// rows before use.
std::optional<qsizetype> TranscriptView::selectedTurn() const
{
    if (!m_selection || m_selection->row < 0 || m_selection->row >= rowCount())
        return std::nullopt;
    return m_rows[size_t(m_selection->row)].text.turn.id;
}

// The words the selection touches, the second number one past the last. A word covered in part
// counts whole.
std::optional<WordRange> TranscriptView::selectedWords() const
{
    if (!m_selection || m_selection->row < 0 || m_selection->row >= rowCount())
        return std::nullopt;
    const TextRange range = m_selection->range();
    if (range.length == 0)
        return std::nullopt;
    const Row &row = m_rows[size_t(m_selection->row)];
    const QList<SpokenGlow::Spot> &spots = row.box.spots;
    // The spots serve only while the row has its shown text and its box matches the turn's present
    // text. Otherwise the words are worked out by comparing the shown text with the turn's own.
    if (!row.shown || row.box.text != row.text.turn.text || (spots.isEmpty() && !row.text.turn.text.isEmpty())) {
        const QString shown = row.shown ? row.shown->text.text : row.text.words().text;
        return TurnText::words(range, shown, row.text.turn.text);
    }
    // The words in text order, found by halving: a long turn has a million.
    const QList<TextRange> &paragraphs = row.shown->paragraphs;
    // A spot counts from its paragraph's start: spot 5 in a paragraph at 120 begins at 125 of the
    // shown text.
    const auto start = [&](const SpokenGlow::Spot &spot) {
        return spot.paragraph < paragraphs.size() ? paragraphs.at(spot.paragraph).position + spot.range.position
                                                  : std::numeric_limits<qsizetype>::max();
    };
    // The first word ending after the selection's start, then the first beginning at or after its
    // end. With words at 0–5, 6–10, 11–14 and 16–20, a selection of 8 to 15 gives first 1 and end
    // 3.
    const auto first = std::partition_point(spots.cbegin(), spots.cend(), [&](const SpokenGlow::Spot &spot) {
        return start(spot) + spot.range.length <= range.position;
    });
    const auto end = std::partition_point(first, spots.cend(),
                                          [&](const SpokenGlow::Spot &spot) { return start(spot) < range.end(); });
    // Just the space between two words is selected.
    if (first == end)
        return std::nullopt;
    return WordRange{qsizetype(first - spots.cbegin()), qsizetype(end - spots.cbegin())};
}

void TranscriptView::report(bool backward)
{
    const std::optional<qsizetype> turn = selectedTurn();
    if (!turn)
        return;
    std::optional<WordRange> words = selectedWords();
    // A single word makes no clip.
    if (words && words->second - words->first < 2)
        words.reset();
    propose(*turn, words, words ? backward : false);
}

void TranscriptView::endSelection()
{
    // Turn and row are read before the reset, since both come from m_selection and are needed
    // afterwards to withdraw the offer and repaint.
    const std::optional<qsizetype> turn = selectedTurn();
    const std::optional<qsizetype> row = m_selection ? std::optional<qsizetype>(m_selection->row) : std::nullopt;
    m_selection.reset();
    m_keyAnchor.reset();
    m_dragSelect = false;
    if (turn)
        propose(*turn, std::nullopt, false);
    repaintRow(row);
}

QColor TranscriptView::selectionTint(qsizetype row) const
{
    // TurnLayout::draw() takes an invalid tint to mean its own selection colour.
    if (row < 0 || row >= rowCount())
        return {};
    QColor tint = m_rows[size_t(row)].text.color.current();
    tint.setAlphaF(Theme::isDark() ? 0.42f : 0.26f);
    return tint;
}

void TranscriptView::refreshCursor()
{
    if (!m_pointer || !m_morph)
        return;
    const QPointF point = *m_pointer;
    qsizetype row = -1;
    const RowPart part = partAt(point, &row);
    const bool pressed = m_wordPointer->isPressed();
    // While the button is held the word cursor stays, even off the text, and belongs to the
    // pressed row.
    if (part == RowPart::Text || (pressed && m_pressRow >= 0)) {
        const std::optional<qsizetype> word = part == RowPart::Text ? wordIn(row, point) : std::nullopt;
        const qsizetype region = part == RowPart::Text ? row : m_pressRow;
        const WordCursor::Kind kind =
            WordPointer::cursorFor(m_wordPointer->isSelecting(), part != RowPart::Text, word.has_value(), m_editing);
        // The clawed paw hops onto each new word.
        if (kind == WordCursor::Kind::Edit && word && m_lastWord && *m_lastWord != *word)
            m_morph->hop(viewport(), region);
        // Stored after the comparison above, which needs the previous word.
        m_lastWord = word;
        m_morph->show(kind, viewport(), region);
        return;
    }
    // Forgotten off the text, so coming back onto a word makes no hop.
    m_lastWord.reset();
    m_morph->leave(viewport());
    const bool named = part == RowPart::Speaker && m_rows[size_t(row)].text.turn.speaker;
    viewport()->setCursor(named || part == RowPart::Time ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Nothing when the turn has no row or its name is scrolled out of sight.
std::optional<QRect> TranscriptView::speakerAnchor(qsizetype turn)
{
    const std::optional<qsizetype> row = rowOfTurn(turn);
    if (!row)
        return std::nullopt;
    const QRect rect = speakerRect(*row).toAlignedRect();
    if (!rect.intersects(viewport()->rect()))
        return std::nullopt;
    return rect;
}

// ---- copying and the context menu -------------------------------------------------------------

QString TranscriptView::selectedText() const
{
    if (!m_selection || m_selection->row >= rowCount())
        return {};
    const Row &row = m_rows[size_t(m_selection->row)];
    const TextRange range = m_selection->range();
    return row.shown ? row.shown->text.copied(range) : row.text.words().copied(range);
}

void TranscriptView::copySelection()
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard's content alone.
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    // Nothing on screen changes with a copy.
    Accessibility::say(this, QStringLiteral("Скопировано"));
}

// The caller shows the menu, which deletes itself on closing. Copying is always listed; the clip
// and the correction appear when they apply.
QMenu *TranscriptView::makeContextMenu(std::optional<MenuWord> word)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    MenuAccessible::hangFrom(menu, this);
    const std::optional<qsizetype> turn = selectedTurn();
    const std::optional<WordRange> words = selectedWords();
    // The same limit of two words as in report().
    if (m_clipAction && m_meeting && m_meeting->hasAudio() && turn && words && words->second - words->first >= 2) {
        QIcon icon;
        for (const qreal dpr : {1.0, 2.0})
            icon.addPixmap(Icon::pixmap(QStringLiteral("video-01"), 16, Color::ink().current(), dpr));
        QAction *clip = menu->addAction(icon, QStringLiteral("Сделать ролик…"));
        // Turn and words are captured by value, so the clip is of what was selected when the menu
        // opened. The action is checked again because it may be unset by then.
        connect(clip, &QAction::triggered, this, [this, turn = *turn, words = *words] {
            if (m_clipAction)
                m_clipAction(turn, words);
        });
        menu->addSeparator();
    }
    if (word && word->row >= 0 && word->row < rowCount()) {
        QAction *fix = menu->addAction(QStringLiteral("Исправить слово…"));
        fix->setShortcut(QKeySequence(Qt::Key_Return));
        // By the turn's id: the rows may be made anew while the menu shows.
        connect(fix, &QAction::triggered, this, [this, turn = turnId(word->row), index = word->word, keys = word->keys] {
            // If the turn has gone meanwhile, choosing the item does nothing.
            const std::optional<qsizetype> row = rowOfTurn(turn);
            if (row && keys)
                correctWord(*row, index);
            else if (row)
                press(turn, index, true);
        });
    }
    QAction *copy = menu->addAction(QStringLiteral("Копировать"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!selectedText().isEmpty());
    // Unlike the clip, this reads the selection when chosen.
    connect(copy, &QAction::triggered, this, &TranscriptView::copySelection);
    return menu;
}
