// TranscriptView's part in find: the find state it is lent, the bar that slides in over its top,
// the highlights of the matches and the scroll to the current one.
#include "transcript/transcriptview.h"

#include "library/meeting.h"
#include "transcript/findbar.h"
#include "transcript/transcriptfind.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

void TranscriptView::setFind(TranscriptFind *find)
{
    if (m_find)
        m_find->disconnect(this);
    delete m_findBar;
    m_findBar = nullptr;
    m_find = find;
    m_findButton->setEnabled(find != nullptr);
    m_findButton->setVisible(find != nullptr);
    if (!m_find) {
        refreshFound();
        return;
    }
    connect(m_findButton, &QAbstractButton::clicked, m_find, &TranscriptFind::show, Qt::UniqueConnection);
    connect(m_find, &TranscriptFind::queryChanged, this, [this] {
        if (m_meeting)
            m_find->search(m_meeting->turns(), false);
    });
    connect(m_find, &TranscriptFind::openChanged, this, [this](bool open) {
        showFindBar(open);
        refreshFound();
    });
    connect(m_find, &TranscriptFind::matchesChanged, this, &TranscriptView::refreshFound);
    connect(m_find, &TranscriptFind::currentChanged, this, &TranscriptView::refreshFound);
    connect(m_find, &TranscriptFind::jumpsChanged, this, &TranscriptView::scrollToMatch);
    m_searched = false;
    if (isVisible() && m_meeting) {
        m_searched = true;
        m_find->search(m_meeting->turns(), false);
    }
    showFindBar(m_find->isOpen());
    refreshFound();
    placeFindButton();
    placeBubble();
}

void TranscriptView::refreshFound()
{
    const QHash<qsizetype, QList<TextRange>> byTurn = m_find ? m_find->byTurn() : QHash<qsizetype, QList<TextRange>>();
    const std::optional<TranscriptFind::Match> current = m_find ? m_find->currentMatch() : std::nullopt;
    bool changed = false;
    for (Row &row : m_rows) {
        const qsizetype id = row.text.turn.id;
        QList<TextRange> found = byTurn.value(id);
        std::optional<TextRange> match;
        if (current && current->turn == id)
            match = current->range;
        if (found == row.text.found && match == row.text.currentMatch)
            continue;
        row.text.found = std::move(found);
        row.text.currentMatch = match;
        // Highlights change no height: the row keeps its measure, and its lines keep their places
        // and take the new marks when next drawn (a long turn is not laid out again from its top).
        row.shown.reset();
        if (!row.layout || !row.layout->remark(shownOf(qsizetype(&row - m_rows.data())).text)) {
            row.layout.reset();
            row.box.layout.reset();
        }
        changed = true;
    }
    if (changed)
        viewport()->update();
}

void TranscriptView::scrollToMatch()
{
    if (!m_find || !m_meeting)
        return;
    const std::optional<TranscriptFind::Match> match = m_find->currentMatch();
    if (!match)
        return;
    const std::optional<qsizetype> row = rowOfTurn(match->turn);
    if (!row)
        return;
    m_matchPending = false;
    // The row shows the match as the current one before the view goes to it.
    refreshFound();
    const std::optional<SpokenGlow::Spot> spot = currentMatchSpot(*row);
    if (!spot)
        return;
    const Shown &shown = shownOf(*row);
    const double share = double(shown.paragraphs.at(spot->paragraph).position + spot->range.position)
        / double(std::max<qsizetype>(shown.text.text.size(), 1));
    const TurnLayout &layout = layoutOf(*row);
    if (spot->paragraph >= layout.paragraphCount()) {
        // Beyond what a long turn has laid out so far: the view goes to where the match will
        // stand by its place in the text, and on to the match itself once its lines are there.
        scroll(match->turn, share, false);
        m_matchPending = !layout.isComplete();
        if (m_matchPending)
            m_steps->start();
        return;
    }
    // The match's line is kept clear of the find bar.
    scroll(match->turn, share, true, std::nullopt, spot);
}

std::optional<QRectF> TranscriptView::currentMatchRect()
{
    const std::optional<TranscriptFind::Match> match = m_find ? m_find->currentMatch() : std::nullopt;
    const std::optional<qsizetype> row = match ? rowOfTurn(match->turn) : std::nullopt;
    const std::optional<SpokenGlow::Spot> spot = row ? currentMatchSpot(*row) : std::nullopt;
    if (!spot)
        return std::nullopt;
    updateTops();
    const std::optional<QRectF> rect = SpokenGlow::rect(*spot, layoutOf(*row));
    if (!rect)
        return std::nullopt;
    return rect->translated(textRect(*row).topLeft());
}

std::optional<SpokenGlow::Spot> TranscriptView::currentMatchSpot(qsizetype row)
{
    const Shown &shown = shownOf(row);
    const QList<ComposedText::Span> current = shown.text.marked(ComposedText::Mark::Current);
    if (current.isEmpty())
        return std::nullopt;
    const TextRange range = current.constFirst().range;
    const auto after = std::upper_bound(shown.paragraphs.cbegin(), shown.paragraphs.cend(), range.position,
                                        [](qsizetype at, const TextRange &paragraph) { return at < paragraph.position; });
    if (after == shown.paragraphs.cbegin())
        return std::nullopt;
    const auto holding = std::prev(after);
    return SpokenGlow::Spot{qsizetype(holding - shown.paragraphs.cbegin()),
                            {range.position - holding->position, range.length}};
}

void TranscriptView::showFindBar(bool open)
{
    if (open && !m_findBar && m_find) {
        // Made when first opened: most pages are never searched.
        m_findBar = new FindBar(m_find, this);
        m_findFade = new QGraphicsOpacityEffect(m_findBar);
        m_findBar->setGraphicsEffect(m_findFade);
    }
    if (!m_findBar)
        return;
    if (open) {
        m_findBar->show();
        m_findBar->raise();
    }
    if (!open)
        m_findIn = false;
    m_findMotion.retarget(open ? 1.0 : 0.0);
    placeFindBar();
}

void TranscriptView::placeFindBar()
{
    if (!m_findBar)
        return;
    const QSize size = m_findBar->sizeHint();
    const QRect area = viewport()->geometry();
    // It slides down from above the top edge, fading in as it comes, until its capsule (not the
    // shadow's room around it) stands findBarTop below the edge.
    const qreal shown = m_findShown;
    const qreal top = area.top() + findBarTop - m_findBar->capsule().top();
    const qreal y = -size.height() + (top + size.height()) * shown;
    m_findBar->setGeometry(area.left() + (area.width() - size.width()) / 2, int(std::lround(y)), size.width(),
                           size.height());
    m_findFade->setOpacity(std::clamp(shown, 0.0, 1.0));
    // The fade serves the way in and out only: once the bar has come fully in it is drawn as
    // itself, also while the spring overshoots and settles, which keeps it in its place when the
    // window is rendered at another pixel ratio (an effect's picture is placed by the ratio's
    // multiple of its offset there).
    if (shown >= 1)
        m_findIn = true;
    m_findFade->setEnabled(!m_findIn);
    if (shown <= 0.001 && !(m_find && m_find->isOpen())) {
        const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
        m_findBar->hide();
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
    }
}
