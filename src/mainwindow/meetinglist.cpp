#include "mainwindow/meetinglist.h"

#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/meetinglistaccessible.h"
#include "services/outsidetext.h"
#include "services/turns.h"
#include "ui/meetingstatusline.h"
#include "ui/menuaccessible.h"
#include "ui/spring.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int sideMargin = 8;
constexpr int bottomMargin = 12;
constexpr qreal itemSpacing = 2;
constexpr qreal headerLeading = 12;
constexpr qreal headerTop = 16;
constexpr qreal headerBottom = 6;

const QFont &headerFont()
{
    static const QFont font = Font::system(11, QFont::DemiBold);
    return font;
}

} // namespace

MeetingList::MeetingList(Library &library, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_library(library)
    , m_scroll(new SpringAnimation(Spring{0.2, 0.85}, this))
    , m_hoverInAnimation(new SpringAnimation(Spring{0.15, 0.85}, this))
    , m_hoverOutAnimation(new SpringAnimation(Spring{0.15, 0.85}, this))
{
    MeetingListAccessible::install();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The list draws no focus ring; the selected row shows where the keys act.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Встречи"));

    m_browseEnd.setSingleShot(true);
    connect(&m_browseEnd, &QTimer::timeout, this, &MeetingList::endBrowsing);

    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(qRound(v.toReal())); });
    // The user's own scrolling takes over from an animation.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, m_scroll, &QAbstractAnimation::stop);
    connect(m_hoverInAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverIn = v.toReal();
        if (m_hovered)
            updateRow(*m_hovered);
    });
    connect(m_hoverOutAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverOut = v.toReal();
        if (m_unhovered)
            updateRow(*m_unhovered);
    });
    connect(&library, &Library::selectionChanged, this, &MeetingList::selectionChanged);
    connect(&library, &Library::meChanged, this, [this] {
        for (const std::shared_ptr<Row> &r : std::as_const(m_rows))
            forget(*r, true);
        reflow();
    });
    m_selectionShown = library.selection();
    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, &MeetingList::newDay);
    scheduleMidnight();
}

MeetingList::~MeetingList() = default;

// ---- contents -------------------------------------------------------------------------------

void MeetingList::setMeetings(const QList<Meeting *> &meetings, const QHash<QString, Sidebar::SearchHit> &hits)
{
    // A keystroke that keeps the list and its marks as they are (the search's answer still to
    // come) lays nothing out again.
    const bool sameMeetings = meetings == m_meetings;
    if (sameMeetings && hits == m_hits && !m_items.isEmpty())
        return;
    if (!sameMeetings)
        for (Meeting *m : meetings)
            follow(m);
    // New hits change the looks and heights of the rows whose hit changed, and of those alone.
    // Rows that are not listed now count too: a row a narrower search left out comes back with
    // the next one, and must not bring the marks it was last drawn with.
    qsizetype stale = m_items.size();
    if (hits != m_hits) {
        const auto forgetChanged = [&](const QHash<QString, Sidebar::SearchHit> &from,
                                       const QHash<QString, Sidebar::SearchHit> &to, bool both) {
            for (auto it = from.cbegin(); it != from.cend(); ++it) {
                const auto other = to.constFind(it.key());
                if (other != to.cend() && (!both || *other == *it))
                    continue;
                if (Row *r = rowOf(it.key())) {
                    forget(*r, false);
                    if (r->item >= 0)
                        stale = std::min<qsizetype>(stale, r->item);
                }
            }
        };
        forgetChanged(m_hits, hits, true);
        forgetChanged(hits, m_hits, false);
        m_hits = hits;
    }
    const qsizetype from = std::mismatch(meetings.cbegin(), meetings.cend(), m_meetings.cbegin(), m_meetings.cend()).first
        - meetings.cbegin();
    m_meetings = meetings;
    if (sameMeetings && !m_items.isEmpty()) {
        m_measureNext = std::min(m_measureNext, stale);
        reflowLater(stale);
        settle();
        return;
    }
    relayoutFrom(from, stale);
}

void MeetingList::insertMeetings(const QList<Meeting *> &meetings)
{
    QList<Meeting *> added;
    added.reserve(meetings.size());
    for (Meeting *m : meetings) {
        follow(m);
        if (row(m).item < 0)
            added << m;
    }
    if (added.isEmpty())
        return;
    // Meetings of a library being read come after those listed already: they go to the end.
    const auto first = std::lower_bound(m_meetings.cbegin(), m_meetings.cend(), added.first(), Meeting::listsBefore);
    const qsizetype from = first - m_meetings.cbegin();
    if (from == m_meetings.size()) {
        m_meetings.append(added);
    } else {
        QList<Meeting *> merged;
        merged.reserve(m_meetings.size() + added.size());
        merged.append(m_meetings.mid(0, from));
        std::merge(m_meetings.cbegin() + from, m_meetings.cend(), added.cbegin(), added.cend(),
                   std::back_inserter(merged), Meeting::listsBefore);
        m_meetings = std::move(merged);
    }
    relayoutFrom(from, m_items.size());
}

void MeetingList::removeMeeting(Meeting *meeting)
{
    const auto found = m_rows.constFind(meeting);
    if (found == m_rows.cend() || (*found)->item < 0)
        return;
    const auto at = std::lower_bound(m_meetings.cbegin(), m_meetings.cend(), meeting, Meeting::listsBefore);
    if (at == m_meetings.cend() || *at != meeting)
        return;
    const qsizetype from = at - m_meetings.cbegin();
    m_meetings.removeAt(from);
    relayoutFrom(from, m_items.size());
}

void MeetingList::follow(Meeting *meeting)
{
    if (m_rows.contains(meeting))
        return;
    auto held = std::make_shared<Row>();
    held->meeting = meeting;
    m_rows.insert(meeting, held);
    m_folders.insert(meeting->folder(), held);
    const auto changed = [this, meeting] { meetingChanged(meeting); };
    connect(meeting, &Meeting::titleChanged, this, changed);
    connect(meeting, &Meeting::metaChanged, this, changed);
    connect(meeting, &Meeting::summaryChanged, this, changed);
    connect(meeting, &Meeting::durationChanged, this, changed);
    connect(meeting, &Meeting::speakersChanged, this, changed);
    connect(meeting, &Meeting::meChanged, this, changed);
    connect(meeting, &Meeting::stateChanged, this, [this, meeting] { stateChanged(meeting); });
    const QString folder = meeting->folder();
    connect(meeting, &QObject::destroyed, this, [this, meeting, folder] {
        if (const std::shared_ptr<Row> gone = m_rows.take(meeting); gone && m_folders.value(folder) == gone)
            m_folders.remove(folder);
        delete m_bars.take(meeting);
    });
    if (meeting->state().isRunning())
        stateChanged(meeting);
}

MeetingList::Row &MeetingList::row(Meeting *meeting) const
{
    std::shared_ptr<Row> &found = m_rows[meeting];
    if (!found) {
        found = std::make_shared<Row>();
        found->meeting = meeting;
    }
    return *found;
}

MeetingList::Row *MeetingList::rowOf(const QString &folder) const
{
    return m_folders.value(folder).get();
}

int MeetingList::itemOfRow(const QString &folder) const
{
    const Row *r = rowOf(folder);
    return r ? r->item : -1;
}

const Sidebar::SearchHit *MeetingList::hitOf(const Meeting *meeting) const
{
    const auto found = m_hits.constFind(meeting->folder());
    return found != m_hits.cend() ? &*found : nullptr;
}

qreal MeetingList::rowWidth() const
{
    return qMax(0, viewport()->width() - 2 * sideMargin);
}

void MeetingList::forget(Row &row, bool texts)
{
    if (texts) {
        row.participantsKnown = false;
        row.textsValid = false;
    }
    row.heightWidth = -1;
    row.layoutWidth = -1;
}

qreal MeetingList::heightOf(Meeting *meeting) const
{
    Row &r = row(meeting);
    const qreal width = rowWidth();
    if (r.heightWidth != width) {
        if (!r.participantsKnown) {
            r.participantsLine = MeetingRow::hasParticipantsLine(*meeting, m_library.me());
            r.participantsKnown = true;
        }
        r.height = MeetingRow::height(meeting->state(), r.participantsLine, hitOf(meeting), width);
        r.heightWidth = width;
        m_typicalHeight = r.height;
    }
    return r.height;
}

const MeetingRow::Layout &MeetingList::layoutOf(Meeting *meeting) const
{
    Row &r = row(meeting);
    if (!r.textsValid) {
        r.texts = MeetingRow::texts(*meeting, m_library.me(), m_now);
        r.textsValid = true;
        r.layoutWidth = -1;
    }
    const qreal width = rowWidth();
    if (r.layoutWidth != width) {
        r.layout = MeetingRow::layout(meeting->state(), r.texts, hitOf(meeting), width);
        r.layoutWidth = width;
    }
    return r.layout;
}

const MeetingRow::Texts &MeetingList::texts(Meeting *meeting) const
{
    layoutOf(meeting);
    return row(meeting).texts;
}

const MeetingRow::Layout &MeetingList::rowLayout(Meeting *meeting) const
{
    return layoutOf(meeting);
}

int MeetingList::itemOf(const QString &name, bool header) const
{
    return header ? m_headerItem.value(name, -1) : itemOfRow(name);
}

qreal MeetingList::headerHeight() const
{
    return headerTop + QFontMetricsF(headerFont()).height() + headerBottom;
}

void MeetingList::relayout()
{
    m_now = QDateTime::currentDateTime();
    m_headings.clear();
    relayoutFrom(0, 0);
}

const QString &MeetingList::headingOf(Row &r)
{
    // A heading depends only on the meeting's day and today. The day of a moment is worked out
    // once: each conversion to local time asks the C library, which looks at the time zone file
    // again.
    if (!r.day)
        r.day = r.meeting->date().toLocalTime().date();
    auto heading = m_headings.constFind(*r.day);
    if (heading == m_headings.cend())
        heading = m_headings.insert(*r.day, Sidebar::section(r.meeting->date(), m_now));
    return *heading;
}

void MeetingList::relayoutFrom(qsizetype from, qsizetype placeFrom)
{
    if (m_now.isNull())
        m_now = QDateTime::currentDateTime();
    // The items of the meetings above `from` stay, with the heading they stand under.
    const qsizetype keep = from > 0 ? row(m_meetings.at(from - 1)).item + 1 : 0;
    const bool changed = keep < m_items.size() || from < m_meetings.size();
    for (qsizetype i = keep; i < m_itemRows.size(); ++i)
        if (const std::shared_ptr<Row> &r = m_itemRows.at(i))
            r->item = -1;
    while (!m_headers.isEmpty() && m_headers.constLast() >= keep) {
        const QString &title = m_items.at(m_headers.constLast()).title;
        if (m_headerItem.value(title, -1) == m_headers.constLast())
            m_headerItem.remove(title);
        m_headers.removeLast();
    }
    m_items.resize(keep);
    m_itemRows.resize(keep);
    int section = keep > 0 ? m_items.at(keep - 1).section : -1;
    QString last = section >= 0 ? m_items.at(m_headers.constLast()).title : QString();
    for (qsizetype i = from; i < m_meetings.size(); ++i) {
        Meeting *m = m_meetings.at(i);
        auto found = m_rows.constFind(m);
        if (found == m_rows.cend()) {
            follow(m);
            found = m_rows.constFind(m);
        }
        const std::shared_ptr<Row> &held = *found;
        const QString &heading = headingOf(*held);
        // Equal headings apart from each other stand for the first of them.
        if (section < 0 || heading != last) {
            ++section;
            last = heading;
            m_headers << int(m_items.size());
            if (!m_headerItem.contains(heading))
                m_headerItem.insert(heading, int(m_items.size()));
            m_items.append(Item{nullptr, heading, section, 0, 0});
            m_itemRows.append(nullptr);
        }
        held->item = int(m_items.size());
        m_items.append(Item{m, QString(), section, 0, 0});
        m_itemRows.append(held);
    }
    m_reflowFrom = std::min(m_reflowFrom, std::min(keep, placeFrom));
    m_measureNext = std::min(m_measureNext, keep);
    m_reflowPending = true;
    reflow();
    if (changed)
        tellListChanged();

    const std::optional<QString> selection = m_library.selection();
    if (m_revealPending && isVisible() && selection && itemOfRow(*selection) >= 0) {
        m_revealPending = false;
        reveal(*selection, false);
    }
}

void MeetingList::reflowLater(qsizetype from)
{
    m_reflowFrom = std::min(m_reflowFrom, from);
    if (m_reflowPending)
        return;
    m_reflowPending = true;
    QMetaObject::invokeMethod(this, &MeetingList::settle, Qt::QueuedConnection);
}

void MeetingList::settle() const
{
    if (m_reflowPending)
        const_cast<MeetingList *>(this)->reflow();
}

void MeetingList::reflow()
{
    const qsizetype from = m_reflowPending ? m_reflowFrom : 0;
    m_reflowPending = false;
    m_reflowFrom = m_items.size();
    // A width the rows were not measured for measures them all again.
    if (m_layoutWidth != rowWidth())
        m_measureNext = 0;
    // A list of thousands is placed at once with the heights its rows had, those in view
    // measured, and the others measured a slice per turn: a search's answer or a library's
    // meetings coming in never hold the window while every row is measured.
    place(m_layoutWidth != rowWidth() ? 0 : from, m_items.size() <= measuredAtOnce);
    m_layoutWidth = rowWidth();
    updateScrollRange();
    if (m_unmeasured) {
        measureInView();
        measureLater();
    }
    viewport()->update();
}

bool MeetingList::isMeasured(const Row &row, qreal width) const
{
    return row.heightWidth == width;
}

void MeetingList::place(qsizetype from, bool measureAll, qsizetype settled)
{
    const qreal header = headerHeight();
    const qreal width = rowWidth();
    from = std::clamp<qsizetype>(from, 0, m_items.size());
    // Rows above `from` that wait for their height are still waiting.
    m_unmeasured = m_unmeasured && m_measureNext < from;
    qreal y = from > 0 ? m_items.at(from - 1).top + m_items.at(from - 1).height : 0;
    for (qsizetype i = from; i < m_items.size(); ++i) {
        Item &item = m_items[i];
        if (i > 0)
            y += itemSpacing;
        // The items from `settled` on keep their heights: they only move, without a look at
        // their rows.
        if (i >= settled && !measureAll) {
            if (const qreal shift = y - item.top; shift != 0)
                for (qsizetype k = i; k < m_items.size(); ++k)
                    m_items[k].top += shift;
            y = m_items.constLast().top + m_items.constLast().height;
            break;
        }
        item.top = y;
        if (item.isHeader()) {
            item.height = header;
        } else if (measureAll) {
            item.height = heightOf(item.meeting);
        } else {
            const Row &r = *m_itemRows.at(i);
            if (isMeasured(r, width)) {
                item.height = r.height;
            } else {
                item.height = r.height > 0 ? r.height : m_typicalHeight;
                if (!m_unmeasured)
                    m_measureNext = std::min(m_measureNext, i);
                m_unmeasured = true;
            }
        }
        y += item.height;
    }
    if (!m_unmeasured)
        m_measureNext = m_items.size();
    m_contentHeight = m_items.isEmpty() ? 0 : y + bottomMargin;
}

void MeetingList::measureInView()
{
    // Measuring may shorten the rows in view and bring others in: a few rounds at most.
    const qreal width = rowWidth();
    for (int round = 0; round < 4 && m_unmeasured; ++round) {
        const int scroll = verticalScrollBar()->value();
        const qreal bottom = scroll + viewport()->height();
        bool changed = false;
        int first = -1;
        for (int i = itemAt(scroll); i < m_items.size() && m_items.at(i).top < bottom; ++i) {
            const Item &item = m_items.at(i);
            if (item.isHeader() || isMeasured(*m_itemRows.at(i), width))
                continue;
            if (heightOf(item.meeting) != item.height) {
                changed = true;
                if (first < 0)
                    first = i;
            }
        }
        if (!changed)
            break;
        place(first, false);
        updateScrollRange();
    }
}

void MeetingList::measureLater()
{
    if (m_measurePending)
        return;
    m_measurePending = true;
    QTimer::singleShot(Turns::next, this, &MeetingList::measureSlice);
}

void MeetingList::measureSlice()
{
    m_measurePending = false;
    if (!m_unmeasured || m_reflowPending)
        return;
    const qreal width = rowWidth();
    // Every row above m_measureNext is measured: a slice goes on from there, and places again
    // only the items from the first whose height changed.
    qsizetype first = m_items.size();
    const qsizetype start = m_measureNext;
    m_measureNext = Turns::run(start, m_items.size(), measureTurn, [&](qsizetype i) {
        const Item &item = m_items.at(i);
        if (!item.isHeader() && !isMeasured(*m_itemRows.at(i), width) && heightOf(item.meeting) != item.height
            && first == m_items.size())
            first = i;
    });
    // The rows in view stay where they are while those above them take their heights.
    QScrollBar *bar = verticalScrollBar();
    const int scroll = bar->value();
    const int anchor = itemAt(scroll);
    const qreal offset = anchor < m_items.size() ? m_items.at(anchor).top - scroll : 0;
    const qsizetype next = m_measureNext;
    place(first, false, next);
    // The rows the slice did not reach are still to be measured, whatever placing found above.
    if (next < m_items.size()) {
        m_measureNext = std::min(m_measureNext, next);
        m_unmeasured = true;
    }
    updateScrollRange();
    if (anchor < m_items.size() && scroll > 0)
        bar->setValue(qRound(m_items.at(anchor).top - offset));
    viewport()->update();
    if (m_unmeasured)
        measureLater();
}

void MeetingList::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, qMax(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(24);
}

int MeetingList::refresh(Meeting *meeting, bool texts)
{
    Row &r = row(meeting);
    forget(r, texts);
    const int index = r.item;
    if (index < 0)
        return index;
    // The placing to come measures and repaints the rows from its first on.
    if (m_reflowPending && index >= m_reflowFrom)
        return index;
    if (heightOf(meeting) != m_items.at(index).height)
        reflowLater(index);
    else
        updateRow(meeting);
    return index;
}

void MeetingList::meetingChanged(Meeting *meeting)
{
    if (refresh(meeting, true) >= 0)
        tellLater(meeting);
}

// A screen reader is told what it can use: the rows in view, and the count of the list's
// children that each such event carries; not every row of a library of thousands at each
// change. A row that changes out of view is told once it comes into view, so a reader that
// read it before never keeps an old name; the others it reads when it gets there.

void MeetingList::tellLater(Meeting *meeting)
{
    if (!QAccessible::isActive())
        return;
    m_untold.insert(meeting->folder());
    tellInViewLater();
}

void MeetingList::tellInViewLater()
{
    if (m_tellPending)
        return;
    m_tellPending = true;
    QTimer::singleShot(Turns::next, this, &MeetingList::tellInView);
}

QList<int> MeetingList::itemsInView() const
{
    settle();
    QList<int> out;
    const int scroll = verticalScrollBar()->value();
    const int bottom = scroll + viewport()->height();
    for (int i = itemAt(scroll); i < m_items.size() && m_items.at(i).top < bottom; ++i)
        out << i;
    return out;
}

void MeetingList::tellInView()
{
    m_tellPending = false;
    if (!QAccessible::isActive())
        return;
    const bool listed = std::exchange(m_listChanged, false);
    if (listed) {
        // A short list goes in one event, which the bridge tells as one signal per child.
        if (m_items.size() <= 100) {
            m_untold.clear();
            MeetingListAccessible::listChanged(this);
            return;
        }
    }
    if (!listed && m_untold.isEmpty())
        return;
    for (const int i : itemsInView()) {
        const Item &item = m_items.at(i);
        const bool untold = !item.isHeader() && m_untold.remove(item.meeting->folder());
        if (listed)
            MeetingListAccessible::childShown(this, i);
        else if (untold)
            MeetingListAccessible::rowChanged(this, i);
    }
}

void MeetingList::tellListChanged()
{
    if (!QAccessible::isActive())
        return;
    // Elements of rows that went are forgotten before anything asks for one again.
    MeetingListAccessible::prune(this);
    m_listChanged = true;
    tellInViewLater();
}

void MeetingList::stateChanged(Meeting *meeting)
{
    const Meeting::State &state = meeting->state();
    if (state.isRunning()) {
        SpringAnimation *&bar = m_bars[meeting];
        if (!bar) {
            bar = new SpringAnimation(Spring{0.3, 1.0}, this);
            connect(bar, &QVariantAnimation::valueChanged, this, [this, meeting] { updateRow(meeting); });
            bar->animate(state.progress, state.progress);
        } else {
            bar->retarget(state.progress);
        }
    } else {
        delete m_bars.take(meeting);
    }
    const int index = refresh(meeting, false);
    // The row is read with its state; every step of the progress would be too many to tell.
    Row &r = row(meeting);
    const std::pair<Meeting::State::Kind, QString> told{state.kind, state.isRunning() ? state.stage : QString()};
    if (told != r.told) {
        r.told = told;
        if (index >= 0)
            tellLater(meeting);
    }
}

QString MeetingList::spoken(int item) const
{
    const QList<Item> &all = items();
    if (item < 0 || item >= all.size())
        return QString();
    const Item &it = all.at(item);
    if (it.isHeader())
        return it.title;
    QString day;
    for (int i = item; i >= 0 && day.isEmpty(); --i)
        if (all.at(i).isHeader())
            day = all.at(i).title;
    return MeetingRow::spoken(*it.meeting, texts(it.meeting), day, m_now);
}

void MeetingList::newDay()
{
    // Stamps and headings count days back from today, and the time zone may be another now.
    for (const std::shared_ptr<Row> &held : std::as_const(m_rows)) {
        Row &r = *held;
        r.textsValid = false;
        r.layoutWidth = -1;
        r.day.reset();
    }
    relayout();
    scheduleMidnight();
}

void MeetingList::scheduleMidnight()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    m_midnight.start(int(qBound<qint64>(1000, now.msecsTo(midnight) + 1000, qint64(24) * 3600 * 1000)));
}

// ---- geometry -------------------------------------------------------------------------------

int MeetingList::itemAt(qreal contentY) const
{
    const auto it = std::upper_bound(m_items.cbegin(), m_items.cend(), contentY,
                                     [](qreal y, const Item &item) { return y < item.top + item.height; });
    return int(it - m_items.cbegin());
}

QRect MeetingList::rowRect(const QString &folder) const
{
    settle();
    const int index = itemOfRow(folder);
    if (index < 0)
        return QRect();
    const Item &item = m_items.at(index);
    const int scroll = verticalScrollBar()->value();
    return QRectF(sideMargin, item.top - scroll, rowWidth(), item.height).toAlignedRect();
}

Meeting *MeetingList::meetingAt(const QPoint &pos) const
{
    settle();
    const int scroll = verticalScrollBar()->value();
    const int index = itemAt(pos.y() + scroll);
    if (index >= m_items.size())
        return nullptr;
    const Item &item = m_items.at(index);
    if (item.isHeader() || pos.y() + scroll < item.top || pos.x() < sideMargin || pos.x() >= sideMargin + rowWidth())
        return nullptr;
    // The pinned heading lies over the rows scrolling under it.
    if (const std::optional<Pinned> head = pinned(); head && pos.y() < head->y + m_items.at(head->header).height)
        return nullptr;
    return item.meeting;
}

std::optional<MeetingList::Pinned> MeetingList::pinned() const
{
    const int scroll = verticalScrollBar()->value();
    const int top = itemAt(scroll);
    if (top >= m_items.size())
        return std::nullopt;
    const int section = m_items.at(top).section;
    int header = top;
    while (header > 0 && !m_items.at(header).isHeader())
        --header;
    if (m_items.at(header).top >= scroll)
        return std::nullopt;
    int last = top;
    while (last + 1 < m_items.size() && m_items.at(last + 1).section == section)
        ++last;
    // The next heading pushes it up.
    const qreal end = m_items.at(last).top + m_items.at(last).height;
    return Pinned{header, qMin<qreal>(scroll, end - m_items.at(header).height) - scroll};
}

std::optional<QString> MeetingList::pinnedHeader() const
{
    settle();
    const int index = itemAt(verticalScrollBar()->value());
    if (index >= m_items.size())
        return std::nullopt;
    const int section = m_items.at(index).section;
    for (int i = index; i >= 0; --i)
        if (m_items.at(i).isHeader() && m_items.at(i).section == section)
            return m_items.at(i).title;
    return std::nullopt;
}

// ---- scrolling ------------------------------------------------------------------------------

int MeetingList::scrollTarget() const
{
    if (m_scroll->state() == QAbstractAnimation::Running)
        return qRound(m_scroll->endValue().toReal());
    return verticalScrollBar()->value();
}

void MeetingList::reveal(const QString &folder, bool animated)
{
    settle();
    const int index = itemOfRow(folder);
    if (index < 0)
        return;
    const Item &item = m_items.at(index);
    const int current = scrollTarget();
    const qreal covered = headerHeight() + itemSpacing;
    const qreal height = viewport()->height();
    qreal target = current;
    if (item.top < current + covered || item.height > height - covered)
        target = item.top - covered;
    else if (item.top + item.height > current + height)
        target = item.top + item.height - height;
    const int end = qBound(0, qRound(target), verticalScrollBar()->maximum());
    if (end == current)
        return;
    if (animated)
        m_scroll->animate(qreal(verticalScrollBar()->value()), qreal(end));
    else {
        m_scroll->stop();
        verticalScrollBar()->setValue(end);
    }
}

void MeetingList::scrollContentsBy(int, int)
{
    viewport()->update();
    // Rows changed while out of view are told as they come into it.
    if (!m_untold.isEmpty())
        tellInViewLater();
    // The rows move under a pointer that stays put.
    if (viewport()->underMouse()) {
        const Meeting *under = meetingAt(viewport()->mapFromGlobal(QCursor::pos()));
        setHovered(under ? std::optional<QString>(under->folder()) : std::nullopt);
    }
}

void MeetingList::selectionChanged()
{
    if (m_selectionShown)
        updateRow(*m_selectionShown);
    const std::optional<QString> selection = m_library.selection();
    m_selectionShown = selection;
    if (!selection)
        return;
    updateRow(*selection);
    MeetingListAccessible::selectionChanged(this, itemOfRow(*selection));
    if (isVisible() && itemOfRow(*selection) >= 0) {
        m_revealPending = false;
        reveal(*selection, true);
    } else {
        m_revealPending = true;
    }
}

// ---- hover ----------------------------------------------------------------------------------

std::optional<QString> MeetingList::hovered() const
{
    return m_hovered;
}

qreal MeetingList::hoverAmount(const QString &folder) const
{
    if (m_hovered == folder)
        return m_hoverIn;
    if (m_unhovered == folder)
        return m_hoverOut;
    return 0;
}

void MeetingList::setHovered(const std::optional<QString> &folder)
{
    if (folder == m_hovered)
        return;
    if (m_hovered) {
        m_unhovered = m_hovered;
        m_hoverOutAnimation->animate(m_hoverIn, 0.0);
    }
    m_hovered = folder;
    m_hoverIn = 0;
    if (m_hovered) {
        if (m_hovered == m_unhovered)
            m_unhovered.reset();
        m_hoverInAnimation->animate(0.0, 1.0);
    } else {
        m_hoverInAnimation->stop();
    }
}

void MeetingList::updateRow(const QString &folder)
{
    // The placing to come repaints the whole list.
    if (m_reflowPending)
        return;
    const QRect rect = rowRect(folder);
    if (!rect.isEmpty())
        viewport()->update(rect);
}

void MeetingList::updateRow(Meeting *meeting)
{
    updateRow(meeting->folder());
}

// ---- painting -------------------------------------------------------------------------------

void MeetingList::paintEvent(QPaintEvent *event)
{
    settle();
    // Rows scrolled into view before their turn came are measured before they are drawn.
    if (m_unmeasured)
        measureInView();
    if (m_now.date() != QDate::currentDate())
        newDay();
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const QColor sheet = Color::sheet().current();
    painter.fillRect(exposed, sheet);
    const int scroll = verticalScrollBar()->value();
    const qreal width = rowWidth();
    const QFontMetricsF header(headerFont());
    const QColor soft = Color::inkSoft().current();
    const std::optional<QString> selection = m_library.selection();

    const auto paintHeader = [&](const Item &item, qreal y) {
        painter.fillRect(QRectF(0, y, viewport()->width(), item.height), sheet);
        painter.setFont(headerFont());
        painter.setPen(soft);
        painter.drawText(QPointF(sideMargin + headerLeading, y + headerTop + header.ascent()),
                         header.elidedText(item.title, Qt::ElideRight, width - 2 * headerLeading));
    };

    for (int i = itemAt(scroll + exposed.top()); i < m_items.size(); ++i) {
        const Item &item = m_items.at(i);
        const qreal y = item.top - scroll;
        if (y > exposed.bottom())
            break;
        if (item.isHeader()) {
            paintHeader(item, y);
            continue;
        }
        Meeting *meeting = item.meeting;
        const QString &folder = meeting->folder();
        MeetingRow::Look look;
        look.selected = selection == folder;
        look.hover = hoverAmount(folder);
        const auto bar = m_bars.constFind(meeting);
        look.progress = bar != m_bars.cend() && (*bar)->value().isValid() ? (*bar)->value().toReal()
                                                                          : meeting->state().progress;
        const Row &r = row(meeting);
        const MeetingRow::Layout &layout = layoutOf(meeting);
        MeetingRow::paint(painter, QRectF(sideMargin, y, width, item.height), *meeting, r.texts, layout, look);
    }

    // The heading of the section at the top stays there until the next heading pushes it.
    if (const std::optional<Pinned> head = pinned())
        paintHeader(m_items.at(head->header), head->y);
}

void MeetingList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_layoutWidth != rowWidth())
        reflow();
    else
        updateScrollRange();
}

void MeetingList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    const std::optional<QString> selection = m_library.selection();
    if (m_revealPending && selection && itemOfRow(*selection) >= 0) {
        m_revealPending = false;
        reveal(*selection, false);
    }
}

// ---- input ----------------------------------------------------------------------------------

namespace {

bool movesSelection(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> MeetingList::moveFrom(const std::optional<QString> &selection, int direction, bool byPage) const
{
    settle();
    if (m_meetings.isEmpty())
        return std::nullopt;
    const int at = selection ? itemOfRow(*selection) : -1;
    // Nothing selected among the rows: the first, whichever way the key goes.
    if (at < 0)
        return m_meetings.first()->folder();
    // A step: the next row that way, nothing past either end (Sidebar::step() over the rows).
    if (!byPage) {
        for (qsizetype i = at + direction; i >= 0 && i < m_items.size(); i += direction)
            if (!m_items.at(i).isHeader())
                return m_items.at(i).meeting->folder();
        return std::nullopt;
    }
    // The row that stands a viewport's height (less the pinned heading over it) away.
    const Item &from = m_items.at(at);
    const qreal page = qMax<qreal>(viewport()->height() - headerHeight(), from.height);
    const qreal y = from.top + from.height / 2 + direction * page;
    int target = std::clamp(itemAt(y), 0, int(m_items.size()) - 1);
    // A heading stands for the first row under it; the ends of the list for its first and last rows.
    while (target < m_items.size() - 1 && m_items.at(target).isHeader())
        ++target;
    if (m_items.at(target).isHeader())
        return std::nullopt;
    if (y < 0)
        return m_meetings.first()->folder();
    return m_items.at(target).meeting->folder();
}

void MeetingList::keyPressEvent(QKeyEvent *event)
{
    if (movesSelection(event->key())) {
        // Set before the selection moves, so the window sees it while it follows.
        if (event->isAutoRepeat()) {
            m_browsing = true;
            m_browseEnd.start(heldRest);
        } else if (QAccessible::isActive()) {
            m_browsing = true;
            m_browseEnd.start(readerRest);
        } else {
            endBrowsing();
        }
        const std::optional<QString> selection = m_library.selection();
        std::optional<QString> next;
        switch (event->key()) {
        case Qt::Key_Home:
            if (!m_meetings.isEmpty())
                next = m_meetings.first()->folder();
            break;
        case Qt::Key_End:
            if (!m_meetings.isEmpty())
                next = m_meetings.last()->folder();
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            next = moveFrom(selection, event->key() == Qt::Key_PageUp ? -1 : 1, true);
            break;
        default:
            next = moveFrom(selection, event->key() == Qt::Key_Up ? -1 : 1, false);
        }
        if (next)
            m_library.setSelection(next);
        event->accept();
        return;
    }
    // Shift+F10, and the Menu key where the desktop does not turn it into a context menu event
    // itself (where it does, the menu it opened takes the key).
    if ((event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) || event->key() == Qt::Key_Menu) {
        event->setAccepted(requestMenuOnSelection());
        return;
    }
    if (event->key() == Qt::Key_Backspace && event->modifiers().testFlag(Qt::ControlModifier)) {
        const std::optional<QString> selection = m_library.selection();
        Meeting *selected = selection ? m_library.meeting(*selection) : nullptr;
        if (selected && !selected->state().isRunning()) {
            event->accept();
            Q_EMIT deleteRequested(selected);
            return;
        }
        event->ignore();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void MeetingList::keyReleaseEvent(QKeyEvent *event)
{
    // A held key repeats as releases and presses that are all marked as repeats; only the last
    // release is not. While a screen reader listens the keys rest from there on.
    if (movesSelection(event->key()) && !event->isAutoRepeat()) {
        if (m_browsing && QAccessible::isActive())
            m_browseEnd.start(readerRest);
        else
            endBrowsing();
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

bool MeetingList::focusNextPrevChild(bool next)
{
    // Tab soon after the keys goes on into the page of the row they came to, not into the one
    // before it, which that page would replace under the keyboard.
    endBrowsing();
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void MeetingList::endBrowsing()
{
    m_browseEnd.stop();
    if (!m_browsing)
        return;
    m_browsing = false;
    Q_EMIT browsingEnded();
}

void MeetingList::mousePressEvent(QMouseEvent *event)
{
    m_pressedRetry = nullptr;
    Meeting *meeting = meetingAt(event->position().toPoint());
    if (!meeting || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QRect rect = rowRect(meeting->folder());
    if (MeetingRow::retryRect(meeting->state(), layoutOf(meeting)).translated(rect.topLeft()).contains(event->position())) {
        m_pressedRetry = meeting;
        event->accept();
        return;
    }
    activate(meeting->folder());
    event->accept();
}

void MeetingList::activate(const QString &folder)
{
    // A click makes its page at once, also among the keys: what they were on their way to is
    // passed by.
    const bool browsing = std::exchange(m_browsing, false);
    m_browseEnd.stop();
    m_library.setSelection(folder);
    // The keys may have come to this very row: its page is still to be made.
    if (browsing)
        Q_EMIT browsingEnded();
    setFocus(Qt::MouseFocusReason);
}

QRect MeetingList::retryRect(const QString &folder) const
{
    Meeting *meeting = m_library.meeting(folder);
    const QRect row = rowRect(folder);
    if (!meeting || row.isEmpty())
        return QRect();
    return MeetingRow::retryRect(meeting->state(), layoutOf(meeting)).translated(row.topLeft()).toAlignedRect();
}

void MeetingList::retry(const QString &folder)
{
    if (Meeting *meeting = m_library.meeting(folder); meeting && meeting->state().isFailed())
        m_library.retry(meeting);
}

void MeetingList::mouseReleaseEvent(QMouseEvent *event)
{
    Meeting *pressed = m_pressedRetry;
    m_pressedRetry = nullptr;
    if (pressed && event->button() == Qt::LeftButton && pressed->state().isFailed()
        && MeetingRow::retryRect(pressed->state(), layoutOf(pressed))
               .translated(rowRect(pressed->folder()).topLeft())
               .contains(event->position())) {
        m_library.retry(pressed);
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void MeetingList::mouseMoveEvent(QMouseEvent *event)
{
    Meeting *meeting = meetingAt(event->position().toPoint());
    setHovered(meeting ? std::optional<QString>(meeting->folder()) : std::nullopt);
    const bool onRetry = meeting
        && MeetingRow::retryRect(meeting->state(), layoutOf(meeting))
               .translated(rowRect(meeting->folder()).topLeft())
               .contains(event->position());
    if (onRetry)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    QAbstractScrollArea::mouseMoveEvent(event);
}

void MeetingList::contextMenuEvent(QContextMenuEvent *event)
{
    // The Menu key comes as a context menu event from the keyboard.
    if (event->reason() != QContextMenuEvent::Mouse) {
        event->setAccepted(requestMenuOnSelection());
        return;
    }
    Meeting *meeting = meetingAt(event->pos());
    if (!meeting) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT menuRequested(meeting, event->globalPos());
}

bool MeetingList::requestMenuOnSelection()
{
    const std::optional<QString> selection = m_library.selection();
    Meeting *meeting = selection ? m_library.meeting(*selection) : nullptr;
    if (!meeting || itemOfRow(meeting->folder()) < 0)
        return false;
    reveal(meeting->folder(), false);
    const QRect rect = rowRect(meeting->folder());
    Q_EMIT menuRequested(meeting, viewport()->mapToGlobal(QPoint(rect.left() + rect.width() / 3, rect.center().y())));
    return true;
}

void MeetingList::showMenu(QMenu *menu, Meeting *meeting, const QPoint &globalPos)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    m_menuFolder = meeting->folder();
    const QString folder = meeting->folder();
    MenuAccessible::lend(menu, [list = QPointer<MeetingList>(this), folder]() -> QAccessibleInterface * {
        return list ? MeetingListAccessible::rowOf(list, folder) : nullptr;
    });
    menu->popup(globalPos);
}

QMenu *MeetingList::shownMenu(const QString &folder) const
{
    return m_menu && m_menu->isVisible() && m_menuFolder == folder ? m_menu.data() : nullptr;
}

void MeetingList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A screen reader goes on from the list to the selected row, as in any list: once Qt has
    // told it that the list took the keyboard, which it does after this. With the selection
    // searched out of the list, it goes on to the first row, where the arrows go from there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!hasFocus())
                return;
            const std::optional<QString> selection = m_library.selection();
            const int selected = selection ? itemOfRow(*selection) : -1;
            if (selected >= 0) {
                MeetingListAccessible::selectionChanged(this, selected);
                return;
            }
            settle();
            if (!m_meetings.isEmpty() && QAccessible::isActive()) {
                QAccessibleEvent focus(this, QAccessible::Focus);
                focus.setChild(itemOfRow(m_meetings.first()->folder()));
                if (focus.child() >= 0)
                    QAccessible::updateAccessibility(&focus);
            }
        },
        Qt::QueuedConnection);
}

QString MeetingList::rowTooltip(const QPoint &pos) const
{
    Meeting *meeting = meetingAt(pos);
    if (!meeting)
        return QString();
    const MeetingRow::Layout &layout = layoutOf(meeting);
    const QPointF at = QPointF(pos) - rowRect(meeting->folder()).topLeft();
    if (layout.tile.contains(at)) {
        if (const std::optional<Meeting::Source> source = meeting->source())
            return source->name;
    }
    const Meeting::State &state = meeting->state();
    if (state.isDone() && row(meeting).texts.participantsLine && layout.people.contains(at)) {
        const QString shares = MeetingRow::shares(*meeting);
        if (!shares.isEmpty())
            return shares;
    }
    if (state.isFailed() && layout.status.contains(at))
        return MeetingRow::retryRect(state, layout).contains(at) ? MeetingStatusLine::retryTooltip() : state.message;
    return MeetingRow::tooltip(*meeting);
}

bool MeetingList::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        // Titles, names and engine messages are outside text of any length.
        const QString text = OutsideText::cut(rowTooltip(help->pos()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), ToolTip::plain(text), viewport(),
                               meetingAt(help->pos()) ? rowRect(meetingAt(help->pos())->folder()) : QRect());
        return true;
    }
    case QEvent::Leave:
        setHovered(std::nullopt);
        break;
    case QEvent::Wheel:
        m_scroll->stop();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
