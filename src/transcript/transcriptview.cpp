#include "transcript/transcriptview.h"

#include "library/glossary.h"
#include "library/meeting.h"
#include "player/player.h"
#include "player/timecode.h"
#include "services/screenreader.h"
#include "services/tips.h"
#include "transcript/findbar.h"
#include "transcript/playerbar.h"
#include "transcript/transcriptaccessible.h"
#include "transcript/wordpointer.h"
#include "ui/accessibility.h"
#include "ui/floatingcapsule.h"
#include "ui/icon.h"
#include "ui/theme.h"
#include "ui/popover.h"
#include "ui/thinscrollbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QLinearGradient>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString wordTip = QStringLiteral("WordTip");
const QString clipTip = QStringLiteral("clip");

struct TipText {
    QString title;
    QString message;
};

TipText tipText(const QString &id)
{
    if (id == wordTip)
        return {QStringLiteral("Слушай и правь прямо в тексте"),
                QStringLiteral("Нажми слово — запись заиграет с него. Alt-клик по слову — исправишь его, а словарь "
                               "запомнит, как правильно.")};
    return {QStringLiteral("Покажи, что было сказано"),
            QStringLiteral("Выдели слова в стенограмме и нажми «Ролик» — получится короткое видео: кошка ведёт "
                           "лапой по словам под голос из записи.")};
}

constexpr qreal topInset = 28;
constexpr qreal bottomInset = 24;
constexpr qreal sideInset = 24;
constexpr qreal itemInset = 12;
constexpr qreal itemSpacing = 2;
constexpr qreal tipPadding = 12;

// The tip's close mark as a stop of the keyboard: the mark is drawn with the tip, and this
// button over it takes its clicks and keys and rings it while it has the focus. Like the other
// round marks it takes the focus by Tab only.
class TipCloseButton : public QAbstractButton {
public:
    explicit TipCloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("Закрыть подсказку"));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

} // namespace

TextRange TranscriptView::Selection::range() const
{
    return {std::min(anchor, cursor), std::abs(cursor - anchor)};
}

TranscriptView::TranscriptView(Meeting *meeting, Player *player, Glossary *glossary, QWidget *parent)
    : QAbstractScrollArea(parent), m_meeting(meeting), m_player(player), m_glossary(glossary),
      m_clock(Clock::steady()), m_links(ScreenReader::isRunning()),
      m_wordPointer(std::make_unique<WordPointer>(m_clock)), m_morph(&WordCursor::Morph::shared())
{
    TranscriptAccessible::installFactory();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::ArrowCursor);
    // The press held still shows the caret.
    connect(m_wordPointer.get(), &WordPointer::held, this, &TranscriptView::refreshCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(40);

    ThinScrollBar::install(this);
    ToolbarFade::install(this, Color::paper());
    // The glide runs from where it began to wherever its row stands now: rows measured on the
    // way move the row, and the glide follows it.
    connect(&m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (!m_glideTarget)
            return;
        const qreal progress = value.toDouble();
        m_y = m_glideFrom + (glideTarget() - m_glideFrom) * progress;
        if (progress >= 1)
            m_glideTarget.reset();
        syncScrollBar();
        viewport()->update();
    });

    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] {
        m_dragging = true;
        setScrolling(true);
    });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        m_dragging = false;
        setScrolling(false);
    });

    if (m_meeting) {
        connect(m_meeting, &Meeting::turnsChanged, this, &TranscriptView::rebuildRows);
        connect(m_meeting, &Meeting::metaChanged, this, &TranscriptView::renameRows);
        connect(m_meeting, &Meeting::colorSlotsChanged, this, &TranscriptView::recolorRows);
        // After the rows: the popover follows its word into them, or closes.
        connect(m_meeting, &Meeting::turnsChanged, this, &TranscriptView::followFix);
    }
    if (m_glossary)
        connect(m_glossary, &Glossary::textChanged, this, &TranscriptView::recompose);
    if (m_player) {
        // After the change has settled, as a view hears of it: a press sets `pressed` right after
        // its own seek changed the turn.
        connect(
            m_player, &Player::cueChanged, this, [this](std::optional<qsizetype> cue) { followCue(cue); },
            Qt::QueuedConnection);
        // Ten times a second: only the row being played is drawn again.
        connect(m_player, &Player::timeChanged, this, [this] {
            followWord();
            repaintRow(m_player->cue());
        });
        connect(m_player, &Player::cueChanged, this, &TranscriptView::cueMoved);
        connect(m_player, &Player::playingChanged, this, [this] { repaintRow(m_player->cue()); });
    }
    connect(&m_currentMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_currentAmount = std::clamp(value.toDouble(), 0.0, 1.0);
        repaintRow(m_current);
        repaintRow(m_previousCurrent);
    });
    m_current = m_player ? m_player->cue() : std::nullopt;

    m_steps = new QTimer(this);
    m_steps->setSingleShot(true);
    m_steps->setInterval(0);
    connect(m_steps, &QTimer::timeout, this, &TranscriptView::layOutMore);

    m_findButton = new FindButton(viewport());
    m_findButton->setEnabled(false);
    m_findButton->hide();
    m_tipCloseButton = new TipCloseButton(viewport());
    m_tipCloseButton->hide();
    connect(m_tipCloseButton, &QAbstractButton::clicked, this, &TranscriptView::closeTip);
    m_findMotion.reset(0.0);
    connect(&m_findMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_findShown = value.toDouble();
        placeFindBar();
    });
    connect(&Tips::notifier(), &Tips::changed, this, [this] {
        // A tip going (the word tip, as a correction opens) moves the rows up: a reader among
        // them goes with them.
        const qreal before = m_rowsY;
        layoutTop();
        if (m_y >= before && m_rowsY != before) {
            m_y += m_rowsY - before;
            syncScrollBar();
        }
        viewport()->update();
        TranscriptAccessible::reordered(this);
    });
    // The words become links while a screen reader runs; it announces them itself.
    connect(&ScreenReader::notifier(), &ScreenReaderSource::changed, this, &TranscriptView::setLinks);
    rebuildRows();
}

TranscriptView::~TranscriptView()
{
    qApp->removeEventFilter(this);
    // The popover lives in the window, which may outlive the view.
    if (m_fixPopover) {
        disconnect(m_fixPopover, nullptr, this, nullptr);
        m_fixPopover->dismiss();
    }
    if (m_morph)
        m_morph->leave(viewport());
    TranscriptAccessible::forget(this);
}

void TranscriptView::setHeader(QWidget *header)
{
    if (m_header == header)
        return;
    if (m_header) {
        m_header->removeEventFilter(this);
        m_header->deleteLater();
    }
    m_header = header;
    if (m_header) {
        m_header->setParent(viewport());
        // A screen reader meets it inside the transcript, above the heading.
        TranscriptAccessible::lend(this, m_header);
        // Whatever changes its height (a summary expanded, the title edited) asks its layout
        // again; that is when the rows below it move.
        m_header->installEventFilter(this);
        m_header->show();
    }
    layoutTop();
    syncScrollBar();
    viewport()->update();
    TranscriptAccessible::reordered(this);
}

void TranscriptView::setBottomRoom(qreal room)
{
    if (room == m_bottomRoom)
        return;
    m_bottomRoom = room;
    syncScrollBar();
    viewport()->update();
}

void TranscriptView::setBottomFade(qreal height)
{
    if (height == m_bottomFade)
        return;
    m_bottomFade = height;
    viewport()->update();
}

void TranscriptView::setReading(bool reading)
{
    if (reading == m_reading)
        return;
    m_reading = reading;
    viewport()->update();
}

void TranscriptView::setClock(std::shared_ptr<Clock> clock)
{
    m_clock = std::move(clock);
    m_wordPointer->setClock(m_clock);
}

void TranscriptView::setCursorMorph(WordCursor::Morph *morph)
{
    if (m_morph)
        m_morph->leave(viewport());
    m_morph = morph;
}

// ---- rows ----------------------------------------------------------------------------------

void TranscriptView::rebuildRows()
{
    // The same meeting's turns read again (after a correction or a merge): the reader stays in
    // the row they were reading, as far into it as they were; a view whose top is above the
    // rows (in the header) stays where it is.
    std::optional<std::pair<qsizetype, qreal>> place;
    std::optional<double> above;
    if (!m_rows.empty() && m_tops.size() == m_rows.size() + 1) {
        if (const std::optional<qsizetype> anchor = rowAtKnown(m_y))
            place = std::pair{*anchor, m_y - m_tops[size_t(*anchor)]};
        else if (m_y < m_rowsY)
            above = m_y;
    }

    // Rows whose text is the same keep their measured heights and their layouts: only what was
    // edited is laid out anew, so nothing else on screen moves. They are changed where they
    // stand, so a correction of one word in a long meeting touches one row.
    m_selection.reset();
    m_keyAnchor.reset();
    m_revealing.reset();
    m_dragSelect = false;
    m_wordPointer->cancel();
    m_pressRow = -1;
    m_lastWord.reset();
    m_motions.clear();
    m_hoverRow.reset();
    m_pointerRow.reset();
    const QList<Turn> turns = m_meeting ? m_meeting->turns() : QList<Turn>();
    if (m_rows.size() > size_t(turns.size()))
        m_rows.erase(m_rows.begin() + turns.size(), m_rows.end());
    m_rows.reserve(size_t(turns.size()));
    // A few speakers over thousands of turns: each colour is worked out once.
    QHash<QString, DynamicColor> colors;
    const auto colorOf = [this, &colors](const std::optional<QString> &label) {
        if (!label)
            return m_meeting->speakerColor(label);
        auto it = colors.constFind(*label);
        if (it == colors.cend())
            it = colors.insert(*label, m_meeting->speakerColor(label));
        return *it;
    };
    const QFontMetricsF metrics(Font::reading());
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const Turn &turn = turns.at(i);
        Row *row = size_t(i) < m_rows.size() ? &m_rows[size_t(i)] : nullptr;
        // Shared values compare at once: the turns of a correction share all it left alone.
        if (row && row->text.links == m_links && row->text.turn.id == turn.id && row->text.turn.text == turn.text) {
            if (row->text.turn.start != turn.start)
                row->time = clock(turn.start);
            if (!(row->text.turn == turn))
                row->text.turn = turn;
            row->text.color = colorOf(turn.speaker);
            row->offer.reset();
            continue;
        }
        Row made;
        made.text.turn = turn;
        made.text.color = colorOf(turn.speaker);
        made.text.glossary = m_glossary;
        made.text.links = m_links;
        made.time = clock(turn.start);
        made.height = m_width > 0 ? estimate(made, metrics) : 0;
        if (row)
            *row = std::move(made);
        else
            m_rows.push_back(std::move(made));
    }
    // What a reader was told of the old rows goes before the new ones are named.
    TranscriptAccessible::forgetRows(this);
    renameRows();
    // Matches found in the turns before are stale now: the same query, searched again, keeps
    // its place.
    if (m_find && m_meeting && m_searched)
        m_find->search(m_meeting->turns(), true);
    refreshFound();
    m_current = m_player ? m_player->cue() : std::nullopt;
    m_previousCurrent.reset();
    followWord();
    m_y = above.value_or(0);
    m_topsDirty = true;
    layoutTop();
    if (place && place->first < rowCount() && viewport()->width() > 0) {
        updateTops();
        measure(place->first);
        updateTops();
        m_y = rowTop(place->first) + place->second;
    }
    syncScrollBar();
    viewport()->update();
    TranscriptAccessible::reordered(this);
}

void TranscriptView::keepRowAt(qsizetype turn, qreal top)
{
    const std::optional<qsizetype> row = rowOfTurn(turn);
    if (!row || viewport()->width() <= 0)
        return;
    m_glide.stop();
    m_glideTarget.reset();
    // Each row measured above it moves it; the rows then at the view's top are measured too.
    for (int pass = 0; pass < 4; ++pass) {
        m_y = rowTop(*row) - top;
        bool changed = false;
        for (qsizetype r = std::min(rowAt(m_y).value_or(0), *row); r <= *row; ++r)
            if (!m_rows[size_t(r)].measured) {
                measure(r);
                changed = true;
            }
        if (!changed)
            break;
    }
    m_y = rowTop(*row) - top;
    syncScrollBar();
    viewport()->update();
}

void TranscriptView::recompose()
{
    // Heights stay as estimates from the old text until measured again, so nothing jumps.
    for (Row &row : m_rows) {
        row.shown.reset();
        row.layout.reset();
        row.measured = false;
    }
    viewport()->update();
}

void TranscriptView::setLinks(bool links)
{
    if (links == m_links)
        return;
    m_links = links;
    for (Row &row : m_rows)
        row.text.links = links;
    // While a screen reader reads the words, neither pill nor ghost is drawn.
    if (links) {
        for (auto &[row, motion] : m_motions) {
            motion->follow(std::nullopt);
            motion->setHoverWord(std::nullopt);
        }
    } else {
        followWord();
    }
    recompose();
}

void TranscriptView::renameRows()
{
    if (!m_meeting)
        return;
    // A few speakers over thousands of turns: each name is made once.
    QHash<QString, QString> names;
    const QString unknown = m_meeting->speakerName(std::nullopt);
    QList<qsizetype> renamed;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        const std::optional<QString> &label = row.text.turn.speaker;
        QString name = unknown;
        if (label) {
            auto it = names.constFind(*label);
            if (it == names.cend())
                it = names.insert(*label, m_meeting->speakerName(label));
            name = *it;
        }
        if (name != row.name) {
            row.name = name;
            renamed << qsizetype(i);
        }
    }
    viewport()->update();
    TranscriptAccessible::renamed(this, renamed);
}

void TranscriptView::recolorRows()
{
    if (!m_meeting)
        return;
    // Colours are pairs for both schemes and take no part in the layout: nothing is laid out
    // again.
    for (Row &row : m_rows)
        row.text.color = m_meeting->speakerColor(row.text.turn.speaker);
    viewport()->update();
}

void TranscriptView::placeFindButton()
{
    if (!m_findButton || !m_find)
        return;
    const qreal right = columnLeft() + columnWidth() - itemInset;
    // The heading and its count keep their room; the button gives up its keys, then its word.
    m_findButton->fitTo(findRoom());
    const QSize size = m_findButton->sizeHint();
    const qreal y = m_headingY - m_y + (m_headingHeight - size.height()) / 2;
    const QRect wanted(int(std::lround(right - size.width())), int(std::lround(y)), size.width(), size.height());
    if (m_findButton->geometry() != wanted)
        m_findButton->setGeometry(wanted);
}

ComposedText TranscriptView::shownText(qsizetype row)
{
    if (row < 0 || row >= rowCount())
        return {};
    return shownOf(row).text;
}

const TranscriptView::Shown &TranscriptView::shownOf(qsizetype row)
{
    Row &r = m_rows[size_t(row)];
    if (!r.shown) {
        auto shown = std::make_shared<Shown>();
        shown->text = r.text.words();
        shown->paragraphs = shown->text.paragraphs();
        r.shown = std::move(shown);
    }
    return *r.shown;
}

bool TranscriptView::isMeasured(qsizetype row) const
{
    return row >= 0 && row < rowCount() && m_rows[size_t(row)].measured;
}

std::pair<int, int> TranscriptView::laidOut(qsizetype row) const
{
    if (row < 0 || row >= rowCount() || !m_rows[size_t(row)].layout)
        return {0, 0};
    const TurnLayout &layout = *m_rows[size_t(row)].layout;
    return {layout.paragraphCount(), layout.heldCount()};
}

bool TranscriptView::layingOut() const
{
    return m_steps->isActive();
}

// ---- geometry ------------------------------------------------------------------------------

QFont TranscriptView::uiFont(qreal pixels, QFont::Weight weight) const
{
    return Font::system(pixels, weight);
}

qreal TranscriptView::columnWidth() const
{
    return std::max<qreal>(120, std::min<qreal>(columnMax, viewport()->width() - 2 * sideInset));
}

qreal TranscriptView::columnLeft() const
{
    return std::floor((viewport()->width() - columnWidth()) / 2);
}

TurnLayout::Colors TranscriptView::colors() const
{
    QColor found = Color::brandOrange();
    found.setAlphaF(0.22f);
    QColor current = Color::brandOrange();
    current.setAlphaF(0.6f);
    QColor selection = palette().color(QPalette::Highlight);
    selection.setAlphaF(0.3f);
    return {Color::ink().current(), Color::accent().current(), found, current, selection};
}

void TranscriptView::layoutTop()
{
    const qreal inner = columnWidth() - 2 * itemInset;
    qreal y = topInset;
    m_headerHeight = 0;
    if (m_header) {
        const int forWidth = m_header->heightForWidth(int(inner));
        m_headerHeight = forWidth >= 0 ? forWidth : m_header->sizeHint().height();
    }
    y += m_headerHeight + itemSpacing;
    y += 34;
    m_ruleY = y;
    y += 1 + 34 + itemSpacing;
    m_headingY = y;
    m_headingHeight = QFontMetricsF(uiFont(20, QFont::Bold)).height();
    y += m_headingHeight + 14 + itemSpacing;
    m_tip = Tips::current({wordTip, clipTip});
    m_tipY = y;
    m_tipHeight = 0;
    if (m_tip) {
        const TipText text = tipText(*m_tip);
        const QFontMetricsF title(uiFont(13, QFont::DemiBold));
        const QFontMetricsF message(uiFont(13, QFont::Normal));
        const qreal textWidth = inner - 2 * tipPadding - 28 - 24;
        const QRectF body = message.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, text.message);
        m_tipHeight = tipPadding + title.height() + 4 + body.height() + tipPadding;
        y += m_tipHeight + 14 + itemSpacing;
    }
    if (y != m_rowsY) {
        m_rowsY = y;
        m_topsDirty = true;
    }
    placeHeader();
    placeTipClose();
}

void TranscriptView::placeTipClose()
{
    const bool shown = m_tip.has_value();
    if (shown) {
        const QRect wanted = tipClose().adjusted(-4, -4, 4, 4).toAlignedRect();
        if (m_tipCloseButton->geometry() != wanted)
            m_tipCloseButton->setGeometry(wanted);
    }
    if (m_tipCloseButton->isHidden() == shown)
        m_tipCloseButton->setVisible(shown);
}

void TranscriptView::placeHeader()
{
    if (!m_header)
        return;
    const qreal inner = columnWidth() - 2 * itemInset;
    const QRect wanted(int(std::lround(columnLeft() + itemInset)), int(std::lround(topInset - m_y)),
                       int(std::floor(inner)), int(std::ceil(m_headerHeight)));
    if (m_header->geometry() != wanted)
        m_header->setGeometry(wanted);
}

qreal TranscriptView::estimate(const Row &row, const QFontMetricsF &metrics) const
{
    const qreal perLine = std::max<qreal>(1, std::floor(m_width / metrics.averageCharWidth()));
    const QString &text = row.text.turn.text;
    // Paragraph breaks add a line roughly every 320 characters of long turns.
    const qreal lines = std::ceil(text.size() / perLine) + std::floor(text.size() / 700.0);
    return TurnRow::height(std::max<qreal>(1, lines) * (metrics.height() + TurnLayout::lineSpacing)
                           - TurnLayout::lineSpacing);
}

void TranscriptView::updateTops()
{
    const qreal width = TurnRow::textWidth(columnWidth());
    if (width != m_width) {
        m_width = width;
        const QFontMetricsF metrics(Font::reading());
        for (Row &row : m_rows) {
            row.layout.reset();
            row.box.layout.reset();
            row.measured = false;
            row.height = estimate(row, metrics);
            // A bubble placed at the old width no longer stands by its words.
            if (row.offer && ClipOffer::clearedBy(row.offerWidth, width))
                row.offer.reset();
        }
        m_topsDirty = true;
    }
    if (!m_topsDirty)
        return;
    m_tops.resize(m_rows.size() + 1);
    qreal y = m_rowsY;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = y;
        y += m_rows[i].height + itemSpacing;
    }
    m_tops[m_rows.size()] = y;
    m_topsDirty = false;
}

qreal TranscriptView::rowTop(qsizetype row)
{
    updateTops();
    return m_tops[size_t(row)];
}

double TranscriptView::contentHeight()
{
    updateTops();
    return m_tops.back() - (m_rows.empty() ? 0 : itemSpacing) + bottomInset + m_bottomRoom;
}

std::optional<qsizetype> TranscriptView::rowAt(qreal contentY)
{
    updateTops();
    return rowAtKnown(contentY);
}

std::optional<qsizetype> TranscriptView::rowAtKnown(qreal contentY) const
{
    if (m_rows.empty() || m_tops.size() != m_rows.size() + 1 || contentY < m_rowsY)
        return std::nullopt;
    auto after = std::upper_bound(m_tops.begin(), m_tops.end() - 1, contentY);
    const qsizetype row = qsizetype(after - m_tops.begin()) - 1;
    return row >= 0 && row < rowCount() ? std::optional<qsizetype>(row) : std::nullopt;
}

TurnLayout &TranscriptView::layoutOf(qsizetype row)
{
    Row &r = m_rows[size_t(row)];
    r.used = m_paintCount;
    if (!r.layout) {
        r.layout = std::make_shared<TurnLayout>(shownOf(row).text, m_width, Font::reading(), colors());
        r.box.layout = r.layout;
    }
    return *r.layout;
}

void TranscriptView::measure(qsizetype row)
{
    Row &r = m_rows[size_t(row)];
    const qreal height = TurnRow::height(layoutOf(row).height());
    r.measured = true;
    if (height != r.height) {
        r.height = height;
        m_topsDirty = true;
    }
}

void TranscriptView::prepareVisible()
{
    updateTops();
    if (m_rows.empty())
        return;
    // What the reader looks at: the row at the top of the view and how far into it.
    const std::optional<qsizetype> anchor = rowAt(m_y);
    const qreal into = anchor ? m_y - rowTop(*anchor) : 0;
    const qreal anchorHeight = anchor ? m_rows[size_t(*anchor)].height : 1;
    for (int pass = 0; pass < 4; ++pass) {
        updateTops();
        const qsizetype first = rowAt(m_y).value_or(0);
        bool changed = false;
        for (qsizetype row = first; row < rowCount() && rowTop(row) < m_y + viewport()->height(); ++row) {
            if (!m_rows[size_t(row)].measured) {
                measure(row);
                changed = true;
            }
        }
        if (anchor && !m_glideTarget) {
            updateTops();
            // Keep the same fraction of the anchor row at the top when its own height changed.
            const qreal height = m_rows[size_t(*anchor)].height;
            const qreal y = rowTop(*anchor) + (anchorHeight > 0 ? into * height / anchorHeight : into);
            if (y != m_y) {
                m_y = y;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    syncScrollBar();
    for (qsizetype row = rowAt(m_y).value_or(0); row < rowCount() && rowTop(row) < m_y + viewport()->height(); ++row) {
        if (wantsMore(row)) {
            m_steps->start();
            break;
        }
    }
}

bool TranscriptView::wantsMore(qsizetype row)
{
    const std::shared_ptr<TurnLayout> &layout = m_rows[size_t(row)].layout;
    // A screen's height beyond the view's bottom, so the next page is there when scrolled to.
    return layout && !layout->isComplete()
        && rowTop(row) + TurnRow::textTop() + layout->laidOutHeight() < m_y + 2 * viewport()->height();
}

void TranscriptView::layOutMore()
{
    bool more = false;
    std::vector<qsizetype> stepped;
    for (qsizetype row = rowAt(m_y).value_or(0); row < rowCount() && rowTop(row) < m_y + viewport()->height(); ++row) {
        Row &r = m_rows[size_t(row)];
        if (!wantsMore(row))
            continue;
        r.layout->layOutMore();
        // Measured again at the next paint, which keeps the reader's place.
        r.measured = false;
        more = true;
        stepped.push_back(row);
    }
    if (m_revealing) {
        const auto [row, word] = *m_revealing;
        if (row >= rowCount() || !m_caret || m_caret->row != row) {
            m_revealing.reset();
        } else if (wordRect(turnId(row), word)) {
            m_revealing.reset();
            updateTops();
            measure(row);
            revealWord(row, word);
        }
    }
    if (m_matchPending) {
        const std::optional<TranscriptFind::Match> match = m_find ? m_find->currentMatch() : std::nullopt;
        const std::optional<qsizetype> row = match ? rowOfTurn(match->turn) : std::nullopt;
        const std::optional<SpokenGlow::Spot> spot = row ? currentMatchSpot(*row) : std::nullopt;
        TurnLayout *layout = row ? &layoutOf(*row) : nullptr;
        if (!spot || !layout) {
            m_matchPending = false;
        } else if (spot->paragraph < layout->paragraphCount()) {
            scrollToMatch();
        } else if (layout->isComplete()) {
            m_matchPending = false;
        } else {
            // One step a turn at a time, whether the view or the match asked for it.
            if (std::find(stepped.cbegin(), stepped.cend(), *row) == stepped.cend()) {
                layout->layOutMore();
                m_rows[size_t(*row)].measured = false;
                more = true;
            }
            m_steps->start();
        }
    }
    if (more)
        viewport()->update();
}

void TranscriptView::syncScrollBar()
{
    const double max = std::max(0.0, contentHeight() - viewport()->height());
    m_y = std::clamp(m_y, 0.0, max);
    QScrollBar *bar = verticalScrollBar();
    const QSignalBlocker block(bar);
    bar->setRange(0, int(std::ceil(max)));
    bar->setPageStep(viewport()->height());
    bar->setValue(int(std::lround(m_y)));
    placeFindButton();
    placeHeader();
    placeBubble();
}

void TranscriptView::setPosition(double y)
{
    m_glide.stop();
    m_glideTarget.reset();
    m_y = y;
    prepareVisible();
    viewport()->update();
}

void TranscriptView::scrollContentsBy(int, int)
{
    // The scroll bar moved (dragged, paged, arrowed): it is the truth now.
    m_glide.stop();
    m_glideTarget.reset();
    m_y = verticalScrollBar()->value();
    placeFindButton();
    placeHeader();
    placeBubble();
    viewport()->update();
}

void TranscriptView::dropFarLayouts()
{
    // Rows long out of view give their layouts back; heights stay.
    constexpr quint64 keep = 240;
    for (Row &row : m_rows)
        if (row.layout && row.used + keep < m_paintCount) {
            row.layout.reset();
            row.box.layout.reset();
        }
}

QRectF TranscriptView::rowRect(qsizetype turn)
{
    if (turn < 0 || turn >= rowCount())
        return {};
    updateTops();
    return {columnLeft(), rowTop(turn) - m_y, columnWidth(), m_rows[size_t(turn)].height};
}

QRectF TranscriptView::textRect(qsizetype row)
{
    const QRectF r = rowRect(row);
    if (r.isNull())
        return {};
    return {r.left() + TurnRow::textLeft(), r.top() + TurnRow::textTop(), m_width,
            r.height() - TurnRow::textTop() - TurnRow::padding};
}

QRectF TranscriptView::headingRect() const
{
    const QFontMetricsF title(uiFont(20, QFont::Bold));
    return {columnLeft() + itemInset, m_headingY - m_y, title.horizontalAdvance(QStringLiteral("Стенограмма")),
            m_headingHeight};
}

qreal TranscriptView::findRoom() const
{
    return columnLeft() + columnWidth() - itemInset - countRect().right() - 12;
}

bool TranscriptView::countShown() const
{
    // In a column too narrow for even the button's icon beside it, the count gives way: screen
    // readers still hear it, and the heading says what the column holds.
    return !m_findButton || m_findButton->isHidden() || findRoom() >= m_findButton->sizeOf(FindButton::Form::Icon).width();
}

QRectF TranscriptView::countRect() const
{
    const QRectF heading = headingRect();
    const QFontMetricsF count(uiFont(13, QFont::Normal));
    return {heading.right() + 8, heading.top(), count.horizontalAdvance(turnCount()), heading.height()};
}

std::optional<TranscriptView::Tip> TranscriptView::tip() const
{
    if (!m_tip)
        return std::nullopt;
    const TipText text = tipText(*m_tip);
    return Tip{text.title, text.message};
}

QRectF TranscriptView::tipRect() const
{
    if (!m_tip)
        return {};
    return {columnLeft() + itemInset, m_tipY - m_y, columnWidth() - 2 * itemInset, m_tipHeight};
}

void TranscriptView::closeTip()
{
    if (m_tip)
        Tips::close(*m_tip);
}

QRectF TranscriptView::tipClose() const
{
    const qreal right = columnLeft() + columnWidth() - itemInset;
    return {right - tipPadding - 18, m_tipY - m_y + tipPadding - 2, 20, 20};
}

void TranscriptView::repaintRow(std::optional<qsizetype> turn)
{
    if (!turn || *turn < 0 || *turn >= rowCount())
        return;
    const QRectF r = rowRect(*turn);
    if (r.bottom() > 0 && r.top() < viewport()->height())
        viewport()->update(r.toAlignedRect());
}

// ---- painting ------------------------------------------------------------------------------

void TranscriptView::paintEvent(QPaintEvent *event)
{
    ++m_paintCount;
    prepareVisible();
    // Rows may have moved with this layout pass; the bubble stands by its words, the tip's close
    // button over its mark.
    placeBubble();
    placeTipClose();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor paper = Color::paper().current();
    painter.fillRect(event->rect(), paper);

    const qreal left = columnLeft();
    const qreal width = columnWidth();
    const qreal inner = width - 2 * itemInset;
    const qreal x = left + itemInset;

    if (m_rowsY - m_y > 0) {
        painter.fillRect(QRectF(x, m_ruleY - m_y, inner, 1), Color::rule().current());

        const QFont titleFont = uiFont(20, QFont::Bold);
        // The desktop's UI faces have figures of one width already.
        const QFont countFont = uiFont(13, QFont::Normal);
        const QFontMetricsF title(titleFont);
        const QFontMetricsF count(countFont);
        const QString heading = QStringLiteral("Стенограмма");
        const QString turns = turnCount();
        const qreal baseline = m_headingY - m_y + title.ascent();
        painter.setFont(titleFont);
        painter.setPen(Color::ink().current());
        painter.drawText(QPointF(x, baseline), heading);
        if (countShown()) {
            painter.setFont(countFont);
            painter.setPen(Color::inkSoft().current());
            painter.drawText(QPointF(x + title.horizontalAdvance(heading) + 8, baseline), turns);
        }

        if (m_tip) {
            const TipText text = tipText(*m_tip);
            const QRectF box(x, m_tipY - m_y, inner, m_tipHeight);
            QPainterPath path;
            path.addRoundedRect(box, 10, 10);
            painter.fillPath(path, Color::sheet().current());
            painter.setPen(QPen(Color::rule().current(), 1));
            painter.drawPath(path);
            const QRectF mark(box.left() + tipPadding, box.top() + tipPadding, 18, 18);
            Icon::paint(painter, mark, *m_tip == wordTip ? QStringLiteral("pencil-edit-02") : QStringLiteral("video-01"),
                        Color::accent().current());
            const qreal textLeft = mark.right() + 12;
            const qreal textWidth = box.right() - tipPadding - 24 - textLeft;
            painter.setFont(uiFont(13, QFont::DemiBold));
            painter.setPen(Color::ink().current());
            const QFontMetricsF titleMetrics(painter.font());
            painter.drawText(QRectF(textLeft, box.top() + tipPadding, textWidth, titleMetrics.height()),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text.title);
            painter.setFont(uiFont(13, QFont::Normal));
            painter.setPen(Color::inkSoft().current());
            painter.drawText(QRectF(textLeft, box.top() + tipPadding + titleMetrics.height() + 4, textWidth, 1e6),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text.message);
            const QRectF close = tipClose();
            painter.setPen(QPen(Color::inkSoft().current(), 1.5, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = close.center();
            painter.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
            painter.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
        }
    }

    bool drewRows = false;
    if (!m_rows.empty()) {
        const bool dark = Theme::isDark();
        const qsizetype first = rowAt(std::max(m_y, m_rowsY)).value_or(0);
        for (qsizetype row = first; row < rowCount(); ++row) {
            const qreal top = rowTop(row) - m_y;
            if (top >= viewport()->height())
                break;
            const QRectF rect(left, top, width, m_rows[size_t(row)].height);
            if (!rect.intersects(event->rect()))
                continue;
            const TurnLayout &layout = layoutOf(row);
            const TurnRow::Look look = lookOf(row);
            TurnRow::paint(painter, rect, look, layout.height());
            const QPointF origin(left + TurnRow::textLeft(), top + TurnRow::textTop());
            // The glow goes under the words, in the same pass.
            if (auto it = m_motions.find(row); it != m_motions.end()) {
                const TurnRowMotion &motion = *it->second;
                const SpokenGlow::Look glow = SpokenGlow::Look::of(look.color.current(), dark);
                SpokenGlow::paint(painter, SpokenGlow::strokes(motion.glide(), motion.ghost(), m_editing, glow, layout),
                                  glow, origin);
            }
            std::optional<TextRange> selected;
            if (m_selection && m_selection->row == row && m_selection->anchor != m_selection->cursor)
                selected = m_selection->range();
            layout.draw(painter, origin, event->rect(), selected, selectionTint(row));
            paintCaret(painter, row);
            // Paragraphs a screen or more away from the view give their lines back.
            const qreal height = viewport()->height();
            layout.release(-origin.y() - height, -origin.y() + 2 * height);
            drewRows = true;
        }
    }

    if (m_bottomFade > 0) {
        // What scrolls under a bar at the bottom dissolves into the paper behind it.
        const QRectF band(0, viewport()->height() - m_bottomFade, viewport()->width(), m_bottomFade);
        if (band.intersects(event->rect())) {
            QColor clear = paper;
            clear.setAlphaF(0);
            QLinearGradient fade(band.topLeft(), band.bottomLeft());
            fade.setColorAt(0, clear);
            fade.setColorAt(0.55, paper);
            fade.setColorAt(1, paper);
            painter.fillRect(band, fade);
        }
    }

    dropFarLayouts();
    if (drewRows)
        Q_EMIT rowsPainted();
}

void TranscriptView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeFindBar();
    if (TurnRow::textWidth(columnWidth()) == m_width) {
        syncScrollBar();
        return;
    }
    // Keep the row at the top of the view, and how far into it, across the new heights: found
    // with the heights of the old width.
    const std::optional<qsizetype> anchor = m_topsDirty ? std::nullopt : rowAtKnown(m_y);
    const qreal fraction = anchor ? (m_y - m_tops[size_t(*anchor)]) / std::max<qreal>(1, m_rows[size_t(*anchor)].height)
                                  : 0;
    layoutTop();
    updateTops();
    if (anchor) {
        measure(*anchor);
        updateTops();
        m_y = rowTop(*anchor) + fraction * m_rows[size_t(*anchor)].height;
    }
    prepareVisible();
}

void TranscriptView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        recompose();
}

// ---- following playback --------------------------------------------------------------------

bool TranscriptView::follows(bool playing, bool sample, std::optional<qsizetype> cue, bool scrolling,
                             std::optional<qsizetype> pressed)
{
    return playing && !sample && cue && !scrolling && pressed != cue;
}

void TranscriptView::followCue(std::optional<qsizetype> cue)
{
    repaintRow(cue);
    if (m_player && follows(m_player->isPlaying(), m_player->sample().has_value(), cue, m_scrolling, m_pressed)) {
        for (const Row &row : m_rows) {
            const Turn &turn = row.text.turn;
            if (turn.id != *cue)
                continue;
            const qsizetype word = turn.word(m_player->time()).value_or(0);
            const qsizetype n = turn.times.size();
            scroll(turn.id, double(word) / double(n >= 2 ? n : 1), true, word);
            break;
        }
    }
    m_pressed.reset();
}

void TranscriptView::scroll(qsizetype turn, double at, bool animated, std::optional<qsizetype> word,
                            std::optional<SpokenGlow::Spot> spot)
{
    qsizetype row = -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].text.turn.id == turn) {
            row = qsizetype(i);
            break;
        }
    if (row < 0)
        return;
    updateTops();
    measure(row);
    m_glide.stop();
    m_glideTarget = GlideTarget{row, at, word, spot};
    if (!animated || !isVisible()) {
        const double target = glideTarget();
        m_glideTarget.reset();
        setPosition(target);
        return;
    }
    m_glideFrom = m_y;
    m_glide.reset(0.0);
    m_glide.animate(0.0, 1.0);
}

double TranscriptView::glideTarget()
{
    const GlideTarget target = *m_glideTarget;
    updateTops();
    const QRectF band = clearBand();
    const qreal top = rowTop(target.row);
    const qreal height = m_rows[size_t(target.row)].height;
    double y = top + target.at * height - (band.top() + target.at * band.height());
    if (target.word || target.spot) {
        Row &r = m_rows[size_t(target.row)];
        std::optional<QRectF> word;
        if (target.word) {
            r.box.refresh(r.text.turn.text);
            if (*target.word >= 0 && *target.word < r.box.spots.size())
                word = SpokenGlow::rect(r.box.spots.at(*target.word), layoutOf(target.row));
        } else {
            word = SpokenGlow::rect(*target.spot, layoutOf(target.row));
        }
        if (word) {
            const qreal lineTop = top + TurnRow::textTop() + word->top();
            const qreal lineBottom = top + TurnRow::textTop() + word->bottom();
            // The word's line in the band; the turn's name and time above it too when both fit.
            const qreal highest = lineBottom - band.bottom();
            const qreal lowest = lineBottom - top <= band.height() ? top - band.top() : lineTop - band.top();
            y = std::clamp(y, highest, std::max(highest, lowest));
        }
    }
    const double max = std::max(0.0, contentHeight() - viewport()->height());
    return std::clamp(y, 0.0, max);
}

QRectF TranscriptView::clearBand() const
{
    const qreal height = viewport()->height();
    qreal top = ToolbarFade::bandHeight;
    if (m_find && m_find->isOpen())
        top = findBarTop + FindBar::rowHeight + findBarTop;
    const qreal bottom = height - std::max(m_bottomFade, m_bottomRoom);
    // A view too low for its bars: all of it.
    if (bottom - top < height / 3)
        return QRectF(0, 0, viewport()->width(), height);
    return QRectF(0, top, viewport()->width(), bottom - top);
}

void TranscriptView::setScrolling(bool scrolling)
{
    if (scrolling) {
        m_glide.stop();
        m_glideTarget.reset();
        m_revealing.reset();
        m_matchPending = false;
    }
    m_scrolling = scrolling || m_dragging;
}

void TranscriptView::quietAfter(std::chrono::milliseconds quiet)
{
    const quint64 count = ++m_wheelCount;
    m_clock->wakeAt(m_clock->now() + quiet, this, [this, count] {
        if (count == m_wheelCount)
            setScrolling(false);
    });
}

void TranscriptView::wheelEvent(QWheelEvent *event)
{
    // Touchpads tell the phases of a gesture and its momentum; a mouse wheel tells none, so it
    // counts as scrolling until shortly after its last step.
    switch (event->phase()) {
    case Qt::ScrollBegin:
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum:
        ++m_wheelCount;
        setScrolling(true);
        break;
    case Qt::ScrollEnd:
        setScrolling(true);
        quietAfter(std::chrono::milliseconds(150));
        break;
    case Qt::NoScrollPhase:
        setScrolling(true);
        quietAfter(std::chrono::milliseconds(300));
        break;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TranscriptView::press(qsizetype turn, qsizetype word, bool fix)
{
    if (!m_meeting || !m_player)
        return;
    for (const Turn &t : m_meeting->turns()) {
        if (t.id != turn)
            continue;
        const QList<TextRange> words = Turns::words(t.text);
        if (word < 0 || word >= words.size() || word >= t.times.size())
            return;
        if (fix) {
            const TextRange &range = words.at(word);
            setFixing(WordFix{t.id, word, t.text.mid(range.position, range.length)});
            Tips::invalidate(wordTip);
        } else {
            playFrom(t.times.at(word));
        }
        return;
    }
}

void TranscriptView::playFrom(double seconds)
{
    const bool was = m_player->isPlaying();
    m_player->seek(seconds, true);
    m_pressed = m_player->cue();
    // The play button shows it, but has not the keyboard, and a screen reader is not told.
    if (!was && m_player->isPlaying())
        Accessibility::say(this, PlayerKeys::stateText(true));
}

void TranscriptView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    qApp->installEventFilter(this);
    if (m_find && m_meeting && !m_searched) {
        m_searched = true;
        m_find->search(m_meeting->turns(), false);
    }
    placeFindButton();
    placeBubble();
    placeFindBar();
}

void TranscriptView::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    qApp->removeEventFilter(this);
}
