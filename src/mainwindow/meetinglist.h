#pragma once
// The sidebar's list of meetings under day headings, painted row by row (MeetingRow) with no
// widget per meeting, so a library of thousands scrolls as easily as one of ten. Row heights are
// worked out from font metrics and kept per meeting until the meeting, the hits or the width
// change; a meeting's change repaints only its row. The heading of the section at the top stays
// pinned while its rows scroll under it. A click selects and takes the focus; ↑ and ↓, Home and
// End, Page Up and Page Down move the selection as in any list, Ctrl+Backspace asks to delete
// it, the Menu key and Shift+F10 ask for its menu; the selection scrolls into view. Assistive
// technologies see one element per row, and a row's menu inside it while it is shown; they are
// told of the rows in view and the count, not of every row. GUI thread only.

#include "mainwindow/meetingrow.h"
#include "mainwindow/sidebar.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>

class Library;
class Meeting;
class QMenu;
class SpringAnimation;

class MeetingList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MeetingList(Library &library, QWidget *parent = nullptr);
    ~MeetingList() override;

    // Shows `meetings` (in the library's order) with the search's `hits`. Only what differs from
    // the rows shown before is laid out again: the rows from the first that changed, and those
    // whose hit changed.
    void setMeetings(const QList<Meeting *> &meetings, const QHash<QString, Sidebar::SearchHit> &hits);
    // Takes `meetings` (in the library's order) in among the rows shown, each in its place; the
    // rows above the first of them stay as they are.
    void insertMeetings(const QList<Meeting *> &meetings);
    // Takes the row of `meeting` out, if the list shows it.
    void removeMeeting(Meeting *meeting);
    const QList<Meeting *> &meetings() const { return m_meetings; }

    // One heading or row of the list, in content coordinates.
    struct Item {
        Meeting *meeting = nullptr;  // none for a heading
        QString title;               // the heading's text
        int section = 0;
        qreal top = 0;
        qreal height = 0;
        bool isHeader() const { return meeting == nullptr; }
    };
    const QList<Item> &items() const
    {
        settle();
        return m_items;
    }
    qreal contentHeight() const
    {
        settle();
        return m_contentHeight;
    }

    // The item of the row of the meeting at `name` (its folder), or of the heading `name`; -1
    // when the list does not show it.
    int itemOf(const QString &name, bool header) const;

    // The row of `folder` in viewport coordinates; empty when it is not listed.
    QRect rowRect(const QString &folder) const;
    // The meeting whose row is under the viewport point `pos`; none over a heading or a gap.
    Meeting *meetingAt(const QPoint &pos) const;
    // The heading drawn pinned at the top now; none while the list is empty.
    std::optional<QString> pinnedHeader() const;

    // Scrolls the row of `folder` into view with the least movement, on a spring or at once.
    void reveal(const QString &folder, bool animated);
    // The scroll position the list is moving to, or stands at.
    int scrollTarget() const;

    // The row under the pointer, and how far its hover look has come in (0 to 1).
    std::optional<QString> hovered() const;
    qreal hoverAmount(const QString &folder) const;

    // What a row shows now, as the tooltips and assistive technologies read it.
    QString rowTooltip(const QPoint &pos) const;
    // The row of `item` as a screen reader reads it (MeetingRow::spoken); a heading by its text.
    QString spoken(int item) const;

    // What a click on a row does: selects its meeting and gives the list the focus.
    void activate(const QString &folder);
    // The «Повторить» of `folder`'s row in viewport coordinates; empty unless its meeting failed.
    QRect retryRect(const QString &folder) const;
    // What a click on that «Повторить» does: the failed meeting is processed again.
    void retry(const QString &folder);
    // Pops `menu` up at `globalPos` as the context menu of `meeting`'s row; the menu deletes
    // itself once closed. Assistive technology meets it inside that row while it is shown.
    void showMenu(QMenu *menu, Meeting *meeting, const QPoint &globalPos);
    // The context menu shown now on the row of `folder`, if any.
    QMenu *shownMenu(const QString &folder) const;
    const Library &library() const { return m_library; }

    // While a key that moves the selection is held down (auto-repeating) the selection runs
    // through the rows; the window waits with the heavier detail page until the key is let go or
    // repeats no more. While a screen reader listens, every such key is browsing until the keys
    // have rested for `readerRest`: the reader is told of the row at once and reads it while the
    // program is free to answer, and the page, which takes the program a while to make, comes
    // after; a row passed on the way gets no page at all.
    bool isBrowsing() const { return m_browsing; }
    static constexpr std::chrono::milliseconds readerRest{150};

    // Heights and texts worked out, for the benchmark's and the tests' reading.
    const MeetingRow::Texts &texts(Meeting *meeting) const;
    // Where a row draws what, as it draws it now.
    const MeetingRow::Layout &rowLayout(Meeting *meeting) const;

Q_SIGNALS:
    // The key held down was let go (or stopped repeating).
    void browsingEnded();
    // Ctrl+Backspace on a selected meeting that is not being processed.
    void deleteRequested(Meeting *meeting);
    // The context menu of a row, at a global position: a right click on the row, or the Menu key
    // or Shift+F10 on the selected row.
    void menuRequested(Meeting *meeting, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // What the list keeps of a row: its height, from what little decides it, and the texts and
    // layout it draws with, worked out only once the row is drawn.
    struct Row {
        Meeting *meeting = nullptr;
        // The row's item while the list shows it, else -1.
        int item = -1;
        // The local day of the meeting's date, worked out once.
        std::optional<QDate> day;
        bool participantsKnown = false;
        bool participantsLine = false;
        qreal height = 0;
        qreal heightWidth = -1;
        MeetingRow::Texts texts;
        bool textsValid = false;
        MeetingRow::Layout layout;
        qreal layoutWidth = -1;
        // The state a screen reader was last told of: its kind and stage, not its progress.
        std::pair<Meeting::State::Kind, QString> told{Meeting::State::Kind::Done, {}};
    };

    // The headings and rows of the meetings (sections, then heights and places).
    void relayout();
    // The same for the meetings from position `from` on; the items of those above stay, and the
    // items from `placeFrom` on (at least the new ones) are placed again.
    void relayoutFrom(qsizetype from, qsizetype placeFrom);
    // The heading of a meeting's row, worked out once a day.
    const QString &headingOf(Row &row);
    // Heights and places only, after a change of width or of a row's height.
    void reflow();
    // The items from `from` on placed top to bottom; rows not measured for the width and hits
    // now keep the height they had (a long list) unless `measureAll`. The items from `settled`
    // on are only moved: the caller knows their heights stand and keeps their measuring's count.
    void place(qsizetype from, bool measureAll, qsizetype settled = std::numeric_limits<qsizetype>::max());
    bool isMeasured(const Row &row, qreal width) const;
    // The rows in view measured, and the items placed again when that changed them.
    void measureInView();
    // The rows not yet measured are measured a slice per turn, the rows in view kept in place.
    void measureLater();
    void measureSlice();
    // Rows whose height changed are placed anew once, after the changes of this turn of the
    // event loop (the index gives a thousand meetings their speakers at once), from the first
    // of them on.
    void reflowLater(qsizetype from);
    void settle() const;
    qreal heightOf(Meeting *meeting) const;
    void forget(Row &row, bool texts);
    // Forgets what a change made stale and redraws the row, or places the rows anew when its
    // height changed. The row's item, or -1 when the list does not show it.
    int refresh(Meeting *meeting, bool texts);
    void updateScrollRange();
    qreal rowWidth() const;
    Row &row(Meeting *meeting) const;
    // The row of the meeting at `folder`, if the list follows it.
    Row *rowOf(const QString &folder) const;
    // The row's item, or -1 when the list does not show it.
    int itemOfRow(const QString &folder) const;
    const MeetingRow::Layout &layoutOf(Meeting *meeting) const;
    const Sidebar::SearchHit *hitOf(const Meeting *meeting) const;
    void follow(Meeting *meeting);
    void meetingChanged(Meeting *meeting);
    // Tells assistive technologies of a row changed, once per turn, when it is in view.
    void tellLater(Meeting *meeting);
    // Tells assistive technologies that the rows changed as a whole (listed anew).
    void tellListChanged();
    void tellInViewLater();
    // What is to be told of the items in view: all of them after the list changed, else the
    // rows changed since they were last told.
    void tellInView();
    QList<int> itemsInView() const;
    void stateChanged(Meeting *meeting);
    void selectionChanged();
    void updateRow(const QString &folder);
    void updateRow(Meeting *meeting);
    // Where ↑ or Page Up (`direction` -1), ↓ or Page Down (+1) take the selection: the next row
    // (nothing past either end), or by page the row a page away from it, else the first or the
    // last row; the first row when nothing listed is selected.
    std::optional<QString> moveFrom(const std::optional<QString> &selection, int direction, bool byPage) const;
    // The first item that reaches below `contentY`.
    int itemAt(qreal contentY) const;
    // The heading pinned at the top: its item and where it is drawn in the viewport.
    struct Pinned {
        int header;
        qreal y;
    };
    std::optional<Pinned> pinned() const;
    qreal headerHeight() const;
    void setHovered(const std::optional<QString> &folder);
    // Asks for the selected row's menu, beside the row; false without a selected row in view.
    bool requestMenuOnSelection();
    void newDay();
    void scheduleMidnight();
    void endBrowsing();

    Library &m_library;
    QList<Meeting *> m_meetings;
    QHash<QString, Sidebar::SearchHit> m_hits;
    QList<Item> m_items;
    // The item of each heading, by its text, and the headings' items in order.
    QHash<QString, int> m_headerItem;
    QList<int> m_headers;
    // The heading of each day, for the day the list was laid out on (m_now).
    QHash<QDate, QString> m_headings;
    // The rows changed but not yet told (they were out of view), by folder.
    QSet<QString> m_untold;
    // The list changed as a whole since the items in view were last told.
    bool m_listChanged = false;
    bool m_tellPending = false;
    QPointer<QMenu> m_menu;
    QString m_menuFolder;
    // Shared with the items (m_itemRows), which place themselves without looking them up.
    mutable QHash<const Meeting *, std::shared_ptr<Row>> m_rows;
    QHash<QString, std::shared_ptr<Row>> m_folders;
    // The row of each item, none for a heading; made with the items.
    QList<std::shared_ptr<Row>> m_itemRows;
    qreal m_contentHeight = 0;
    // The row width the items were laid out for.
    qreal m_layoutWidth = -1;
    bool m_reflowPending = false;
    // The first item that the placing to come places again.
    qsizetype m_reflowFrom = 0;
    // Lists up to this many items are measured whole whenever they are placed.
    static constexpr qsizetype measuredAtOnce = 1000;
    static constexpr std::chrono::milliseconds measureTurn{4};
    // Some rows are placed with a height not measured for the width and hits now; none of them
    // stands above m_measureNext.
    bool m_unmeasured = false;
    bool m_measurePending = false;
    qsizetype m_measureNext = 0;
    // The height of the row measured last, for rows not measured yet.
    mutable qreal m_typicalHeight = 56;
    // The moment the stamps and headings were worked out for.
    QDateTime m_now;
    QTimer m_midnight;

    SpringAnimation *m_scroll;
    std::optional<QString> m_selectionShown;
    bool m_revealPending = true;

    std::optional<QString> m_hovered;
    std::optional<QString> m_unhovered;
    qreal m_hoverIn = 0;
    qreal m_hoverOut = 0;
    SpringAnimation *m_hoverInAnimation;
    SpringAnimation *m_hoverOutAnimation;

    // The animated bar of each meeting being processed.
    QHash<const Meeting *, SpringAnimation *> m_bars;
    QPointer<Meeting> m_pressedRetry;

    bool m_browsing = false;
    // Ends browsing once the keys rest, or when a release never comes (the focus left while the
    // key was down): a held key's wait is well over the desktop's usual repeat interval.
    QTimer m_browseEnd;
    static constexpr std::chrono::milliseconds heldRest{300};
};
