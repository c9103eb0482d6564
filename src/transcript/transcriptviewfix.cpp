// TranscriptView's word correction: the popover over the word, how often the word occurs, and
// writing the correction into the meeting and the glossary.
//
// The popover stays with the word the user clicked, not with a place in the list: turns that
// change under it (a merge or a correction written and read back, a failed write taken back)
// move it to where that word now stands, and close it when the word is no longer the one
// clicked. Counting the word and correcting it go through the meeting's turns, which a long
// meeting holds by the thousand, so both are worked out on the bulk pool: the count shows
// when it is known, and the correction lands once worked out, also when the page has gone
// meanwhile.
#include "transcript/transcriptview.h"

#include "library/glossary.h"
#include "library/meeting.h"
#include "transcript/transcriptaccessible.h"
#include "transcript/wordfixview.h"
#include "ui/popover.h"

void TranscriptView::setFixing(std::optional<WordFix> fixing)
{
    // A word that is not where the fix says is not offered for correction.
    std::optional<WordCorrection::Place> place =
        fixing && m_meeting ? WordCorrection::place(m_meeting->turns(), fixing->turn, fixing->word, fixing->text)
                            : std::nullopt;
    if (!place)
        fixing.reset();
    if (fixing == m_fixing)
        return;
    m_fixing = std::move(fixing);
    m_fixPlace = std::move(place);
    if (m_fixPopover) {
        Popover *open = m_fixPopover;
        m_fixPopover = nullptr;
        disconnect(open, nullptr, this, nullptr);
        open->dismiss();
    }
    if (m_fixing)
        openFix();
    else
        m_fixByKeys = false;
    Q_EMIT fixingChanged();
}

void TranscriptView::tellCaretWord()
{
    const std::optional<qsizetype> word = hasFocus() && m_caretShown && m_keyPart == KeyPart::Text ? caretWord()
                                                                                                    : std::nullopt;
    if (word)
        TranscriptAccessible::wordReached(this, m_caret->row, *word, caretOffset(m_caret->row).value_or(0));
}

void TranscriptView::correctWord(qsizetype row, qsizetype word)
{
    if (row < 0 || row >= rowCount() || word < 0 || word >= wordCount(row))
        return;
    // The popover gives the keyboard back to what had it as it opened.
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    if (!caret() || m_caret->row != row || m_keyPart != KeyPart::Text || caretWord() != word)
        setCaret(row, word);
    m_fixByKeys = false;
    press(turnId(row), word, true);
    m_fixByKeys = m_fixing.has_value();
}

void TranscriptView::openFix()
{
    const quint64 opening = ++m_fixOpenings;
    auto *view = new WordFixView(m_fixing->text, std::nullopt);
    connect(view, &WordFixView::applied, this, [this, opening](const QString &replacement, bool everywhere, bool remember) {
        if (opening == m_fixOpenings && m_fixing) {
            const WordFix fix = *m_fixing;
            apply(fix, replacement, everywhere, remember);
        }
    });
    connect(view, &WordFixView::dismissed, this, [this, opening] {
        if (opening == m_fixOpenings)
            setFixing(std::nullopt);
    });
    // Over the word, or over its turn's text when the word has no place of its own.
    m_fixPopover = Popover::open(view, viewport(), [this]() -> std::optional<QRect> {
        if (const std::optional<QRectF> word = fixRect())
            return word->toAlignedRect();
        const std::optional<qsizetype> row = m_fixing ? rowOfTurn(m_fixing->turn) : std::nullopt;
        return row ? std::optional<QRect>(textRect(*row).toAlignedRect()) : std::nullopt;
    });
    if (m_fixPopover)
        connect(m_fixPopover, &Popover::closed, this, [this, opening] {
            m_fixPopover = nullptr;
            if (opening == m_fixOpenings)
                setFixing(std::nullopt);
        });
    countFixWord();
}

void TranscriptView::countFixWord()
{
    auto *panel = m_fixPopover ? qobject_cast<WordFixView *>(m_fixPopover->content()) : nullptr;
    if (!panel || !m_meeting || !m_fixing)
        return;
    const QString word = m_fixing->text;
    // A count the turns changed under is dropped: the change counts again.
    WordCorrection::overTurns<qsizetype>(
        m_meeting, panel, WordCorrection::Stale::Dropped, {},
        [word](const QList<Turn> &turns) { return WordCorrection::count(turns, word); },
        [panel](const QList<Turn> &, const qsizetype &count) { panel->setOccurrences(count); });
}

void TranscriptView::followFix()
{
    if (!m_fixing || !m_fixPlace || !m_meeting)
        return;
    const std::optional<qsizetype> turn = WordCorrection::find(m_meeting->turns(), *m_fixPlace, m_fixing->word);
    if (!turn) {
        setFixing(std::nullopt);
        return;
    }
    if (*turn != m_fixing->turn) {
        m_fixing->turn = *turn;
        if (m_fixPopover)
            m_fixPopover->reposition();
        Q_EMIT fixingChanged();
    }
    countFixWord();
}

namespace {

// A correction to remember in the glossary: the word as typed, and the word it was heard as.
struct Learning {
    QPointer<Glossary> glossary;
    QString term;
    QString heard;
};

// Adds the correction to the glossary; a refusal is told through `view` while it is there.
void learn(const std::optional<Learning> &learning, const QPointer<TranscriptView> &view)
{
    if (!learning || !learning->glossary)
        return;
    // A text the glossary's lines cannot hold is refused; the transcript stays corrected.
    if (QString error; !learning->glossary->add(learning->term, learning->heard, &error) && view)
        Q_EMIT view->notice(error);
}

} // namespace

void TranscriptView::apply(const WordFix &asked, const QString &replacement, bool everywhere, bool remember)
{
    // A copy: `asked` may be the pending fix itself, which goes next.
    const WordFix fix = asked;
    const std::optional<WordCorrection::Place> place =
        m_fixing && fix == *m_fixing
            ? m_fixPlace
            : (m_meeting ? WordCorrection::place(m_meeting->turns(), fix.turn, fix.word, fix.text) : std::nullopt);
    // The keys asked for it: the keyboard comes back to the word as the popover goes, and hears
    // the word once the rows show what the correction made of it.
    const bool keys = m_fixByKeys;
    setFixing(std::nullopt);
    if (!m_meeting)
        return;
    const std::optional<Learning> learning = remember && !replacement.isEmpty() && m_glossary
                                                 ? std::optional(Learning{m_glossary, replacement, fix.text})
                                                 : std::nullopt;
    const QPointer<TranscriptView> self(this);
    // The word clicked, and no other, found by what it is where it is then; or the word
    // everywhere. Nothing to correct when the word alone is not where it was, and the glossary
    // learns it all the same.
    if (!everywhere && !place) {
        learn(learning, self);
        return;
    }
    const QString word = fix.text;
    const qsizetype index = fix.word;
    const QPointer<Meeting> meeting(m_meeting);
    ++m_correcting;
    const auto settled = [self, keys] {
        if (self && keys)
            self->tellCaretWord();
    };
    // The meeting holds the work: a page closed meanwhile does not lose the correction, and
    // neither does a quit that comes before it shows.
    WordCorrection::overTurns<PreparedEdit>(
        m_meeting, m_meeting, WordCorrection::Stale::WorkedAgain,
        WordCorrection::AtQuit{SegmentsWriter::lostCorrection(*m_meeting)},
        [everywhere, word, index, place, replacement](const QList<Turn> &turns) {
            return everywhere ? WordCorrection::everywhere(turns, word, replacement)
                              : WordCorrection::one(turns, *place, index, word, replacement);
        },
        [self, meeting, place, index, learning, settled](const QList<Turn> &, const PreparedEdit &edit) {
            if (self) {
                --self->m_correcting;
                self->land(place, index, edit, [self, learning] { learn(learning, self); }, settled);
            } else if (!edit.changes.isEmpty()) {
                // The page went; the meeting still takes the correction, and a refusal is
                // the library's to tell.
                meeting->edit(edit, nullptr, [self, learning](bool held) {
                    if (held)
                        learn(learning, self);
                });
            } else {
                learn(learning, self);
            }
        });
}

void TranscriptView::land(const std::optional<WordCorrection::Place> &place, qsizetype word, const PreparedEdit &edit,
                          const std::function<void()> &held, const std::function<void()> &settled)
{
    // Nothing changed, nothing to write: a file that cannot be written is no failure then.
    if (edit.changes.isEmpty()) {
        held();
        settled();
    } else {
        // The corrected word stays where the reader saw it, whatever the edit did to the rows
        // above it; a word out of view leaves the reader's place to the rows at the top.
        std::optional<std::pair<qsizetype, qreal>> keep;
        if (const std::optional<qsizetype> turn = place ? WordCorrection::find(edit.from, *place, word) : std::nullopt) {
            const std::optional<qsizetype> row = rowOfTurn(*turn);
            const QRectF seen = row ? rowRect(*row) : QRectF();
            if (seen.intersects(viewport()->rect()))
                keep = std::pair(*turn, seen.top());
        }
        // What goes with the correction follows only once the file holds it: one the disk
        // refuses is taken back whole.
        // The rows are made anew as the correction shows and again as the write lands, and what
        // assistive technology was told of the old ones goes with them.
        const auto landed = [held, settled](bool written) {
            if (written)
                held();
            settled();
        };
        if (QString error; !m_meeting->edit(edit, &error, landed)) {
            Q_EMIT notice(error);
            settled();
        }
        if (keep)
            keepRowAt(keep->first, keep->second);
    }
    if (m_find)
        m_find->search(m_meeting->turns(), true);
}
