#include "transcript/transcriptaccessible.h"

#include "clips/views/clipbubble.h"
#include "transcript/findbar.h"
#include "transcript/transcriptview.h"
#include "transcript/turnrow.h"
#include "ui/menuaccessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// The parts drawn by the view itself between the header and the rows. The tip's close mark is a
// button of its own (TranscriptView::tipCloseButton), the tip's second child.
enum class Part { Heading, Count, Tip, TipMessage };

// A turn as a screen reader reads it: who spoke and when, each pressed as its button is, then
// the words.
enum class TurnPart { Speaker, Time, Text };
constexpr int turnParts = 3;

// The interfaces made for one view: its drawn parts, and its rows by row, by (row, part) and by
// (row, word).
struct Made {
    QHash<int, QAccessible::Id> parts;
    QHash<qsizetype, QAccessible::Id> turns;
    QHash<QPair<qsizetype, int>, QAccessible::Id> turnParts;
    QHash<QPair<qsizetype, qsizetype>, QAccessible::Id> words;
    // A long turn's paragraphs by (row, paragraph), the parents of their words' links.
    QHash<QPair<qsizetype, qsizetype>, QAccessible::Id> paragraphs;
    // The word the keys last took the caret to within its turn, which has the focus while the
    // stop keeps it.
    std::optional<QPair<qsizetype, qsizetype>> reached;
};

QHash<const TranscriptView *, Made> &made()
{
    static QHash<const TranscriptView *, Made> all;
    return all;
}

void drop(const QList<QAccessible::Id> &ids)
{
    for (QAccessible::Id id : ids)
        QAccessible::deleteAccessibleInterface(id);
}

// The view whose viewport `widget` stands on, if any.
TranscriptView *lender(const QWidget *widget)
{
    const QWidget *place = widget ? widget->parentWidget() : nullptr;
    auto *view = place ? qobject_cast<TranscriptView *>(place->parentWidget()) : nullptr;
    return view && view->viewport() == place ? view : nullptr;
}

QRect global(TranscriptView *view, const QRectF &local)
{
    const QRect rect = local.toAlignedRect();
    return QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

QAccessibleInterface *partOf(TranscriptView *view, Part part);

// A drawn item whose children are a short list it makes on demand: where a child stands and
// which child is under a point follow from child() and childCount().
class ListingItem : public QAccessibleInterface {
public:
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *item = child(i); item->rect().contains(x, y))
                return item;
        return nullptr;
    }
};

class DrawnItem : public ListingItem {
public:
    DrawnItem(TranscriptView *view, Part part) : m_view(view), m_part(part) {}

    bool isValid() const override
    {
        if (!m_view)
            return false;
        return m_part == Part::Heading || m_part == Part::Count || m_view->tip().has_value();
    }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        if (!m_view)
            return nullptr;
        if (m_part == Part::TipMessage)
            return partOf(m_view, Part::Tip);
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface *child(int index) const override
    {
        if (m_part != Part::Tip || !isValid() || index < 0 || index > 1)
            return nullptr;
        return index == 0 ? partOf(m_view, Part::TipMessage)
                          : QAccessible::queryAccessibleInterface(m_view->tipCloseButton());
    }
    int childCount() const override { return m_part == Part::Tip && isValid() ? 2 : 0; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        switch (m_part) {
        case Part::Heading:
            return QStringLiteral("Стенограмма");
        case Part::Count:
            return m_view->turnCount();
        case Part::Tip:
            return m_view->tip()->title;
        case Part::TipMessage:
            return m_view->tip()->message;
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        switch (m_part) {
        case Part::Heading:
            return global(m_view, m_view->headingRect());
        case Part::Count:
            return global(m_view, m_view->countRect());
        case Part::Tip:
        case Part::TipMessage:
            return global(m_view, m_view->tipRect());
        }
        return {};
    }
    QAccessible::Role role() const override
    {
        switch (m_part) {
        case Part::Heading:
            return QAccessible::Heading;
        case Part::Tip:
            return QAccessible::Note;
        case Part::Count:
        case Part::TipMessage:
            break;
        }
        return QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invisible = true;
            return s;
        }
        const QRect shown(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
        s.offscreen = !m_view->isVisible() || !shown.intersects(rect());
        return s;
    }

private:
    QPointer<TranscriptView> m_view;
    Part m_part;
};

QAccessibleInterface *partOf(TranscriptView *view, Part part)
{
    Made &mine = made()[view];
    if (auto it = mine.parts.constFind(int(part)); it != mine.parts.cend())
        return QAccessible::accessibleInterface(*it);
    auto *item = new DrawnItem(view, part);
    mine.parts.insert(int(part), QAccessible::registerAccessibleInterface(item));
    return item;
}

// A widget on the view's viewport (the lent header, the find button, the "Ролик" bubble), as Qt
// would describe it, but a child of the document rather than of the viewport, which the
// document does not show. Buttons among them are pressed as buttons are.
class LentItem : public QAccessibleWidget {
public:
    explicit LentItem(QWidget *widget) : QAccessibleWidget(widget) {}

    QAccessibleInterface *parent() const override
    {
        if (TranscriptView *view = lender(widget())) {
            if (widget() == view->tipCloseButton())
                return partOf(view, Part::Tip);
            return QAccessible::queryAccessibleInterface(view);
        }
        return QAccessibleWidget::parent();
    }
    QAccessible::Role role() const override
    {
        if (button())
            return QAccessible::Button;
        return widget()->accessibleName().isEmpty() ? QAccessible::Client : QAccessible::Grouping;
    }
    QString text(QAccessible::Text t) const override
    {
        QString said = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && said.isEmpty() && button())
            said = button()->text();
        return said;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (QAbstractButton *pressable = button()) {
            s.pressed = pressable->isDown();
            s.checkable = pressable->isCheckable();
            s.checked = pressable->isChecked();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (button())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &name) override
    {
        QAbstractButton *pressable = button();
        if (name == pressAction() && pressable) {
            if (pressable->isEnabled())
                pressable->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *partOfTurn(TranscriptView *view, qsizetype row, TurnPart part);
QAccessibleInterface *turnOf(TranscriptView *view, qsizetype row);
QAccessibleInterface *wordOf(TranscriptView *view, qsizetype row, qsizetype word);
QAccessibleInterface *paragraphOf(TranscriptView *view, qsizetype row, qsizetype paragraph);

// Whether the word links of row `row` stand in its paragraphs rather than in its text: a reader
// asks a link's parent for all its text as the link takes the focus, and a turn cut into
// paragraphs may be megabytes long.
bool linksInParagraphs(TranscriptView *view, qsizetype row)
{
    return view && view->wordLinks() && row >= 0 && row < view->rowCount() && view->shownParagraphs(row).size() > 1;
}

// The part of a turn that is the view's keyboard stop.
TurnPart partOfKeys(TranscriptView::KeyPart part)
{
    switch (part) {
    case TranscriptView::KeyPart::Speaker:
        return TurnPart::Speaker;
    case TranscriptView::KeyPart::Time:
        return TurnPart::Time;
    case TranscriptView::KeyPart::Text:
        break;
    }
    return TurnPart::Text;
}

// What has the keyboard in `view`, when it has it.
QAccessibleInterface *keyStop(TranscriptView *view)
{
    const std::optional<TranscriptView::Caret> caret = view ? view->caret() : std::nullopt;
    if (!caret || !view->hasFocus())
        return nullptr;
    // The turn first: its parts find it as their parent.
    turnOf(view, caret->row);
    return partOfTurn(view, caret->row, partOfKeys(view->keyPart()));
}

// Who spoke row `row`'s turn and when: «Спикер 2, 00:06».
QString whoAndWhen(TranscriptView *view, qsizetype row)
{
    QStringList said;
    for (const QString &part : {view->speakerName(row), view->startTime(row)})
        if (!part.isEmpty())
            said << part;
    return said.join(QStringLiteral(", "));
}

// A turn: a section holding its speaker, its start time and its text, in that order.
class TurnItem : public ListingItem {
public:
    TurnItem(TranscriptView *view, qsizetype row) : m_view(view), m_row(row) {}

    bool isValid() const override { return m_view != nullptr && m_row < m_view->rowCount(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int index) const override
    {
        if (!isValid() || index < 0 || index >= turnParts)
            return nullptr;
        return partOfTurn(m_view, m_row, TurnPart(index));
    }
    int childCount() const override { return isValid() ? turnParts : 0; }
    // Named by who spoke and when, as its text is.
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? whoAndWhen(m_view, m_row) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return m_view ? global(m_view, m_view->rowRect(m_row)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Section; }
    QAccessible::State state() const override { return {}; }
    const TranscriptView *view() const { return m_view; }
    qsizetype row() const { return m_row; }

private:
    QPointer<TranscriptView> m_view;
    qsizetype m_row;
};

// The speaker's name and the start time, pressed as the row's buttons are, or the turn's text,
// each of its words a link while a screen reader runs, with the keyboard's caret and selection.
class TurnPartItem : public QAccessibleInterface, public QAccessibleActionInterface, public QAccessibleTextInterface {
public:
    TurnPartItem(TranscriptView *view, qsizetype row, TurnPart part) : m_view(view), m_row(row), m_part(part) {}

    bool isValid() const override { return m_view != nullptr && m_row < m_view->rowCount(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        if (!m_view)
            return nullptr;
        const auto it = made()[m_view].turns.constFind(m_row);
        return it == made()[m_view].turns.cend() ? nullptr : QAccessible::accessibleInterface(*it);
    }
    // Its words, as links while a screen reader runs; in a turn cut into paragraphs, those
    // paragraphs, which hold the links.
    QAccessibleInterface *child(int index) const override;
    int childCount() const override
    {
        if (!links())
            return 0;
        return int(linksInParagraphs(m_view, m_row) ? m_view->shownParagraphs(m_row).size() : m_view->wordCount(m_row));
    }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (m_part) {
        case TurnPart::Speaker:
            if (t == QAccessible::Name)
                return m_view->speakerName(m_row);
            return t == QAccessible::Description ? TurnRow::speakerHelp : QString();
        case TurnPart::Time:
            if (t == QAccessible::Name)
                return m_view->startTime(m_row);
            return t == QAccessible::Description ? TurnRow::timeHelp : QString();
        case TurnPart::Text:
            // A screen reader says the name of what takes the focus, then the line at its caret,
            // and passes over the names of the sections around it: coming into a turn, who spoke
            // and when are heard once, before the words. The words are the text itself.
            if (t == QAccessible::Name)
                return whoAndWhen(m_view, m_row);
            return t == QAccessible::Value ? m_view->shownText(m_row).text : QString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        switch (m_part) {
        case TurnPart::Speaker:
            return global(m_view, m_view->speakerRect(m_row));
        case TurnPart::Time:
            return global(m_view, m_view->timeRect(m_row));
        case TurnPart::Text:
            return global(m_view, m_view->textRect(m_row));
        }
        return {};
    }
    QAccessible::Role role() const override
    {
        return m_part == TurnPart::Text ? QAccessible::Paragraph : QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // A turn nobody was found speaking has nobody to name.
        s.disabled = m_part == TurnPart::Speaker && isValid() && !m_view->hasSpeaker(m_row);
        s.focusable = !s.disabled;
        s.focused = isValid() && keyStop(m_view) == this;
        s.selectableText = m_part == TurnPart::Text;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && m_part != TurnPart::Text)
            return static_cast<QAccessibleActionInterface *>(this);
        if (type == QAccessible::TextInterface && m_part == TurnPart::Text)
            return static_cast<QAccessibleTextInterface *>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !isValid())
            return;
        // The popover hangs from the button, and the time played from is seen where it starts.
        if (m_part == TurnPart::Time || m_view->hasSpeaker(m_row))
            m_view->revealButtons(m_row);
        if (m_part == TurnPart::Speaker)
            m_view->nameSpeaker(m_row);
        else if (m_part == TurnPart::Time)
            m_view->listen(m_view->turnId(m_row));
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    const TranscriptView *view() const { return m_view; }
    qsizetype row() const { return m_row; }

    // The text as shown, with the keyboard's caret and the selection.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        const std::optional<TextRange> range = isValid() && index == 0 ? m_view->selectionIn(m_row) : std::nullopt;
        if (range) {
            *start = int(range->position);
            *end = int(range->end());
        }
    }
    int selectionCount() const override { return isValid() && m_view->selectionIn(m_row) ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0 && selectionCount() > 0) {
            const int at = cursorPosition();
            m_view->selectText(m_row, at, at);
        }
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0 && isValid())
            m_view->selectText(m_row, start, end);
    }
    int cursorPosition() const override { return isValid() ? int(m_view->caretOffset(m_row).value_or(0)) : 0; }
    void setCursorPosition(int position) override
    {
        if (const std::optional<qsizetype> word = wordAt(position))
            m_view->setCaret(m_row, *word);
    }
    QString text(int start, int end) const override
    {
        if (!isValid())
            return {};
        const QString shown = m_view->shownText(m_row).text;
        if (end < 0 || end > shown.size())
            end = int(shown.size());
        start = std::clamp(start, 0, end);
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return isValid() ? int(m_view->shownText(m_row).text.size()) : 0; }
    // Found around the offset, never over the whole text, which a long turn makes megabytes of:
    // Qt's own answers look at all of it each time, and never return at the text's end.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return around(offset, boundary, -1, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return around(offset, boundary, 0, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return around(offset, boundary, 1, start, end);
    }
    QRect characterRect(int offset) const override
    {
        // The word the character is in: where a magnifier follows the caret.
        const std::optional<qsizetype> word = wordAt(offset);
        const std::optional<QRectF> rect = word ? m_view->wordRect(m_view->turnId(m_row), *word) : std::nullopt;
        return rect ? global(m_view, *rect) : QRect();
    }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int start, int) override { setCursorPosition(start); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return {};
    }

private:
    std::optional<qsizetype> wordAt(int offset) const
    {
        if (!isValid() || m_part != TurnPart::Text)
            return std::nullopt;
        return m_view->wordAtCharacter(m_row, offset);
    }

    bool links() const { return m_part == TurnPart::Text && isValid() && m_view->wordLinks(); }

    // What stands at, before (-1) or after (1) `offset` by `boundary`. A line is a paragraph of
    // the turn; a word is one of the turn's words, so a blank is never a word of its own;
    // characters and sentences are found in the paragraph.
    QString around(int offset, QAccessible::TextBoundaryType boundary, int which, int *start, int *end) const
    {
        *start = *end = -1;
        if (!isValid())
            return {};
        const QString shown = m_view->shownText(m_row).text;
        const int count = int(shown.size());
        if (offset == -2)
            offset = cursorPosition();
        else if (offset == -1)
            offset = count;
        if (offset < 0 || offset > count)
            return {};
        const auto piece = [&](qsizetype from, qsizetype to) {
            *start = int(from);
            *end = int(to);
            return shown.mid(from, to - from);
        };
        if (boundary == QAccessible::NoBoundary)
            return which == 0 ? piece(0, count) : QString();
        // The paragraph that holds `at`: from after the line feed before it to after the one
        // that ends it.
        const auto paragraph = [&](qsizetype at) {
            const qsizetype from = at > 0 ? shown.lastIndexOf(QChar(u'\n'), at - 1) + 1 : 0;
            const qsizetype feed = shown.indexOf(QChar(u'\n'), at);
            return std::pair<qsizetype, qsizetype>(from, feed < 0 ? count : feed + 1);
        };
        if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
            auto [from, to] = paragraph(std::min(offset, count));
            if (which < 0) {
                if (from == 0)
                    return {};
                std::tie(from, to) = paragraph(from - 1);
            } else if (which > 0) {
                if (to >= count)
                    return {};
                std::tie(from, to) = paragraph(to);
            }
            return piece(from, to);
        }
        if (boundary == QAccessible::WordBoundary)
            return word(shown, offset, which, [&](qsizetype from, qsizetype to, qsizetype near) {
                // A word split by cuts without a blank (one long run may be the whole turn) is
                // said by its part in the paragraph nearest the place: past the paragraph's
                // indent, unless asked at the indent itself, which the answer must then hold.
                const auto [first, after] = paragraph(near);
                const qsizetype last = after < count ? after - 1 : count;
                const qsizetype begin = first > 0 && near > first ? first + 1 : first;
                return piece(std::max(from, begin), std::min(to, last));
            });
        // A character or a sentence, found within the paragraph that holds it.
        const auto unit = [&](qsizetype at) {
            const auto [from, to] = paragraph(at);
            QTextBoundaryFinder finder(boundary == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme
                                                                              : QTextBoundaryFinder::Sentence,
                                       shown.constData() + from, to - from);
            finder.setPosition(at - from);
            if (!finder.isAtBoundary())
                finder.toPreviousBoundary();
            const qsizetype first = from + std::max<qsizetype>(0, finder.position());
            const qsizetype next = finder.toNextBoundary();
            return std::pair<qsizetype, qsizetype>(first, next < 0 ? to : from + next);
        };
        if (which == 0) {
            // At the text's end no character stands, and the sentence is the one ending there.
            if (offset == count) {
                if (boundary == QAccessible::CharBoundary || count == 0) {
                    *start = *end = count;
                    return {};
                }
                const auto [first, last] = unit(count - 1);
                return piece(first, last);
            }
            const auto [first, last] = unit(offset);
            return piece(first, last);
        }
        if (which < 0) {
            const qsizetype first = offset < count ? unit(offset).first : count;
            if (first == 0)
                return {};
            const auto [before, last] = unit(first - 1);
            return piece(before, last);
        }
        if (offset >= count)
            return {};
        const qsizetype last = unit(offset).second;
        if (last >= count)
            return {};
        const auto [next, after] = unit(last);
        return piece(next, after);
    }

    // The turn's word at `offset`, or the one before or after it: a blank or a mark belongs to
    // the word before it (before the first word, to the first), and a word is its letters alone.
    // `piece` takes the word's place and the character of it nearest the offset.
    template <typename Piece>
    QString word(const QString &shown, int offset, int which, const Piece &piece) const
    {
        const qsizetype words = m_view->wordCount(m_row);
        if (words == 0)
            return {};
        const qsizetype at = *m_view->wordAtCharacter(m_row, std::min<qsizetype>(offset, shown.size()));
        const qsizetype index = at + which;
        if (index < 0 || index >= words)
            return {};
        const TextRange place = *m_view->shownWord(m_row, index);
        const qsizetype near = which < 0 ? place.end() - 1
            : which > 0                  ? place.position
                                         : std::clamp<qsizetype>(offset, place.position, place.end() - 1);
        return piece(place.position, place.end(), near);
    }

    QPointer<TranscriptView> m_view;
    qsizetype m_row;
    TurnPart m_part;
};

QAccessibleInterface *partOfTurn(TranscriptView *view, qsizetype row, TurnPart part)
{
    Made &mine = made()[view];
    const auto key = qMakePair(row, int(part));
    if (auto it = mine.turnParts.constFind(key); it != mine.turnParts.cend())
        return QAccessible::accessibleInterface(*it);
    auto *item = new TurnPartItem(view, row, part);
    mine.turnParts.insert(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

// A word of a turn's text, a link while a screen reader runs: its press plays from it, and its
// second action opens its correction.
class WordItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    static QString correctAction() { return QStringLiteral("Correct"); }

    WordItem(TranscriptView *view, qsizetype row, qsizetype word, QString text)
        : m_view(view), m_row(row), m_word(word), m_text(std::move(text))
    {
    }

    bool isValid() const override { return m_view != nullptr; }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        if (!m_view)
            return nullptr;
        if (linksInParagraphs(m_view, m_row)) {
            const std::optional<qsizetype> paragraph = m_view->wordParagraph(m_row, m_word);
            return paragraph ? paragraphOf(m_view, m_row, *paragraph) : nullptr;
        }
        const auto it = made()[m_view].turnParts.constFind(qMakePair(m_row, int(TurnPart::Text)));
        return it == made()[m_view].turnParts.cend() ? nullptr : QAccessible::accessibleInterface(*it);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_text : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const std::optional<QRectF> rect = m_view ? m_view->wordRect(m_view->turnId(m_row), m_word) : std::nullopt;
        return rect ? global(m_view, *rect) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.linked = true;
        s.focusable = true;
        s.focused = m_view && m_view->hasFocus() && made()[m_view].reached == qMakePair(m_row, m_word);
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), correctAction()}; }
    void doAction(const QString &name) override
    {
        if (!m_view)
            return;
        // Only our own word links exist here; whatever is not ours goes nowhere.
        if (name == pressAction())
            m_view->word(TurnText::link(m_view->turnId(m_row), m_word));
        else if (name == correctAction())
            m_view->correctWord(m_row, m_word);
    }
    QString localizedActionName(const QString &name) const override
    {
        return name == correctAction() ? QStringLiteral("Исправить слово")
                                       : QAccessibleActionInterface::localizedActionName(name);
    }
    QString localizedActionDescription(const QString &name) const override
    {
        return name == correctAction() ? QStringLiteral("Исправить слово — в этой реплике или во всей встрече")
                                       : QAccessibleActionInterface::localizedActionDescription(name);
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        return name == correctAction() ? QStringList{QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)}
                                       : QStringList();
    }
    const TranscriptView *view() const { return m_view; }
    qsizetype row() const { return m_row; }
    qsizetype word() const { return m_word; }

private:
    QPointer<TranscriptView> m_view;
    qsizetype m_row;
    qsizetype m_word;
    QString m_text;
};

QAccessibleInterface *wordOf(TranscriptView *view, qsizetype row, qsizetype word)
{
    if (!view->wordLinks() || row < 0 || row >= view->rowCount() || word < 0 || word >= view->wordCount(row))
        return nullptr;
    Made &mine = made()[view];
    const auto key = qMakePair(row, word);
    if (auto it = mine.words.constFind(key); it != mine.words.cend())
        return QAccessible::accessibleInterface(*it);
    // Its text first: the word finds it, or its paragraph, as its parent.
    partOfTurn(view, row, TurnPart::Text);
    auto *item = new WordItem(view, row, word, view->linkText(row, word));
    mine.words.insert(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

// A paragraph of a long turn's text while its words are links: its text is the paragraph's
// alone, with offsets from the paragraph's start, and its children are the links of the words
// that begin in it. What a reader asks of it is answered by the turn's text, whose answers
// stay within a paragraph.
class ParagraphItem : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    ParagraphItem(TranscriptView *view, qsizetype row, qsizetype paragraph)
        : m_view(view), m_row(row), m_paragraph(paragraph)
    {
    }

    bool isValid() const override { return range().has_value(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? partOfTurn(m_view, m_row, TurnPart::Text) : nullptr;
    }
    QAccessibleInterface *child(int index) const override
    {
        const auto [first, after] = words();
        return index >= 0 && first + index < after ? wordOf(m_view, m_row, first + index) : nullptr;
    }
    int childCount() const override
    {
        const auto [first, after] = words();
        return int(after - first);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *word = dynamic_cast<const WordItem *>(child);
        if (!word || word->view() != m_view || word->row() != m_row)
            return -1;
        const auto [first, after] = words();
        return word->word() >= first && word->word() < after ? int(word->word() - first) : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? text(0, characterCount()) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        // From its first word's line to its last word's; the turn's text while they are not
        // laid out.
        const auto [first, after] = words();
        const std::optional<QRectF> top = first < after ? m_view->wordRect(m_view->turnId(m_row), first) : std::nullopt;
        const std::optional<QRectF> bottom =
            first < after ? m_view->wordRect(m_view->turnId(m_row), after - 1) : std::nullopt;
        if (top && bottom) {
            const QRectF text = m_view->textRect(m_row);
            return global(m_view, QRectF(QPointF(text.left(), top->top()), QPointF(text.right(), bottom->bottom())));
        }
        return m_view ? global(m_view, m_view->textRect(m_row)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Paragraph; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectableText = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        const std::optional<TextRange> held = index == 0 ? selected() : std::nullopt;
        if (held) {
            *start = int(held->position);
            *end = int(held->end());
        }
    }
    int selectionCount() const override { return selected() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (QAccessibleTextInterface *turn = whole(); turn && index == 0 && selectionCount() > 0)
            turn->removeSelection(0);
    }
    void setSelection(int index, int start, int end) override
    {
        if (const std::optional<TextRange> here = range(); here && index == 0)
            m_view->selectText(m_row, here->position + std::clamp<qsizetype>(start, 0, here->length),
                               here->position + std::clamp<qsizetype>(end, 0, here->length));
    }
    // The caret's place in the paragraph; its start while the caret is in another.
    int cursorPosition() const override
    {
        const std::optional<TextRange> here = range();
        const std::optional<qsizetype> caret = here ? m_view->caretOffset(m_row) : std::nullopt;
        return caret && *caret >= here->position && *caret <= here->end() ? int(*caret - here->position) : 0;
    }
    void setCursorPosition(int position) override
    {
        QAccessibleTextInterface *turn = whole();
        if (const std::optional<TextRange> here = range(); turn && here)
            turn->setCursorPosition(int(here->position + std::clamp<qsizetype>(position, 0, here->length)));
    }
    QString text(int start, int end) const override
    {
        const std::optional<TextRange> here = range();
        if (!here)
            return {};
        if (end < 0 || end > here->length)
            end = int(here->length);
        start = std::clamp(start, 0, end);
        return m_view->shownText(m_row).text.mid(here->position + start, end - start);
    }
    int characterCount() const override
    {
        const std::optional<TextRange> here = range();
        return here ? int(here->length) : 0;
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return asked(offset, start, end, [&](QAccessibleTextInterface *turn, int at, int *from, int *to) {
            return turn->textBeforeOffset(at, boundary, from, to);
        });
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return asked(offset, start, end, [&](QAccessibleTextInterface *turn, int at, int *from, int *to) {
            return turn->textAtOffset(at, boundary, from, to);
        });
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return asked(offset, start, end, [&](QAccessibleTextInterface *turn, int at, int *from, int *to) {
            return turn->textAfterOffset(at, boundary, from, to);
        });
    }
    QRect characterRect(int offset) const override
    {
        QAccessibleTextInterface *turn = whole();
        const std::optional<TextRange> here = range();
        return turn && here ? turn->characterRect(int(here->position) + offset) : QRect();
    }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int start, int) override { setCursorPosition(start); }
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }
    const TranscriptView *view() const { return m_view; }
    qsizetype row() const { return m_row; }
    qsizetype paragraph() const { return m_paragraph; }

private:
    // Where the paragraph stands in the turn's shown text.
    std::optional<TextRange> range() const
    {
        if (!m_view || m_row >= m_view->rowCount())
            return std::nullopt;
        const QList<TextRange> paragraphs = m_view->shownParagraphs(m_row);
        return m_paragraph < paragraphs.size() ? std::optional(paragraphs.at(m_paragraph)) : std::nullopt;
    }
    std::pair<qsizetype, qsizetype> words() const
    {
        return isValid() && m_view->wordLinks() ? m_view->paragraphWords(m_row, m_paragraph)
                                                : std::pair<qsizetype, qsizetype>(0, 0);
    }
    QAccessibleTextInterface *whole() const
    {
        QAccessibleInterface *turn = m_view ? partOfTurn(m_view, m_row, TurnPart::Text) : nullptr;
        return turn ? turn->textInterface() : nullptr;
    }
    // The selection, as far as it is in the paragraph.
    std::optional<TextRange> selected() const
    {
        const std::optional<TextRange> here = range();
        const std::optional<TextRange> held = here ? m_view->selectionIn(m_row) : std::nullopt;
        if (!held)
            return std::nullopt;
        const qsizetype from = std::max(held->position, here->position);
        const qsizetype to = std::min(held->end(), here->end());
        if (from >= to)
            return std::nullopt;
        return TextRange{from - here->position, to - from};
    }
    // The turn's text asked at the same place; an answer from beyond the paragraph is none.
    template <typename Ask>
    QString asked(int offset, int *start, int *end, const Ask &ask) const
    {
        *start = *end = -1;
        QAccessibleTextInterface *turn = whole();
        const std::optional<TextRange> here = range();
        if (!turn || !here)
            return {};
        if (offset == -2)
            offset = cursorPosition();
        else if (offset == -1)
            offset = int(here->length);
        if (offset < 0 || offset > here->length)
            return {};
        int from = -1;
        int to = -1;
        ask(turn, int(here->position) + offset, &from, &to);
        // A line of the turn's text ends with its line feed, which is not the paragraph's.
        to = std::min<int>(to, int(here->end()));
        if (from < here->position || to < from)
            return {};
        *start = int(from - here->position);
        *end = int(to - here->position);
        return text(*start, *end);
    }

    QPointer<TranscriptView> m_view;
    qsizetype m_row;
    qsizetype m_paragraph;
};

QAccessibleInterface *paragraphOf(TranscriptView *view, qsizetype row, qsizetype paragraph)
{
    Made &mine = made()[view];
    const auto key = qMakePair(row, paragraph);
    if (auto it = mine.paragraphs.constFind(key); it != mine.paragraphs.cend())
        return QAccessible::accessibleInterface(*it);
    // Its text first: the paragraph finds it as its parent.
    partOfTurn(view, row, TurnPart::Text);
    auto *item = new ParagraphItem(view, row, paragraph);
    mine.paragraphs.insert(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

QAccessibleInterface *TurnPartItem::child(int index) const
{
    if (!links())
        return nullptr;
    if (linksInParagraphs(m_view, m_row))
        return index >= 0 && index < childCount() ? paragraphOf(m_view, m_row, index) : nullptr;
    return wordOf(m_view, m_row, index);
}

int TurnPartItem::indexOfChild(const QAccessibleInterface *child) const
{
    if (!links())
        return -1;
    if (linksInParagraphs(m_view, m_row)) {
        const auto *paragraph = dynamic_cast<const ParagraphItem *>(child);
        if (!paragraph || paragraph->view() != m_view || paragraph->row() != m_row
            || paragraph->paragraph() >= childCount())
            return -1;
        return int(paragraph->paragraph());
    }
    const auto *word = dynamic_cast<const WordItem *>(child);
    if (!word || word->view() != m_view || word->row() != m_row || word->word() >= childCount())
        return -1;
    return int(word->word());
}

bool shown(const QWidget *widget)
{
    return widget && !widget->isHidden();
}

class ViewItem : public QAccessibleWidget {
public:
    explicit ViewItem(TranscriptView *view) : QAccessibleWidget(view, QAccessible::Document) {}

    QAccessibleInterface *focusChild() const override { return keyStop(view()); }

    TranscriptView *view() const { return static_cast<TranscriptView *>(widget()); }

    // In reading order, as drawn from the top: what stands above the rows, the rows, and the
    // bubble by the selected words.
    std::vector<QAccessibleInterface *> above() const
    {
        std::vector<QAccessibleInterface *> items;
        TranscriptView *view = this->view();
        // It floats over the top of the view and takes the keyboard as it opens.
        if (shown(view->findBar()))
            items.push_back(QAccessible::queryAccessibleInterface(view->findBar()));
        if (shown(view->header()))
            items.push_back(QAccessible::queryAccessibleInterface(view->header()));
        items.push_back(partOf(view, Part::Heading));
        items.push_back(partOf(view, Part::Count));
        if (shown(view->findButton()))
            items.push_back(QAccessible::queryAccessibleInterface(view->findButton()));
        if (view->tip())
            items.push_back(partOf(view, Part::Tip));
        return items;
    }
    QAccessibleInterface *below() const
    {
        QWidget *bubble = view()->clipBubble();
        return shown(bubble) ? QAccessible::queryAccessibleInterface(bubble) : nullptr;
    }
    // The context menu, while it shows, after everything else.
    QAccessibleInterface *menu() const { return MenuAccessible::shownMenu(view()); }

    int childCount() const override
    {
        return int(above().size() + view()->rowCount()) + (below() ? 1 : 0) + (menu() ? 1 : 0);
    }
    QAccessibleInterface *child(int index) const override
    {
        const std::vector<QAccessibleInterface *> first = above();
        if (index < 0)
            return nullptr;
        if (size_t(index) < first.size())
            return first[size_t(index)];
        const qsizetype row = index - qsizetype(first.size());
        if (row < view()->rowCount())
            return turn(row);
        QAccessibleInterface *bubble = below();
        if (row == view()->rowCount() && bubble)
            return bubble;
        return row == view()->rowCount() + (bubble ? 1 : 0) ? menu() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        const std::vector<QAccessibleInterface *> first = above();
        if (const auto *item = dynamic_cast<const TurnItem *>(child))
            return item->view() == view() && item->row() < view()->rowCount() ? int(first.size() + item->row()) : -1;
        for (size_t i = 0; i < first.size(); ++i)
            if (first[i] == child)
                return int(i);
        QAccessibleInterface *bubble = below();
        if (bubble && child == bubble)
            return int(first.size() + view()->rowCount());
        if (QAccessibleInterface *shownMenu = menu(); shownMenu && child == shownMenu)
            return int(first.size() + view()->rowCount()) + (bubble ? 1 : 0);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The parts above the rows and the bubble; the rows are searched by position, not one
        // by one.
        if (QAccessibleInterface *bubble = below(); bubble && bubble->rect().contains(x, y))
            return bubble;
        for (QAccessibleInterface *item : above())
            if (item->rect().contains(x, y))
                return item;
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        for (qsizetype row = 0; row < view()->rowCount(); ++row) {
            const QRectF rect = view()->rowRect(row);
            if (rect.top() > local.y())
                break;
            if (rect.contains(local))
                return turn(row);
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Стенограмма");
        if (t == QAccessible::Description)
            return view()->turnCount();
        return QAccessibleWidget::text(t);
    }

private:
    QAccessibleInterface *turn(qsizetype row) const { return turnOf(view(), row); }
};

QAccessibleInterface *turnOf(TranscriptView *view, qsizetype row)
{
    Made &mine = made()[view];
    if (auto it = mine.turns.constFind(row); it != mine.turns.cend())
        return QAccessible::accessibleInterface(*it);
    auto *item = new TurnItem(view, row);
    mine.turns.insert(row, QAccessible::registerAccessibleInterface(item));
    return item;
}

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("TranscriptView"))
        return new ViewItem(static_cast<TranscriptView *>(widget));
    if (lender(widget))
        return new LentItem(widget);
    return nullptr;
}

} // namespace

namespace TranscriptAccessible {

void installFactory()
{
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}

void lend(TranscriptView *view, QWidget *widget)
{
    if (!widget || lender(widget) != view)
        return;
    QAccessibleInterface *said = QAccessible::queryAccessibleInterface(widget);
    if (said && said->parent() != QAccessible::queryAccessibleInterface(view))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(said));
}

void reordered(TranscriptView *view)
{
    if (!view)
        return;
    // A tip closed for good takes its parts with it.
    if (!view->tip()) {
        if (auto it = made().find(view); it != made().end()) {
            QList<QAccessible::Id> gone;
            for (Part part : {Part::TipMessage, Part::Tip})
                if (auto id = it->parts.constFind(int(part)); id != it->parts.cend())
                    gone << *id;
            for (Part part : {Part::TipMessage, Part::Tip})
                it->parts.remove(int(part));
            drop(gone);
        }
    }
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void renamed(TranscriptView *view, const QList<qsizetype> &rows)
{
    if (!view || !QAccessible::isActive())
        return;
    const auto it = made().constFind(view);
    if (it == made().cend())
        return;
    // Only a name a reader has asked for can be stale there: the speaker's, and those of the
    // turn and its text that say it.
    for (qsizetype row : rows) {
        QList<QAccessible::Id> stale;
        for (const TurnPart part : {TurnPart::Speaker, TurnPart::Text})
            if (const auto id = it->turnParts.constFind(qMakePair(row, int(part))); id != it->turnParts.cend())
                stale << *id;
        if (const auto id = it->turns.constFind(row); id != it->turns.cend())
            stale << *id;
        for (QAccessible::Id id : std::as_const(stale)) {
            QAccessibleEvent event(QAccessible::accessibleInterface(id), QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void focusMoved(TranscriptView *view)
{
    if (!view || !QAccessible::isActive())
        return;
    made()[view].reached.reset();
    if (QAccessibleInterface *stop = keyStop(view)) {
        QAccessibleEvent event(stop, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void caretMoved(TranscriptView *view, qsizetype row, qsizetype offset, bool selection)
{
    if (!view || !QAccessible::isActive() || row < 0 || row >= view->rowCount())
        return;
    turnOf(view, row);
    QAccessibleInterface *text = partOfTurn(view, row, TurnPart::Text);
    if (selection) {
        const std::optional<TextRange> range = view->selectionIn(row);
        QAccessibleTextSelectionEvent event(text, range ? int(range->position) : -1, range ? int(range->end()) : -1);
        event.setCursorPosition(int(offset));
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleTextCursorEvent event(text, int(offset));
    QAccessible::updateAccessibility(&event);
}

void wordReached(TranscriptView *view, qsizetype row, qsizetype word, qsizetype offset, bool unselected)
{
    if (!view || !QAccessible::isActive() || row < 0 || row >= view->rowCount())
        return;
    // A reader speaks the character at the caret after Left or Right, and the caret here moves
    // by words: the word's link takes the focus instead, and the reader says the word. A move of
    // the caret told as well would take the reader back to the text and its one letter.
    QAccessibleInterface *link = wordOf(view, row, word);
    if (!link) {
        caretMoved(view, row, offset, unselected);
        return;
    }
    if (unselected) {
        // The reader keeps what it was told is selected, and says that it went.
        turnOf(view, row);
        QAccessibleTextSelectionEvent gone(partOfTurn(view, row, TurnPart::Text), -1, -1);
        gone.setCursorPosition(int(offset));
        QAccessible::updateAccessibility(&gone);
    }
    made()[view].reached = qMakePair(row, word);
    QAccessibleEvent event(link, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void forgetRows(TranscriptView *view)
{
    const auto it = made().find(view);
    if (it == made().end())
        return;
    const QList<QAccessible::Id> words = it->words.values();
    const QList<QAccessible::Id> paragraphs = it->paragraphs.values();
    const QList<QAccessible::Id> parts = it->turnParts.values();
    const QList<QAccessible::Id> turns = it->turns.values();
    it->words.clear();
    it->paragraphs.clear();
    it->turnParts.clear();
    it->turns.clear();
    it->reached.reset();
    drop(words);
    drop(paragraphs);
    drop(parts);
    drop(turns);
}

void forget(TranscriptView *view)
{
    const auto it = made().find(view);
    if (it == made().end())
        return;
    const Made mine = *it;
    made().erase(it);
    drop(mine.words.values());
    drop(mine.paragraphs.values());
    drop(mine.turnParts.values());
    drop(mine.turns.values());
    drop(mine.parts.values());
}

} // namespace TranscriptAccessible
