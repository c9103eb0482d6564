#include "transcript/transcriptview.h"

#include "library/glossary.h"
#include "library/meeting.h"
#include "player/player.h"
#include "player/timecode.h"
#include "services/tips.h"
#include "transcript/findbar.h"
#include "transcript/transcriptaccessible.h"
#include "transcript/transcriptfind.h"
#include "ui/floatingcapsule.h"
#include "ui/icon.h"
#include "ui/theme.h"
#include "ui/thinscrollbar.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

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

} // namespace

class TranscriptView::ActivationObserver : public QAccessible::ActivationObserver {
public:
    explicit ActivationObserver(TranscriptView *view) : m_view(view) { QAccessible::installActivationObserver(this); }
    ~ActivationObserver() override { QAccessible::removeActivationObserver(this); }
    void accessibilityActiveChanged(bool active) override
    {
        QMetaObject::invokeMethod(m_view, [view = m_view, active] { view->setLinks(active); }, Qt::QueuedConnection);
    }

private:
    TranscriptView *m_view;
};

TextRange TranscriptView::Selection::range() const
{
    return {std::min(anchor, cursor), std::abs(cursor - anchor)};
}

TranscriptView::TranscriptView(Meeting *meeting, Player *player, Glossary *glossary, QWidget *parent)
    : QAbstractScrollArea(parent), m_meeting(meeting), m_player(player), m_glossary(glossary),
      m_clock(Clock::steady()), m_links(QAccessible::isActive())
{
    TranscriptAccessible::installFactory();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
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

    m_findButton = new FindButton(viewport());
    m_findButton->setEnabled(false);
    m_findButton->hide();
    m_findMotion.reset(0.0);
    connect(&m_findMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_findShown = value.toDouble();
        placeFindBar();
    });
    connect(&Tips::notifier(), &Tips::changed, this, [this] {
        layoutTop();
        viewport()->update();
    });
    m_observer = std::make_unique<ActivationObserver>(this);
    rebuildRows();
}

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
}

TranscriptView::~TranscriptView()
{
    qApp->removeEventFilter(this);
    TranscriptAccessible::forget(this);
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

void TranscriptView::setClock(std::shared_ptr<Clock> clock)
{
    m_clock = std::move(clock);
}

// ---- rows ----------------------------------------------------------------------------------

void TranscriptView::rebuildRows()
{
    m_rows.clear();
    m_selection.reset();
    m_motions.clear();
    m_hoverRow.reset();
    m_pointerRow.reset();
    if (m_meeting) {
        const QList<Turn> &turns = m_meeting->turns();
        m_rows.reserve(size_t(turns.size()));
        for (const Turn &turn : turns) {
            Row row;
            row.text.turn = turn;
            row.text.color = m_meeting->speakerColor(turn.speaker);
            row.text.glossary = m_glossary;
            row.text.links = m_links;
            row.time = clock(turn.start);
            m_rows.push_back(std::move(row));
        }
    }
    renameRows();
    // Matches found in the turns before are stale now: the same query, searched again, keeps
    // its place.
    if (m_find && m_meeting && m_searched)
        m_find->search(m_meeting->turns(), true);
    refreshFound();
    m_current = m_player ? m_player->cue() : std::nullopt;
    m_previousCurrent.reset();
    followWord();
    m_width = -1;
    m_y = 0;
    m_topsDirty = true;
    TranscriptAccessible::forget(this);
    layoutTop();
    viewport()->update();
}

void TranscriptView::recompose()
{
    // Heights stay as estimates from the old text until measured again, so nothing jumps.
    for (Row &row : m_rows) {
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
    // While an assistive technology reads the words, neither pill nor ghost is drawn.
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
    for (Row &row : m_rows) {
        const std::optional<QString> &label = row.text.turn.speaker;
        if (!label) {
            row.name = unknown;
            continue;
        }
        auto it = names.constFind(*label);
        if (it == names.cend())
            it = names.insert(*label, m_meeting->speakerName(label));
        row.name = *it;
    }
    viewport()->update();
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
        // Highlights change no height: the row keeps its measure and is laid out again when drawn.
        row.layout.reset();
        row.box.layout.reset();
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
    for (const Turn &turn : m_meeting->turns()) {
        if (turn.id != match->turn)
            continue;
        const qsizetype length = Turns::characterCount(turn.text);
        const qsizetype before = Turns::characterCount(turn.text.left(match->range.position));
        scroll(turn.id, double(before) / double(length >= 2 ? length : 1), true);
        return;
    }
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
    m_findMotion.retarget(open ? 1.0 : 0.0);
    placeFindBar();
}

void TranscriptView::placeFindBar()
{
    if (!m_findBar)
        return;
    const QSize size = m_findBar->sizeHint();
    const QRect area = viewport()->geometry();
    // It slides down from above the top edge, fading in as it comes.
    const qreal shown = m_findShown;
    const qreal top = area.top() + findBarTop;
    const qreal y = -size.height() + (top + size.height()) * shown;
    m_findBar->setGeometry(area.left() + (area.width() - size.width()) / 2, int(std::lround(y)), size.width(),
                           size.height());
    m_findFade->setOpacity(std::clamp(shown, 0.0, 1.0));
    if (shown <= 0.001 && !(m_find && m_find->isOpen())) {
        const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
        m_findBar->hide();
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
    }
}

void TranscriptView::placeFindButton()
{
    if (!m_findButton || !m_find)
        return;
    const QSize size = m_findButton->sizeHint();
    const qreal right = columnLeft() + columnWidth() - itemInset;
    const qreal y = m_headingY - m_y + (m_headingHeight - size.height()) / 2;
    const QRect wanted(int(std::lround(right - size.width())), int(std::lround(y)), size.width(), size.height());
    if (m_findButton->geometry() != wanted)
        m_findButton->setGeometry(wanted);
}

ComposedText TranscriptView::shownText(qsizetype row)
{
    if (row < 0 || row >= rowCount())
        return {};
    Row &r = m_rows[size_t(row)];
    return r.layout ? r.layout->text() : r.text.words();
}

bool TranscriptView::isMeasured(qsizetype row) const
{
    return row >= 0 && row < rowCount() && m_rows[size_t(row)].measured;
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
    // The meeting header's slot: empty until the header is built.
    y += itemSpacing;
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
}

qreal TranscriptView::estimate(const Row &row) const
{
    const QFontMetricsF metrics(Font::reading());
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
        for (Row &row : m_rows) {
            row.layout.reset();
            row.box.layout.reset();
            row.measured = false;
            row.height = estimate(row);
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
        r.layout = std::make_shared<TurnLayout>(r.text.words(), m_width, Font::reading(), colors());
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
        const QString turns = QStringLiteral("%1 реплик").arg(rowCount());
        const qreal baseline = m_headingY - m_y + title.ascent();
        painter.setFont(titleFont);
        painter.setPen(Color::ink().current());
        painter.drawText(QPointF(x, baseline), heading);
        painter.setFont(countFont);
        painter.setPen(Color::inkSoft().current());
        painter.drawText(QPointF(x + title.horizontalAdvance(heading) + 8, baseline), turns);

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
            layout.draw(painter, origin, selected);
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

// ---- the rows' looks and motions --------------------------------------------------------------

std::optional<qsizetype> TranscriptView::rowOfTurn(qsizetype turn) const
{
    // Turn ids are their places in the list; a list edited out of order is searched.
    if (turn >= 0 && turn < rowCount() && m_rows[size_t(turn)].text.turn.id == turn)
        return turn;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].text.turn.id == turn)
            return qsizetype(i);
    return std::nullopt;
}

TurnRow::Look TranscriptView::lookOf(qsizetype row)
{
    const Row &r = m_rows[size_t(row)];
    TurnRow::Look look;
    look.color = r.text.color;
    look.name = r.name;
    look.hasSpeaker = r.text.turn.speaker.has_value();
    look.time = r.time;
    look.current = currentAmount(row);
    look.hovered = m_hoverRow == row;
    look.playing = m_player && m_player->isPlaying();
    return look;
}

qreal TranscriptView::currentAmount(qsizetype row) const
{
    if (m_current == row)
        return m_currentAmount;
    if (m_previousCurrent == row)
        return 1 - m_currentAmount;
    return 0;
}

TurnRowMotion *TranscriptView::motionOf(qsizetype row)
{
    auto it = m_motions.find(row);
    if (it != m_motions.end())
        return it->second.get();
    auto motion = std::make_unique<TurnRowMotion>(m_clock);
    connect(motion.get(), &TurnRowMotion::changed, this, [this, row] {
        repaintRow(row);
        // Once it shows nothing and moves no more, it goes.
        QTimer::singleShot(0, this, &TranscriptView::dropRestingMotions);
    });
    return m_motions.emplace(row, std::move(motion)).first->second.get();
}

const TurnRowMotion *TranscriptView::motion(qsizetype row) const
{
    auto it = m_motions.find(row);
    return it == m_motions.end() ? nullptr : it->second.get();
}

void TranscriptView::dropRestingMotions()
{
    for (auto it = m_motions.begin(); it != m_motions.end();) {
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
        if (*word >= 0 && *word < r.box.spots.size())
            target = r.box.spots.at(*word);
    }
    if (!target && !motion(row))
        return;
    motionOf(row)->follow(target);
}

void TranscriptView::cueMoved(std::optional<qsizetype> cue)
{
    const std::optional<qsizetype> row = cue ? rowOfTurn(*cue) : std::nullopt;
    if (row == m_current)
        return;
    // The row left behind lets its pill fade out on the last word.
    if (m_current)
        if (auto it = m_motions.find(*m_current); it != m_motions.end())
            it->second->follow(std::nullopt);
    repaintRow(m_current);
    repaintRow(m_previousCurrent);
    m_previousCurrent = m_current;
    m_current = row;
    m_currentMotion.reset(0.0);
    m_currentAmount = 0;
    m_currentMotion.animate(0.0, 1.0);
    followWord();
    repaintRow(m_current);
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
            scroll(turn.id, double(word) / double(n >= 2 ? n : 1), true);
            break;
        }
    }
    m_pressed.reset();
}

void TranscriptView::scroll(qsizetype turn, double at, bool animated)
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
    m_glideTarget = std::pair{row, at};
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
    const auto [row, at] = *m_glideTarget;
    updateTops();
    const qreal height = m_rows[size_t(row)].height;
    const double max = std::max(0.0, contentHeight() - viewport()->height());
    return std::clamp(rowTop(row) + at * height - at * viewport()->height(), 0.0, max);
}

void TranscriptView::setScrolling(bool scrolling)
{
    if (scrolling) {
        m_glide.stop();
        m_glideTarget.reset();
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
        if (!number.match(text.toString()).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        return ok ? std::optional<qsizetype>(value) : std::nullopt;
    };
    const std::optional<qsizetype> turn = parse(rest.left(slash));
    const std::optional<qsizetype> word = parse(rest.mid(rest.lastIndexOf(u'/') + 1));
    if (!turn || !word)
        return std::nullopt;
    return std::pair{*turn, *word};
}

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
            m_player->seek(t.times.at(word), true);
            m_pressed = m_player->cue();
        }
        return;
    }
}

void TranscriptView::listen(qsizetype turn)
{
    if (!m_meeting || !m_player)
        return;
    const std::optional<qsizetype> row = rowOfTurn(turn);
    if (!row)
        return;
    m_player->seek(m_rows[size_t(*row)].text.turn.start, true);
    m_pressed = m_player->cue();
}

void TranscriptView::setFixing(std::optional<WordFix> fixing)
{
    if (fixing == m_fixing)
        return;
    m_fixing = std::move(fixing);
    Q_EMIT fixingChanged();
}

// ---- selection -----------------------------------------------------------------------------

void TranscriptView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    if (m_tip && tipClose().adjusted(-4, -4, 4, 4).contains(at)) {
        Tips::close(*m_tip);
        return;
    }
    qsizetype pressedRow = -1;
    switch (partAt(at, &pressedRow)) {
    case RowPart::Speaker:
        if (m_rows[size_t(pressedRow)].text.turn.speaker)
            Q_EMIT renameRequested(m_rows[size_t(pressedRow)].text.turn.id, speakerRect(pressedRow));
        return;
    case RowPart::Time:
        listen(m_rows[size_t(pressedRow)].text.turn.id);
        return;
    default:
        break;
    }
    const std::optional<qsizetype> row = rowAt(at.y() + m_y);
    if (!row) {
        m_selection.reset();
        viewport()->update();
        return;
    }
    const QRectF text = textRect(*row);
    const qsizetype position = layoutOf(*row).position(at - text.topLeft());
    if (event->modifiers().testFlag(Qt::ShiftModifier) && m_selection && m_selection->row == *row)
        m_selection->cursor = position;
    else
        m_selection = Selection{*row, position, position};
    m_selecting = true;
    viewport()->update();
}

void TranscriptView::mouseMoveEvent(QMouseEvent *event)
{
    hover(event->position());
    if (!m_selecting || !m_selection)
        return;
    // The selection stays within its turn: beyond the row it holds at the row's ends.
    const QRectF text = textRect(m_selection->row);
    m_selection->cursor = layoutOf(m_selection->row).position(event->position() - text.topLeft());
    viewport()->update(rowRect(m_selection->row).toAlignedRect());
}

void TranscriptView::mouseReleaseEvent(QMouseEvent *event)
{
    m_selecting = false;
    event->accept();
    hover(event->position());
}

bool TranscriptView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Leave:
        unhover();
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        qsizetype row = -1;
        QString text;
        QRectF area;
        switch (partAt(help->pos(), &row)) {
        case RowPart::Speaker:
            text = QStringLiteral("Назвать спикера — во всей встрече");
            area = speakerRect(row);
            break;
        case RowPart::Time:
            text = QStringLiteral("Слушать с этого места");
            area = timeRect(row);
            break;
        default:
            break;
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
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
    const std::optional<qsizetype> at = rowAt(point.y() + m_y);
    if (!at)
        return RowPart::None;
    const QRectF rect = rowRect(*at);
    if (!rect.contains(point))
        return RowPart::None;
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
    return TurnRow::nameRect(lookOf(row), r.width()).translated(r.topLeft());
}

QRectF TranscriptView::timeRect(qsizetype row)
{
    if (row < 0 || row >= rowCount())
        return {};
    const QRectF r = rowRect(row);
    return TurnRow::timeRect(lookOf(row), r.width()).translated(r.topLeft());
}

void TranscriptView::hover(const QPointF &point)
{
    m_pointer = point;
    qsizetype row = -1;
    const RowPart part = partAt(point, &row);
    const std::optional<qsizetype> hovered = part == RowPart::None ? std::nullopt : std::optional<qsizetype>(row);
    if (hovered != m_hoverRow) {
        repaintRow(m_hoverRow);
        m_hoverRow = hovered;
        repaintRow(m_hoverRow);
    }
    const bool named = part == RowPart::Speaker && m_rows[size_t(row)].text.turn.speaker;
    viewport()->setCursor(named || part == RowPart::Time ? Qt::PointingHandCursor
                          : part == RowPart::Speaker  ? Qt::ArrowCursor
                                                      : Qt::IBeamCursor);

    // The pointer over a row's text, and the word under it: none while a button is held, so
    // the ghost fades during drags.
    const std::optional<qsizetype> pointer = part == RowPart::Text ? hovered : std::nullopt;
    if (pointer != m_pointerRow && m_pointerRow)
        if (auto it = m_motions.find(*m_pointerRow); it != m_motions.end())
            it->second->setHoverWord(std::nullopt);
    m_pointerRow = pointer;
    setEditing(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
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
    repaintRow(m_hoverRow);
    m_hoverRow.reset();
    if (m_pointerRow)
        if (auto it = m_motions.find(*m_pointerRow); it != m_motions.end())
            it->second->setHoverWord(std::nullopt);
    m_pointerRow.reset();
}

void TranscriptView::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    for (const auto &[row, motion] : m_motions)
        if (!motion->ghost().atRest())
            repaintRow(row);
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
    std::unique_ptr<ClipSource> source;
    if (words && (!r.offer || r.offer->words != *words || r.offer->above != back))
        source = ClipSource::make(*m_meeting, r.text.turn);
    const std::optional<ClipOffer> offer = ClipOffer::propose(r.offer, words, back, layout, r.box.spots, source.get());
    if (offer == r.offer)
        return;
    r.offer = offer;
    r.offerWidth = m_width;
    repaintRow(*row);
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
    const std::optional<qsizetype> row = rowOfTurn(m_fixing->turn);
    if (!row)
        return std::nullopt;
    Row &r = m_rows[size_t(*row)];
    r.box.refresh(r.text.turn.text);
    if (m_fixing->word < 0 || m_fixing->word >= r.box.spots.size())
        return std::nullopt;
    updateTops();
    const std::optional<QRectF> rect = SpokenGlow::rect(r.box.spots.at(m_fixing->word), layoutOf(*row));
    if (!rect)
        return std::nullopt;
    return rect->translated(textRect(*row).topLeft());
}

QString TranscriptView::selectedText() const
{
    if (!m_selection || m_selection->row >= rowCount())
        return {};
    const Row &row = m_rows[size_t(m_selection->row)];
    const QString shown = row.layout ? row.layout->text().text : row.text.words().text;
    const TextRange range = m_selection->range();
    QString text = shown.mid(range.position, range.length);
    // A paragraph break copies as an empty line, without the indent.
    text.replace(QStringLiteral("\n\u2003"), QStringLiteral("\n\n"));
    return text;
}

void TranscriptView::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TranscriptView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TranscriptView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Копировать"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!selectedText().isEmpty());
    connect(copy, &QAction::triggered, this, &TranscriptView::copySelection);
    menu.exec(event->globalPos());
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
    placeFindBar();
}

void TranscriptView::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    qApp->removeEventFilter(this);
}

bool TranscriptView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt)
        setEditing(type == QEvent::KeyPress);
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && watched->isWidgetType()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press travels up to the parents of the widget it was meant for: count it once.
        const bool again = mouse->timestamp() == m_lastMouseStamp && type == m_lastMouseType;
        m_lastMouseStamp = mouse->timestamp();
        m_lastMouseType = type;
        if (mouse->button() == Qt::LeftButton && !again) {
            // Until this event has been handled, a link activation comes from the mouse.
            m_inMouseEvent = true;
            QTimer::singleShot(0, this, [this] { m_inMouseEvent = false; });
            if (type == QEvent::MouseButtonPress) {
                ++m_presses;
                // Any press takes the ghost away; the next move over a word brings it back.
                for (const auto &[row, motion] : m_motions)
                    motion->setHoverWord(std::nullopt);
                if (m_selection && !mouse->modifiers().testFlag(Qt::ShiftModifier)) {
                    const QPointF at = viewport()->mapFromGlobal(mouse->globalPosition());
                    if (!textRect(m_selection->row).contains(at) || watched != viewport()) {
                        m_selection.reset();
                        viewport()->update();
                    }
                }
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
