// TranscriptView's rows under the pointer and the keyboard: how each row looks and what moves in
// it (the spoken word's pill and the ghost), word links, the parts of a row under the pointer, the
// hover, Alt, the clip offers and the correction's anchor.
#include "transcript/transcriptview.h"

#include "clips/views/clipbubble.h"

#include "library/meeting.h"
#include "player/player.h"
#include "services/reducemotion.h"
#include "services/tips.h"
#include "transcript/wordpointer.h"
#include "ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

// ---- the rows' looks and motions --------------------------------------------------------------

std::optional<qsizetype> TranscriptView::rowOfTurn(qsizetype turn) const
{
    // Turn ids are their places in the list; a list edited out of order is searched.
    if (turn >= 0 && turn < rowCount() && m_rows[size_t(turn)].text.turn.id == turn)
        return turn;
    // The fallback walks the whole list and takes the first row with this id. If rows 0 to 2 hold
    // ids 0, 1 and 5, turn 5 fails the check above and is found here as row 2.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].text.turn.id == turn)
            return qsizetype(i);
    return std::nullopt;
}

// Gathers what TurnRow needs to lay out a row. speakerRect and timeRect build on it too, so a
// field added here can also move the areas that answer to the pointer. The index is not checked:
// callers must pass a row that exists.
TurnRow::Look TranscriptView::lookOf(qsizetype row)
{
    const Row &r = m_rows[size_t(row)];
    TurnRow::Look look;
    look.color = r.text.color;
    look.name = r.name;
    look.hasSpeaker = r.text.turn.speaker.has_value();
    look.time = r.time;
    look.current = currentAmount(row);
    look.isCurrent = m_current == row;
    look.hovered = m_hoverRow == row;
    look.playing = m_player && m_player->isPlaying();
    return look;
}

// The highlight crossfades between two rows with one number. At m_currentAmount 0.25 the current
// row gets 0.25 and the one before it 0.75, so the two shares always add up to 1; other rows get
// 0.
qreal TranscriptView::currentAmount(qsizetype row) const
{
    if (m_current == row)
        return m_currentAmount;
    if (m_previousCurrent == row)
        return 1 - m_currentAmount;
    return 0;
}

// Makes a row's motion on first use and hands back the same one until it is dropped. Callers that
// have nothing new to show ask motion() first, so that idle rows don't each gain an object.
TurnRowMotion *TranscriptView::motionOf(qsizetype row)
{
    auto it = m_motions.find(row);
    if (it != m_motions.end())
        return it->second.get();
    auto motion = std::make_unique<TurnRowMotion>(m_clock);
    // The lambda keeps a plain pointer because the unique_ptr is moved into the map below. The
    // object itself stays where it is, and its connection ends when it is destroyed.
    const TurnRowMotion *moving = motion.get();
    connect(motion.get(), &TurnRowMotion::changed, this, [this, row, moving] {
        repaintRow(row);
        // Once it shows nothing and moves no more, it goes (not while it is telling of it).
        if (moving->atRest())
            QTimer::singleShot(0, this, &TranscriptView::dropRestingMotions);
    });
    return m_motions.emplace(row, std::move(motion)).first->second.get();
}

// Looks a motion up without making one; null means the row has nothing moving or showing.
const TurnRowMotion *TranscriptView::motion(qsizetype row) const
{
    auto it = m_motions.find(row);
    return it == m_motions.end() ? nullptr : it->second.get();
}

void TranscriptView::dropRestingMotions()
{
    for (auto it = m_motions.begin(); it != m_motions.end();) {
        // The current row and the row under the pointer keep their motions even at rest, as
        // followWord and hover are likely to need them again at once. erase() hands back the next
        // entry, so the loop steps forward only when nothing was removed.
        if (it->second->atRest() && it->first != m_current && it->first != m_pointerRow)
            it = m_motions.erase(it);
        else
            ++it;
    }
}

QList<SpokenGlow::Stroke> TranscriptView::glowStrokes(qsizetype row)
{
    const TurnRowMotion *moving = motion(row);
    if (!moving || row < 0 || row >= rowCount())
        return {};
    updateTops();
    const SpokenGlow::Look glow = SpokenGlow::Look::of(m_rows[size_t(row)].text.color.current(), Theme::isDark());
    return SpokenGlow::strokes(moving->glide(), moving->ghost(), m_editing, glow, layoutOf(row));
}

// Points the current row's pill at the word being spoken at the player's time. It does nothing
// while m_links is set, and it relies on m_current, so cueMoved calls it only after changing the
// row.
void TranscriptView::followWord()
{
    if (!m_player || !m_current || m_links)
        return;
    const qsizetype row = *m_current;
    if (row < 0 || row >= rowCount())
        return;
    const Turn &turn = m_rows[size_t(row)].text.turn;
    std::optional<SpokenGlow::Spot> target;
    if (const std::optional<qsizetype> word = turn.word(m_player->time())) {
        Row &r = m_rows[size_t(row)];
        r.box.refresh(turn.text);
        // The turn's word index is checked against the spots found in the text, because the two
        // need not agree in number. An index outside them leaves the target empty, just as silence
        // between words does.
        if (*word >= 0 && *word < r.box.spots.size())
            target = r.box.spots.at(*word);
    }
    // With no word to show, an existing motion must still be told so that its pill can fade, but
    // there is no point in creating one only to tell it nothing.
    if (!target && !motion(row))
        return;
    motionOf(row)->follow(target);
}

void TranscriptView::cueMoved(std::optional<qsizetype> cue)
{
    // A cue whose turn has no row counts as no cue at all, so the highlight then leaves the old
    // row without entering another.
    const std::optional<qsizetype> row = cue ? rowOfTurn(*cue) : std::nullopt;
    if (row == m_current)
        return;
    // The row left behind lets its pill fade out on the last word.
    if (m_current)
        if (auto it = m_motions.find(*m_current); it != m_motions.end())
            it->second->follow(std::nullopt);
    // Both rows are repainted before the fields change. With row 5 current and row 4 fading, a
    // move to row 6 makes 5 the previous one and drops 4 straight to 0, so 4 would otherwise keep
    // its last painted tint.
    repaintRow(m_current);
    repaintRow(m_previousCurrent);
    m_previousCurrent = m_current;
    m_current = row;
    m_currentMotion.reset(0.0);
    // Set by hand so that the amounts fit the new pair of rows at once: the new row starts at 0
    // and the one left behind at 1, before the animation's first step.
    m_currentAmount = 0;
    m_currentMotion.animate(0.0, 1.0);
    followWord();
    repaintRow(m_current);
}

// ---- links and presses ---------------------------------------------------------------------

std::optional<std::pair<qsizetype, qsizetype>> TranscriptView::parseWordLink(const QString &address)
{
    // Read from the text as written: QUrl would take a numeric host for an IPv4 address.
    static const QString scheme = QStringLiteral("talvoren-word://");
    if (!address.startsWith(scheme, Qt::CaseInsensitive))
        return std::nullopt;
    QStringView rest = QStringView(address).mid(scheme.size());
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        rest = rest.left(end);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    auto parse = [](QStringView text) -> std::optional<qsizetype> {
        // The pattern admits only an optional sign and ASCII digits, so empty text, spaces and
        // other digits are refused. A number too long for 64 bits passes it and is caught by ok
        // instead.
        if (!number.match(text.toString()).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        return ok ? std::optional<qsizetype>(value) : std::nullopt;
    };
    const std::optional<qsizetype> turn = parse(rest.left(slash));
    // The turn stands before the first slash and the word after the last, so anything between them
    // is ignored: "12/a/3" reads as 12 and 3, while "12/" has no word and fails.
    const std::optional<qsizetype> word = parse(rest.mid(rest.lastIndexOf(u'/') + 1));
    if (!turn || !word)
        return std::nullopt;
    return std::pair{*turn, *word};
}

// Answers whether the address is a word link, not whether anything was pressed: a link that
// arrives during a mouse event is still Handled, though press() is skipped.
TranscriptView::LinkAnswer TranscriptView::word(const QString &address)
{
    const std::optional<std::pair<qsizetype, qsizetype>> link = parseWordLink(address);
    if (!link)
        return LinkAnswer::NotOurs;
    // A click's own link activation: the word pointer acts on the click instead.
    if (!m_inMouseEvent)
        press(link->first, link->second, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
    return LinkAnswer::Handled;
}

void TranscriptView::listen(qsizetype turn)
{
    if (!m_meeting || !m_player)
        return;
    const std::optional<qsizetype> row = rowOfTurn(turn);
    if (!row)
        return;
    playFrom(m_rows[size_t(*row)].text.turn.start);
}

bool TranscriptView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Leave:
        unhover();
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        // partAt fills this in only when the point lies in a row, and the cases that use it are
        // reached only then.
        qsizetype row = -1;
        QString text;
        QRectF area;
        switch (partAt(help->pos(), &row)) {
        case RowPart::Speaker:
            text = TurnRow::speakerHelp;
            area = speakerRect(row);
            break;
        case RowPart::Time:
            text = TurnRow::timeHelp;
            area = timeRect(row);
            break;
        case RowPart::Text:
            text = QStringLiteral("Нажми на слово — слушать с этого места; Alt-клик или двойной клик — исправить "
                                  "слово");
            area = textRect(row);
            break;
        default:
            break;
        }
        // The event is ignored but true is still returned, so the base class gets no chance to
        // show a tip of its own.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Passing the part's rectangle makes Qt take the tip away once the pointer leaves that
            // part, so a tip for the name doesn't linger over the text.
            QToolTip::showText(help->globalPos(), text, viewport(), area.toAlignedRect());
        }
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- the pointer over the rows ---------------------------------------------------------------

TranscriptView::RowPart TranscriptView::partAt(const QPointF &point, qsizetype *row)
{
    // The point is in viewport coordinates while rowAt wants the place in the whole scrolled list:
    // with m_y at 300, a point at 40 asks for 340. The rectangles below are in viewport
    // coordinates again.
    const std::optional<qsizetype> at = rowAt(point.y() + m_y);
    if (!at)
        return RowPart::None;
    const QRectF rect = rowRect(*at);
    if (!rect.contains(point))
        return RowPart::None;
    // Written for every part including plain Row, and left untouched for None. The tests below run
    // in order, so where areas overlap the name wins over the time, and the time over the text.
    if (row)
        *row = *at;
    if (speakerRect(*at).contains(point))
        return RowPart::Speaker;
    if (timeRect(*at).contains(point))
        return RowPart::Time;
    if (textRect(*at).contains(point))
        return RowPart::Text;
    return RowPart::Row;
}

QRectF TranscriptView::speakerRect(qsizetype row)
{
    if (row < 0 || row >= rowCount())
        return {};
    const QRectF r = rowRect(row);
    // TurnRow measures from the row's own corner; the shift puts the result in viewport
    // coordinates, where partAt compares it with the pointer.
    return TurnRow::nameRect(lookOf(row), r.width()).translated(r.topLeft());
}

QRectF TranscriptView::timeRect(qsizetype row)
{
    if (row < 0 || row >= rowCount())
        return {};
    const QRectF r = rowRect(row);
    return TurnRow::timeRect(lookOf(row), r.width()).translated(r.topLeft());
}

QString TranscriptView::speakerName(qsizetype row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].name : QString();
}

QString TranscriptView::startTime(qsizetype row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].time : QString();
}

bool TranscriptView::hasSpeaker(qsizetype row) const
{
    return row >= 0 && row < rowCount() && m_rows[size_t(row)].text.turn.speaker.has_value();
}

qsizetype TranscriptView::turnId(qsizetype row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].text.turn.id : -1;
}

void TranscriptView::revealButtons(qsizetype row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Scrolls only if the name or the time is not wholly inside the clear band, so moving between
    // rows already in view leaves the list still.
    const QRectF band = clearBand();
    if (band.contains(speakerRect(row)) && band.contains(timeRect(row)))
        return;
    scroll(turnId(row), 0, false);
}

void TranscriptView::nameSpeaker(qsizetype row)
{
    // hasSpeaker also checks the range, so the index in the next line needs no check of its own.
    if (hasSpeaker(row))
        Q_EMIT renameRequested(m_rows[size_t(row)].text.turn.id, speakerRect(row));
}

void TranscriptView::hover(const QPointF &point)
{
    m_pointer = point;
    qsizetype row = -1;
    const RowPart part = partAt(point, &row);
    // Turns "no row" into an empty optional, so the -1 above is never stored as a hovered row.
    const std::optional<qsizetype> hovered = part == RowPart::None ? std::nullopt : std::optional<qsizetype>(row);
    if (hovered != m_hoverRow) {
        repaintRow(m_hoverRow);
        m_hoverRow = hovered;
        repaintRow(m_hoverRow);
    }
    // The pointer over a row's text, and the word under it: none while a button is held, so
    // the ghost fades during drags.
    const std::optional<qsizetype> pointer = part == RowPart::Text ? hovered : std::nullopt;
    // The row the pointer has left must be told to let its ghost go, since the code further down
    // speaks only to the row now under the pointer.
    if (pointer != m_pointerRow && m_pointerRow)
        if (auto it = m_motions.find(*m_pointerRow); it != m_motions.end())
            it->second->setHoverWord(std::nullopt);
    m_pointerRow = pointer;
    // Alt is read afresh on each move, which also catches a change whose key event never came
    // through eventFilter.
    setEditing(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
    refreshCursor();
    if (!pointer || m_links)
        return;
    std::optional<SpokenGlow::Spot> word;
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        Row &r = m_rows[size_t(*pointer)];
        layoutOf(*pointer);
        word = r.box.word(point - textRect(*pointer).topLeft(), r.text.turn.text);
    }
    if (word || motion(*pointer))
        motionOf(*pointer)->setHoverWord(word);
}

void TranscriptView::unhover()
{
    m_pointer.reset();
    m_lastWord.reset();
    // While the button is held the pointer is still the view's, wherever it is.
    if (m_morph && !m_wordPointer->isPressed())
        m_morph->leave(viewport());
    repaintRow(m_hoverRow);
    m_hoverRow.reset();
    if (m_pointerRow)
        if (auto it = m_motions.find(*m_pointerRow); it != m_motions.end())
            it->second->setHoverWord(std::nullopt);
    m_pointerRow.reset();
}

void TranscriptView::setEditing(bool editing)
{
    // A held Alt key repeats its press, and the filter may see one key event at several objects;
    // the early return keeps those from repainting anything.
    if (editing == m_editing)
        return;
    m_editing = editing;
    for (const auto &[row, motion] : m_motions)
        if (!motion->ghost().atRest())
            repaintRow(row);
    // Over a word the paw pounces (or lets go).
    refreshCursor();
}

// ---- clip offers and the correction's anchor -------------------------------------------------

void TranscriptView::propose(qsizetype turn, std::optional<WordRange> words, bool back)
{
    const std::optional<qsizetype> row = rowOfTurn(turn);
    if (!row || !m_meeting)
        return;
    Row &r = m_rows[size_t(*row)];
    r.box.refresh(r.text.turn.text);
    updateTops();
    const TurnLayout *layout = words ? &layoutOf(*row) : nullptr;
    // The clip source is built only when the offer would change and the one kept belongs to a
    // different turn. The whole turn is compared, so an edit to it also calls for a new source.
    if (words && (!r.offer || r.offer->words != *words || r.offer->above != back)
        && (!r.clips || r.clipsTurn != r.text.turn)) {
        r.clips = ClipSource::make(*m_meeting, r.text.turn);
        r.clipsTurn = r.text.turn;
    }
    const std::optional<ClipOffer> offer =
        ClipOffer::propose(r.offer, words, back, layout, r.box.spots, words ? r.clips.get() : nullptr);
    // An unchanged offer stops here, so dragging within the same words neither repaints the row
    // nor touches the bubble.
    if (offer == r.offer)
        return;
    r.offer = offer;
    r.offerWidth = m_width;
    // One turn at a time owns the bubble. Withdrawing an offer clears the owner only if it is this
    // turn: with turn 3 shown, an empty proposal for turn 5 leaves the bubble alone.
    if (offer)
        m_offerTurn = turn;
    else if (m_offerTurn == turn)
        m_offerTurn.reset();
    repaintRow(*row);
    placeBubble();
}

void TranscriptView::placeBubble()
{
    std::optional<ClipOffer> shown;
    std::optional<qsizetype> row;
    if (m_offerTurn && m_clipAction) {
        row = rowOfTurn(*m_offerTurn);
        if (row)
            shown = m_rows[size_t(*row)].offer;
    }
    if (!shown) {
        // It leaves the way it came, back towards its words.
        if (m_bubble)
            m_bubble->leave(ReduceMotion::isOn() ? 0 : (m_bubble->offer().above ? 5 : -5));
        return;
    }
    if (!m_bubble) {
        m_bubble = new ClipBubble(viewport());
        connect(m_bubble, &QAbstractButton::clicked, this, [this] {
            // The offer is looked up at the moment of the click, because this connection is made
            // once and the bubble is reused for later offers.
            const std::optional<ClipOffer> offer = m_offerTurn ? this->offer(*m_offerTurn) : std::nullopt;
            if (offer && m_clipAction)
                m_clipAction(*m_offerTurn, offer->words);
        });
    }
    // Worked out before setOffer and show, since both change what it tests; later it would miss a
    // new offer or a bubble that was hidden.
    const bool arriving = !m_bubble->isVisible() || m_bubble->isLeaving() || m_bubble->offer() != *shown;
    if (m_bubble->offer() != *shown)
        m_bubble->setOffer(*shown);
    const QRectF text = textRect(*row);
    const QPointF at = shown->bubble(QSizeF(m_bubble->capsuleSize()), m_width).translated(text.topLeft()).topLeft();
    const QRect place = ClipBubble::frameFor(QRect(at.toPoint(), m_bubble->capsuleSize()));
    if (m_bubble->geometry() != place)
        m_bubble->setGeometry(place);
    if (!m_bubble->isVisible()) {
        m_bubble->show();
        m_bubble->raise();
    }
    if (arriving)
        m_bubble->arrive(ReduceMotion::isOn() ? 0 : (shown->above ? 5 : -5));
}

std::optional<ClipOffer> TranscriptView::offer(qsizetype turn) const
{
    const std::optional<qsizetype> row = rowOfTurn(turn);
    return row ? m_rows[size_t(*row)].offer : std::nullopt;
}

std::optional<QRectF> TranscriptView::fixRect()
{
    if (!m_fixing)
        return std::nullopt;
    return wordRect(m_fixing->turn, m_fixing->word);
}

std::optional<QRectF> TranscriptView::wordRect(qsizetype turn, qsizetype word)
{
    const std::optional<qsizetype> row = rowOfTurn(turn);
    if (!row)
        return std::nullopt;
    Row &r = m_rows[size_t(*row)];
    // The spots are brought in line with the text before the index is checked against them, as
    // their number depends on it.
    r.box.refresh(r.text.turn.text);
    if (word < 0 || word >= r.box.spots.size())
        return std::nullopt;
    updateTops();
    const std::optional<QRectF> rect = SpokenGlow::rect(r.box.spots.at(word), layoutOf(*row));
    if (!rect)
        return std::nullopt;
    return rect->translated(textRect(*row).topLeft());
}

bool TranscriptView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_header && type == QEvent::LayoutRequest) {
        // The header's own layout runs first; its new height is known after it.
        QMetaObject::invokeMethod(this, [this] {
            const qreal before = m_headerHeight;
            layoutTop();
            if (m_headerHeight != before) {
                syncScrollBar();
                viewport()->update();
            }
        }, Qt::QueuedConnection);
    }
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt)
        setEditing(type == QEvent::KeyPress);
    // The second press of a double click comes as its own event: it is a press all the same.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if ((press || type == QEvent::MouseButtonRelease) && watched->isWidgetType()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press travels up to the parents of the widget it was meant for: count it once.
        const bool again = mouse->timestamp() == m_lastMouseStamp && type == m_lastMouseType;
        m_lastMouseStamp = mouse->timestamp();
        m_lastMouseType = type;
        if (mouse->button() == Qt::LeftButton && !again) {
            // Until this event has been handled, a link activation comes from the mouse.
            m_inMouseEvent = true;
            QTimer::singleShot(0, this, [this] { m_inMouseEvent = false; });
            if (press) {
                ++m_presses;
                // Any press takes the ghost away; the next move over a word brings it back.
                for (const auto &[row, motion] : m_motions)
                    motion->setHoverWord(std::nullopt);
                // A press anywhere but in the selection's own turn ends it, and its offer; the
                // offer's own bubble is the one place that acts on the selection instead.
                const bool onBubble = m_bubble && (watched == m_bubble || m_bubble->isAncestorOf(
                                                                             static_cast<QWidget *>(watched)));
                if (m_selection && !onBubble && !mouse->modifiers().testFlag(Qt::ShiftModifier)) {
                    // The watched object may be any widget, so its local position means nothing
                    // here; the global one is mapped into the viewport, where rowRect is measured.
                    const QPointF at = viewport()->mapFromGlobal(mouse->globalPosition());
                    // The place alone is not enough: a press on another widget lying over the
                    // selection's row also ends the selection.
                    if (!rowRect(m_selection->row).contains(at) || watched != viewport())
                        endSelection();
                }
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
