// TranscriptView's word correction: the popover over the word, how often the word occurs, and
// writing the correction into the meeting and the glossary.
#include "transcript/transcriptview.h"

#include "library/glossary.h"
#include "library/meeting.h"
#include "library/wordfind.h"
#include "transcript/wordfixview.h"
#include "ui/popover.h"

void TranscriptView::setFixing(std::optional<WordFix> fixing)
{
    if (fixing == m_fixing)
        return;
    m_fixing = std::move(fixing);
    if (m_fixPopover) {
        Popover *open = m_fixPopover;
        m_fixPopover = nullptr;
        disconnect(open, nullptr, this, nullptr);
        open->dismiss();
    }
    if (m_fixing)
        openFix();
    Q_EMIT fixingChanged();
}

void TranscriptView::openFix()
{
    const WordFix fix = *m_fixing;
    auto *view = new WordFixView(fix.text, occurrences(fix.text));
    connect(view, &WordFixView::applied, this, [this, fix](const QString &replacement, bool everywhere, bool remember) {
        apply(fix, replacement, everywhere, remember);
    });
    connect(view, &WordFixView::dismissed, this, [this, fix] {
        if (m_fixing == fix)
            setFixing(std::nullopt);
    });
    // Over the word, or over its turn's text when the word has no place of its own.
    m_fixPopover = Popover::open(view, viewport(), [this, turn = fix.turn]() -> std::optional<QRect> {
        if (const std::optional<QRectF> word = fixRect())
            return word->toAlignedRect();
        const std::optional<qsizetype> row = rowOfTurn(turn);
        return row ? std::optional<QRect>(textRect(*row).toAlignedRect()) : std::nullopt;
    });
    if (m_fixPopover)
        connect(m_fixPopover, &Popover::closed, this, [this, fix] {
            m_fixPopover = nullptr;
            if (m_fixing == fix)
                setFixing(std::nullopt);
        });
}

qsizetype TranscriptView::occurrences(const QString &word) const
{
    if (!m_meeting)
        return 0;
    qsizetype count = 0;
    // Counted where the popover opens, on the GUI thread: a long meeting's turns are not cut
    // into words for it.
    for (const Turn &turn : m_meeting->turns())
        count += WordFind::equalTo(turn.text, word).size();
    return count;
}

void TranscriptView::apply(const WordFix &fix, const QString &replacement, bool everywhere, bool remember)
{
    setFixing(std::nullopt);
    if (!m_meeting)
        return;
    QList<Meeting::TextChange> changes;
    for (const Turn &turn : m_meeting->turns()) {
        if (!everywhere && turn.id != fix.turn)
            continue;
        const std::optional<qsizetype> at = everywhere ? std::nullopt : std::optional<qsizetype>(fix.word);
        const QString text = Glossary::replacing(fix.text, turn.text, at, replacement);
        if (text != turn.text)
            changes.append({turn, text});
    }
    // Nothing changed, nothing to write: a file that cannot be written is no failure then.
    if (!changes.isEmpty()) {
        // The corrected word stays where the reader saw it, whatever the edit did to the rows
        // above it; a word out of view leaves the reader's place to the rows at the top.
        const std::optional<qsizetype> row = rowOfTurn(fix.turn);
        const QRectF seen = row ? rowRect(*row) : QRectF();
        const std::optional<qreal> seenAt =
            seen.intersects(viewport()->rect()) ? std::optional<qreal>(seen.top()) : std::nullopt;
        if (QString error; !m_meeting->edit(changes, &error))
            Q_EMIT notice(error);
        if (seenAt)
            keepRowAt(fix.turn, *seenAt);
    }
    if (m_find)
        m_find->search(m_meeting->turns(), true);
    if (remember && !replacement.isEmpty() && m_glossary) {
        // A text the glossary's lines cannot hold is refused; the transcript is corrected all the
        // same.
        if (QString error; !m_glossary->add(replacement, fix.text, &error))
            Q_EMIT notice(error);
    }
}
