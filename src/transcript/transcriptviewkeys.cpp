// TranscriptView under the keyboard: the caret on the words, the selection it makes, Tab through
// a turn's text, speaker and time, and the context menu at the caret.
#include "transcript/transcriptview.h"

#include "transcript/transcriptaccessible.h"
#include "ui/fieldfocus.h"
#include "ui/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

// The caret's keys, alone or with Shift (the keypad's flag on the arrows does not count); true
// when they extend the selection. Ctrl with Left or Right moves by a word as in a text field,
// which here is what the arrows do anyway.
std::optional<bool> caretKey(const QKeyEvent &event)
{
    bool byWord = false;
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        byWord = true;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        break;
    default:
        return std::nullopt;
    }
    Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    if (byWord)
        held &= ~Qt::ControlModifier;
    if (held == Qt::NoModifier)
        return false;
    if (held == Qt::ShiftModifier)
        return true;
    return std::nullopt;
}

bool pressKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    return held == Qt::NoModifier
        && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter || event.key() == Qt::Key_Space);
}

// Enter on a word corrects it.
bool fixKey(const QKeyEvent &event)
{
    return pressKey(event) && event.key() != Qt::Key_Space;
}

} // namespace

qsizetype TranscriptView::wordCount(qsizetype row)
{
    if (row < 0 || row >= rowCount())
        return 0;
    Row &r = m_rows[size_t(row)];
    r.box.refresh(r.text.turn.text);
    return r.box.spots.size();
}

namespace {

// Where `spot` stands in the shown text whose paragraphs are `paragraphs`.
std::optional<TextRange> placed(const SpokenGlow::Spot &spot, const QList<TextRange> &paragraphs)
{
    if (spot.paragraph < 0 || spot.paragraph >= paragraphs.size())
        return std::nullopt;
    return TextRange{paragraphs.at(spot.paragraph).position + spot.range.position, spot.range.length};
}

} // namespace

std::optional<TextRange> TranscriptView::shownWord(qsizetype row, qsizetype word)
{
    if (word < 0 || word >= wordCount(row))
        return std::nullopt;
    return placed(m_rows[size_t(row)].box.spots.at(word), shownOf(row).paragraphs);
}

QList<TextRange> TranscriptView::shownParagraphs(qsizetype row)
{
    if (row < 0 || row >= rowCount())
        return {};
    return shownOf(row).paragraphs;
}

std::optional<qsizetype> TranscriptView::wordParagraph(qsizetype row, qsizetype word)
{
    if (word < 0 || word >= wordCount(row))
        return std::nullopt;
    return m_rows[size_t(row)].box.spots.at(word).paragraph;
}

std::pair<qsizetype, qsizetype> TranscriptView::paragraphWords(qsizetype row, qsizetype paragraph)
{
    if (wordCount(row) == 0)
        return {0, 0};
    // The spots are in text order, so their paragraphs ascend.
    const QList<SpokenGlow::Spot> &spots = m_rows[size_t(row)].box.spots;
    const auto first = std::lower_bound(spots.cbegin(), spots.cend(), paragraph,
                                        [](const SpokenGlow::Spot &spot, qsizetype p) { return spot.paragraph < p; });
    const auto after = std::upper_bound(first, spots.cend(), paragraph,
                                        [](qsizetype p, const SpokenGlow::Spot &spot) { return p < spot.paragraph; });
    return {qsizetype(first - spots.cbegin()), qsizetype(after - spots.cbegin())};
}

QString TranscriptView::linkText(qsizetype row, qsizetype word)
{
    const std::optional<TextRange> shown = shownWord(row, word);
    if (!shown)
        return {};
    const Shown &text = shownOf(row);
    // Up to the end of the paragraph the word ends in: past its own, when a cut without a blank
    // splits it.
    const auto holding =
        std::upper_bound(text.paragraphs.cbegin(), text.paragraphs.cend(), shown->end() - 1,
                         [](qsizetype at, const TextRange &paragraph) { return at < paragraph.position; });
    qsizetype end = std::prev(holding)->end();
    if (word + 1 < wordCount(row))
        end = std::min(end, shownWord(row, word + 1)->position);
    return text.text.copied({shown->position, end - shown->position}).trimmed();
}

std::optional<qsizetype> TranscriptView::wordAtCharacter(qsizetype row, qsizetype offset)
{
    const qsizetype count = wordCount(row);
    if (count == 0)
        return std::nullopt;
    // A screen reader asks this of every character: the words are in text order, and a long
    // turn has a million.
    const QList<TextRange> &paragraphs = shownOf(row).paragraphs;
    const QList<SpokenGlow::Spot> &spots = m_rows[size_t(row)].box.spots;
    const auto after = std::upper_bound(spots.cbegin(), spots.cend(), offset,
                                        [&](qsizetype at, const SpokenGlow::Spot &spot) {
                                            const std::optional<TextRange> shown = placed(spot, paragraphs);
                                            return !shown || at < shown->position;
                                        });
    return std::max<qsizetype>(0, qsizetype(after - spots.cbegin()) - 1);
}

std::optional<TranscriptView::Caret> TranscriptView::caret() const
{
    if (!m_caret || m_caret->row < 0 || m_caret->row >= rowCount())
        return std::nullopt;
    return m_caret;
}

std::optional<qsizetype> TranscriptView::caretWord()
{
    const std::optional<Caret> at = caret();
    if (!at)
        return std::nullopt;
    const qsizetype count = wordCount(at->row);
    if (count == 0)
        return std::nullopt;
    // Selecting forwards, the mark stays on the last word taken.
    if (m_keyAnchor && at->at > *m_keyAnchor)
        return std::min(at->at - 1, count - 1);
    return std::clamp<qsizetype>(at->at, 0, count - 1);
}

std::optional<qsizetype> TranscriptView::caretOffset(qsizetype row)
{
    const std::optional<Caret> at = caret();
    if (!at || at->row != row)
        return std::nullopt;
    if (m_selection && m_selection->row == row)
        return m_selection->cursor;
    const std::optional<qsizetype> word = caretWord();
    const std::optional<TextRange> shown = word ? shownWord(row, *word) : std::nullopt;
    if (!shown)
        return 0;
    // After the last word the caret stands at the text's end, as End leaves it in a text field:
    // a screen reader finds no character there, and the last word as the word.
    return at->at >= wordCount(row) ? shownOf(row).text.text.size() : shown->position;
}

std::optional<TextRange> TranscriptView::selectionIn(qsizetype row) const
{
    if (!m_selection || m_selection->row != row || m_selection->anchor == m_selection->cursor)
        return std::nullopt;
    return m_selection->range();
}

void TranscriptView::setCaret(qsizetype row, qsizetype word)
{
    if (row < 0 || row >= rowCount())
        return;
    const std::optional<qsizetype> was = m_caret ? std::optional<qsizetype>(m_caret->row) : std::nullopt;
    const bool hadSelection = m_selection.has_value();
    endSelection();
    m_caret = Caret{row, std::clamp<qsizetype>(word, 0, std::max<qsizetype>(0, wordCount(row) - 1))};
    m_keyPart = KeyPart::Text;
    m_caretShown = true;
    repaintRow(was);
    caretMoved(was != row, hadSelection);
}

void TranscriptView::pointCaret(qsizetype row, qsizetype word)
{
    const std::optional<qsizetype> was = m_caret ? std::optional<qsizetype>(m_caret->row) : std::nullopt;
    m_keyAnchor.reset();
    m_caret = Caret{row, word};
    const KeyPart part = m_keyPart;
    m_keyPart = KeyPart::Text;
    m_caretShown = false;
    repaintRow(was);
    repaintRow(row);
    if (hasFocus() && (was != row || part != KeyPart::Text))
        TranscriptAccessible::focusMoved(this);
    if (hasFocus())
        TranscriptAccessible::caretMoved(this, row, caretOffset(row).value_or(0), m_selection.has_value());
}

void TranscriptView::selectText(qsizetype row, qsizetype start, qsizetype end)
{
    if (row < 0 || row >= rowCount())
        return;
    const qsizetype length = shownOf(row).text.text.size();
    start = std::clamp<qsizetype>(start, 0, length);
    end = std::clamp<qsizetype>(end, 0, length);
    if (m_selection && m_selection->row != row)
        endSelection();
    m_keyAnchor.reset();
    m_selection = Selection{row, start, end};
    // The caret goes where the selection ends, on the word there.
    m_caret = Caret{row, wordAtCharacter(row, end > start ? end - 1 : end).value_or(0)};
    report(end < start);
    repaintRow(row);
    caretMoved(false, true);
}

void TranscriptView::placeCaret()
{
    if (caret() || m_rows.empty())
        return;
    // The turn being played when it is in sight, else the first turn not above the view.
    const QRectF band = clearBand();
    std::optional<qsizetype> row;
    if (m_current && rowRect(*m_current).intersects(band))
        row = m_current;
    for (qsizetype i = rowAt(std::max(m_y, m_rowsY)).value_or(0); !row && i < rowCount(); ++i)
        if (rowRect(i).bottom() > band.top())
            row = i;
    m_caret = Caret{row.value_or(0), 0};
}

void TranscriptView::setKeySelection(qsizetype row, qsizetype anchor, qsizetype at)
{
    if (m_selection && m_selection->row != row)
        endSelection();
    if (anchor == at) {
        if (m_selection)
            endSelection();
        m_keyAnchor = anchor;
        return;
    }
    const qsizetype from = std::min(anchor, at);
    const qsizetype to = std::max(anchor, at);
    const std::optional<TextRange> first = shownWord(row, from);
    const std::optional<TextRange> last = shownWord(row, to - 1);
    if (!first || !last)
        return;
    m_keyAnchor = anchor;
    if (at > anchor)
        m_selection = Selection{row, first->position, last->end()};
    else
        m_selection = Selection{row, last->end(), first->position};
    report(at < anchor);
}

void TranscriptView::adoptSelection()
{
    // A selection made with the mouse in the caret's turn goes on from its moving end.
    if (m_keyAnchor || !m_caret || !m_selection || m_selection->row != m_caret->row)
        return;
    const std::optional<WordRange> words = selectedWords();
    if (!words)
        return;
    const bool back = m_selection->cursor < m_selection->anchor;
    m_keyAnchor = back ? words->second : words->first;
    m_caret->at = back ? words->first : words->second;
}

bool TranscriptView::takesKey(const QKeyEvent &event) const
{
    if (caretKey(event))
        return true;
    return m_keyPart == KeyPart::Text ? fixKey(event) : pressKey(event);
}

bool TranscriptView::moveCaret(const QKeyEvent &event)
{
    const std::optional<bool> extend = caretKey(event);
    if (!extend)
        return false;
    placeCaret();
    if (!caret())
        return false;
    const qsizetype before = m_caret->row;
    const bool fromText = m_keyPart == KeyPart::Text;
    const bool hadSelection = selectionIn(before).has_value();
    const int key = event.key();
    if (*extend) {
        // The selection stays within its turn, as a drag's does.
        adoptSelection();
        Caret &at = *m_caret;
        const qsizetype count = wordCount(at.row);
        at.at = std::clamp<qsizetype>(at.at, 0, count);
        const qsizetype anchor = m_keyAnchor.value_or(at.at);
        if (key == Qt::Key_Left)
            at.at = std::max<qsizetype>(0, at.at - 1);
        else if (key == Qt::Key_Right)
            at.at = std::min(count, at.at + 1);
        else if (key == Qt::Key_Home || key == Qt::Key_Up)
            at.at = 0;
        else
            at.at = count;
        setKeySelection(at.row, anchor, at.at);
    } else {
        const qsizetype on = caretWord().value_or(0);
        qsizetype row = m_caret->row;
        qsizetype word = on;
        const qsizetype count = wordCount(row);
        switch (key) {
        case Qt::Key_Left:
            if (on > 0) {
                word = on - 1;
            } else if (row > 0) {
                --row;
                word = std::max<qsizetype>(0, wordCount(row) - 1);
            }
            break;
        case Qt::Key_Right:
            if (on + 1 < count) {
                word = on + 1;
            } else if (row + 1 < rowCount()) {
                ++row;
                word = 0;
            }
            break;
        case Qt::Key_Up:
            if (row > 0) {
                --row;
                word = 0;
            }
            break;
        case Qt::Key_Down:
            if (row + 1 < rowCount()) {
                ++row;
                word = 0;
            }
            break;
        case Qt::Key_Home:
            word = 0;
            break;
        default:
            // After the last word: its ring is on that word, and Shift+Left takes it.
            word = count;
            break;
        }
        endSelection();
        m_caret = Caret{row, word};
    }
    m_keyPart = KeyPart::Text;
    m_caretShown = true;
    repaintRow(before);
    caretMoved(before != m_caret->row || !fromText, hadSelection || selectionIn(m_caret->row).has_value());
    return true;
}

void TranscriptView::caretMoved(bool newStop, bool selection)
{
    const std::optional<Caret> at = caret();
    if (!at)
        return;
    if (m_keyPart == KeyPart::Text) {
        if (const std::optional<qsizetype> word = caretWord())
            revealWord(at->row, *word);
        else
            revealButtons(at->row);
    } else {
        revealButtons(at->row);
    }
    repaintRow(at->row);
    if (!hasFocus())
        return;
    if (newStop)
        TranscriptAccessible::focusMoved(this);
    if (m_keyPart != KeyPart::Text)
        return;
    const qsizetype offset = caretOffset(at->row).value_or(0);
    // Coming into a turn, the reader says its line; within it, the word the caret came to, also
    // when the move let go of a selection (which it is told first).
    const std::optional<qsizetype> word = caretWord();
    if (!newStop && word && !selectionIn(at->row))
        TranscriptAccessible::wordReached(this, at->row, *word, offset, selection);
    else
        TranscriptAccessible::caretMoved(this, at->row, offset, selection);
}

void TranscriptView::revealWord(qsizetype row, qsizetype word)
{
    m_revealing.reset();
    const std::optional<QRectF> rect = wordRect(turnId(row), word);
    if (!rect) {
        // Beyond what a long turn has laid out so far: the view goes to where the word will
        // stand by its place in the text, and to the word itself once its lines are there.
        const std::shared_ptr<TurnLayout> &layout = m_rows[size_t(row)].layout;
        const std::optional<TextRange> shown = shownWord(row, word);
        const qsizetype length = shownOf(row).text.text.size();
        if (!layout || layout->isComplete() || !shown || length == 0)
            return;
        const QRectF text = textRect(row);
        const double y = m_y + text.top() + text.height() * double(shown->position) / double(length)
            - clearBand().center().y();
        setPosition(std::clamp(y, 0.0, std::max(0.0, contentHeight() - viewport()->height())));
        m_revealing = std::pair{row, word};
        return;
    }
    const QRectF band = clearBand();
    double y = m_y;
    if (rect->top() < band.top())
        y += rect->top() - band.top();
    else if (rect->bottom() > band.bottom())
        y += rect->bottom() - band.bottom();
    if (y != m_y)
        setPosition(std::clamp(y, 0.0, std::max(0.0, contentHeight() - viewport()->height())));
}

void TranscriptView::selectTurn()
{
    placeCaret();
    if (!caret())
        return;
    const bool fromText = m_keyPart == KeyPart::Text;
    const bool had = selectionIn(m_caret->row).has_value();
    const qsizetype count = wordCount(m_caret->row);
    m_caret->at = count;
    setKeySelection(m_caret->row, 0, count);
    m_keyPart = KeyPart::Text;
    m_caretShown = true;
    repaintRow(m_caret->row);
    caretMoved(!fromText, had || count > 0);
}

bool TranscriptView::focusNextPrevChild(bool next)
{
    // Within the turn that has the caret, Tab goes from its words to its speaker and its time,
    // then on out of the transcript; Shift+Tab comes back the same way.
    if (!hasFocus() || !caret())
        return QAbstractScrollArea::focusNextPrevChild(next);
    QList<KeyPart> parts{KeyPart::Text};
    if (hasSpeaker(m_caret->row))
        parts << KeyPart::Speaker;
    parts << KeyPart::Time;
    const qsizetype here = parts.indexOf(m_keyPart);
    const qsizetype there = here + (next ? 1 : -1);
    if (here < 0 || there < 0 || there >= parts.size())
        return QAbstractScrollArea::focusNextPrevChild(next);
    m_keyPart = parts.at(there);
    m_caretShown = true;
    caretMoved(true, false);
    return true;
}

void TranscriptView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    placeCaret();
    // Coming back with Shift+Tab, the turn's last stop; with Tab or a click, its words; from a
    // correction or a word's menu the keys asked for, that word.
    const bool walked = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    bool corrected = false;
    if (event->reason() == Qt::PopupFocusReason) {
        corrected = std::exchange(m_fixByKeys, false);
        corrected = std::exchange(m_menuByKeys, false) || corrected;
    }
    if (event->reason() == Qt::BacktabFocusReason)
        m_keyPart = KeyPart::Time;
    else if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::MouseFocusReason)
        m_keyPart = KeyPart::Text;
    m_caretShown = walked || corrected;
    if (!caret())
        return;
    // Back from a popup (a correction, a menu, the naming box), the reader is told the stop or
    // the word the keyboard is back on, and that alone: the view told first would be read, with
    // the whole turn at its caret, before it.
    if (event->reason() == Qt::PopupFocusReason)
        FieldFocus::passOver(this);
    // Walked to with Tab, the caret's stop comes into sight; a click leaves the view where it is.
    if (walked)
        caretMoved(false, false);
    repaintRow(m_caret->row);
    // The reader goes on from the view to the stop, once it has been told the view has the
    // focus, which it is told after this event.
    QMetaObject::invokeMethod(this, [this, corrected] {
        if (!hasFocus() || !caret())
            return;
        // A correction being worked out tells its word once the rows show it.
        if (corrected) {
            if (!correcting())
                tellCaretWord();
            return;
        }
        TranscriptAccessible::focusMoved(this);
        if (m_keyPart == KeyPart::Text)
            TranscriptAccessible::caretMoved(this, m_caret->row, caretOffset(m_caret->row).value_or(0), false);
    }, Qt::QueuedConnection);
}

void TranscriptView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (m_caret)
        repaintRow(m_caret->row);
}

void TranscriptView::pressPart()
{
    const std::optional<Caret> at = caret();
    if (!at)
        return;
    revealButtons(at->row);
    if (m_keyPart == KeyPart::Speaker)
        nameSpeaker(at->row);
    else if (m_keyPart == KeyPart::Time)
        listen(turnId(at->row));
}

void TranscriptView::openMenuAtCaret()
{
    QPoint at = viewport()->rect().center();
    if (const std::optional<Caret> here = caret()) {
        std::optional<QRectF> mark;
        if (m_keyPart == KeyPart::Speaker)
            mark = speakerRect(here->row);
        else if (m_keyPart == KeyPart::Time)
            mark = timeRect(here->row);
        else if (const std::optional<qsizetype> word = caretWord())
            mark = wordRect(turnId(here->row), *word);
        if (mark && viewport()->rect().intersects(mark->toAlignedRect()))
            at = mark->bottomLeft().toPoint();
    }
    std::optional<MenuWord> word;
    if (const std::optional<qsizetype> on = m_keyPart == KeyPart::Text ? caretWord() : std::nullopt)
        word = MenuWord{m_caret->row, *on, true};
    QMenu *menu = makeContextMenu(word);
    m_menuByKeys = word.has_value();
    // The keyboard comes back while the menu hides; after that, a popup closing is none of it.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(this, [this] { m_menuByKeys = false; }, Qt::QueuedConnection);
    });
    menu->popup(viewport()->mapToGlobal(at));
}

void TranscriptView::keyPressEvent(QKeyEvent *event)
{
    // A key the widgets on the view (the header's chips and buttons) leave comes up here: it is
    // theirs, and goes on to the window (which presses the focused button with Return).
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    // Shift+F10, and the Menu key where the desktop does not turn it into a context menu event
    // itself.
    if ((event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) || event->key() == Qt::Key_Menu) {
        openMenuAtCaret();
        return;
    }
    if (m_keyPart != KeyPart::Text && pressKey(*event)) {
        pressPart();
        return;
    }
    if (m_keyPart == KeyPart::Text && fixKey(*event)) {
        // A key held down after its correction was saved does not open it again.
        const std::optional<qsizetype> word = event->isAutoRepeat() ? std::nullopt : caretWord();
        if (word)
            correctWord(m_caret->row, *word);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectTurn();
        return;
    }
    if (moveCaret(*event))
        return;
    QAbstractScrollArea::keyPressEvent(event);
}

void TranscriptView::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        openMenuAtCaret();
        return;
    }
    qsizetype row = -1;
    std::optional<MenuWord> word;
    if (partAt(event->pos(), &row) == RowPart::Text)
        if (const std::optional<qsizetype> under = wordIn(row, event->pos()))
            word = MenuWord{row, *under, false};
    makeContextMenu(word)->popup(event->globalPos());
}

void TranscriptView::paintCaret(QPainter &painter, qsizetype row)
{
    // The keyboard's place, shown while the transcript has it and the keys lead: a ring round
    // the word, or round the turn's speaker or time.
    const std::optional<Caret> at = caret();
    if (!hasFocus() || !m_caretShown || !at || at->row != row)
        return;
    std::optional<QRectF> mark;
    qreal radius = 4;
    switch (m_keyPart) {
    case KeyPart::Text:
        if (const std::optional<qsizetype> word = caretWord())
            mark = wordRect(turnId(row), *word);
        break;
    case KeyPart::Speaker:
        mark = speakerRect(row).adjusted(-4, -2, 4, 2);
        radius = 6;
        break;
    case KeyPart::Time:
        mark = timeRect(row).adjusted(-4, -2, 4, 2);
        radius = 6;
        break;
    }
    if (!mark)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Color::accent().current(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(mark->adjusted(-1, -1, 1, 1), radius, radius);
    painter.restore();
}
