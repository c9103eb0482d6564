#pragma once
// The left column of the main window: the search field, the meeting list by day, the sandbox
// badge's place and the setup banner. It takes dropped recordings, offers each meeting's menu
// and asks before a meeting goes to the trash. The selection it moves is Library::selection().
// GUI thread only.

#include "library/textsearch.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>
#include <utility>

class Library;
class QAction;
class QLabel;
class Meeting;
class MeetingList;
class MeetingSearch;
class QLineEdit;
class QMenu;
class QVBoxLayout;
class Setup;
class SidebarOverlay;

class Sidebar : public QWidget {
    Q_OBJECT
public:
    // A text with marked ranges (the search's matches): plain text and positions, never markup.
    struct StyledText {
        QString text;
        // Start and length of each marked range, in order.
        QList<std::pair<qsizetype, qsizetype>> marks;
        bool operator==(const StyledText &) const = default;
    };

    // The search's result for one meeting: its title with the match marked, or a marked piece
    // of other text of the meeting.
    struct SearchHit {
        std::optional<StyledText> title;
        std::optional<StyledText> fragment;
        bool operator==(const SearchHit &) const = default;
    };

    // A piece of a text around a match, and where the match stands in the piece.
    using Snippet = TextSearch::Snippet;

    struct DaySection {
        QString title;
        QList<Meeting *> meetings;
    };

    Sidebar(Library &library, Setup &setup, QWidget *parent = nullptr);
    ~Sidebar() override;

    // Whole calendar days from `date` to `now` in the local time zone: 1 for yesterday,
    // 0 for today, -1 for tomorrow, whatever the hours and however long the days were.
    static int daysAgo(const QDateTime &date, const QDateTime &now);
    // The meetings (in list order) under their day headings; a heading equal to the one before
    // joins that section.
    static QList<DaySection> sections(const QList<Meeting *> &meetings, const QDateTime &now);
    // The day heading of a meeting dated `date`: "Сегодня" (also for later dates), "Вчера",
    // the weekday up to six days back, else the month, with the year when it is not `now`'s.
    static QString section(const QDateTime &date, const QDateTime &now);
    // Where ↑ (`delta` -1) or ↓ (+1) takes the selection among the visible folders: the first
    // when the selection is not among them; none at either end or in an empty list.
    static std::optional<QString> step(const QStringList &visible, const std::optional<QString> &selection,
                                       int delta);
    // The query with spaces and tabs trimmed at both ends.
    static QString trimmedQuery(const QString &query);

    // The search (meetingsearch.cpp). The first match of `query` in `text` with up to `before`
    // characters ahead of it and `after` behind it (TextSearch::snippet).
    static std::optional<Snippet> snippet(const QString &text, const QString &query, int before, int after)
    {
        return TextSearch::snippet(text, query, before, after);
    }
    // `text` with `range` marked; a range outside the text marks nothing.
    static StyledText highlight(const QString &text, const TextRange &range);
    // The meeting's hit in its title, summary, notes or participants' names, the first of
    // these that holds `query`; none when none does (its transcript is searched elsewhere).
    static std::optional<SearchHit> quickHit(const Meeting &meeting, const QString &query);
    static constexpr int snippetBefore = 36;
    static constexpr int snippetAfter = 140;
    // How long the typing rests before the answer is said aloud: longer than the gap between two
    // keys of someone typing at an ordinary pace, which is longer than the search's own pause.
    static constexpr std::chrono::milliseconds answerRest{700};

    QLineEdit *searchField() const { return m_search; }
    MeetingList *list() const { return m_list; }
    // Where the sandbox badge goes, under the list; shown only for a sandbox library.
    QWidget *sandboxSlot() const { return m_sandboxSlot; }

    QString query() const;
    const QHash<QString, SearchHit> &hits() const { return m_hits; }
    // The search's results for the current query: its answer, or while it still goes on (not
    // `answered`) what it has found so far.
    void setHits(const QHash<QString, SearchHit> &hits, bool answered = true);
    // The search task behind the field, which fills the hits.
    MeetingSearch *search() const { return m_searchTask; }
    // The rows of the query the search answered last, which stay until it answers the current
    // one: all meetings for a blank query, else those with a hit, in the library's order.
    QList<Meeting *> visibleMeetings() const;
    // While the rows are those found so far by a search that goes on (the library is still being
    // read), the line under the field that says how far it has got; empty otherwise.
    QString searchProgress() const;

    // The row's context menu (retry, export, reveal, delete), owned by `parent`.
    QMenu *menu(Meeting *meeting, QWidget *parent);
    // Asks whether `meeting` goes to the trash, in a sheet over the window; does not wait.
    void confirmDelete(Meeting *meeting);
    // The open delete confirmation; none while none is open.
    QMessageBox *confirmation() const { return m_confirmation; }
    // Files dropped or imported: each becomes a meeting and the first file's one is selected.
    // A path that is there but no regular file (a FIFO, a folder) is refused with a notice.
    void addFiles(const QStringList &paths);

    // What lies over the column: the drop frame while files are dragged over it, else the
    // message of an empty library or of a search that found nothing.
    enum class Message { None, DropFrame, Empty, NothingFound };
    Message message() const;
    // What a screen reader is told once a typed query has its answer: "Нашлось 5 встреч", or the
    // title of the message of a search that found nothing.
    static QString answerText(qsizetype found);

Q_SIGNALS:
    void hitsChanged();
    void queryChanged(const QString &query);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    // Lists the visible meetings with their hits, and tells what lies over the column.
    void refresh();
    // Tells what lies over the column, and how far a search that goes on has got; the list is
    // described by the message that stands in place of its rows.
    void showMessage();
    // The message of the list itself, whatever is dragged over it.
    Message listMessage() const;
    // Says the answer of the query the rows now answer, unless it was said for that query, or
    // the rows answer an earlier query than the field holds, or the typing has not rested yet.
    void tellAnswer();
    // Waits for the typing to rest before the answer is said; a newer change waits anew.
    void awaitTypingRest();
    void setDropTargeted(bool targeted);
    void submitSearch();
    void deleteConfirmed(Meeting *meeting);

    Library &m_library;
    QLineEdit *m_search;
    QAction *m_searchIcon;
    MeetingList *m_list;
    QWidget *m_sandboxSlot;
    SidebarOverlay *m_overlay;
    MeetingSearch *m_searchTask;
    QHash<QString, SearchHit> m_hits;
    // The trimmed query the hits answer, and whether they are its answer or what was found so far.
    QString m_hitsQuery;
    bool m_hitsPartial = false;
    // The query whose answer was said last; none once the field is blank.
    QString m_toldQuery;
    // Lives while the typing has not rested since the last change.
    QObject *m_typingRest = nullptr;
    QLabel *m_progress;
    QPointer<QMessageBox> m_confirmation;
    bool m_dropTargeted = false;
};
