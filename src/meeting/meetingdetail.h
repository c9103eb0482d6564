#pragma once
// MeetingDetail: the page of one meeting in the main window's detail column, made afresh for
// each selected meeting. It owns the meeting's Player for as long as it lives and lends it to
// the transcript and the panels; the meeting, the library and the glossary are lent to it.
//
// It owns the meeting's TranscriptFind too, which its hidden Ctrl+F opens.
//
// With turns it shows the transcript, floating at its bottom the player bar (or the note that
// the audio was removed), placed from the column's real size whenever that changes, and beside
// it the side panel with the chat or the notes, which hides
// itself while the page is too narrow for it beside 380 pixels of transcript. The transcript
// opens with the meeting's header (title, byline, participants, summary and tasks). Without
// turns the page shows the meeting's state instead: its progress in the queue or the engine, its
// failure, that its transcript file cannot be read or is not there, or that nobody spoke in it;
// a processed meeting whose transcript is still being read shows its page with the header, the
// heading saying that the text is being read. It gives the main window the toolbar items that
// belong to it (the meeting's actions and the panel tabs) and tells it its title. When shown,
// and whenever the meeting becomes processed or stops being so, it reads the transcript off the
// GUI thread and loads the player. The side panel is a stack with one place per panel; the chat
// fills its place when the page is lent the chats, the notes theirs when they first show. The
// header and the state pages are made when first to show. GUI thread only.

#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "ui/popover.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class ChatPanel;
class ClipRoute;
class Chats;
class MeetingFailedView;
class MeetingHeader;
class MeetingProgressView;
class MeetingSilentView;
class MeetingUnreadableView;
class NotesPanel;
class PanelEdge;
class PanelTab;
class Player;
class PlayerBar;
class TranscriptFind;
class QMenu;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class TranscriptView;
class AudioRemovedNote;

class MeetingDetail : public QWidget {
    Q_OBJECT
public:
    enum class Panel { Chat, Notes, Hidden };
    static std::optional<Panel> panelFromRaw(const QString &raw);
    static QString rawValue(Panel panel);

    static constexpr qreal transcriptMin = 380;
    static constexpr qreal panelMax = 480;
    static constexpr qreal defaultPanelWidth = 352;

    MeetingDetail(Meeting *meeting, Library *library, Glossary *glossary, QWidget *parent = nullptr);
    MeetingDetail(Meeting *meeting, Library *library, Glossary *glossary, Chats *chats, QWidget *parent = nullptr);
    ~MeetingDetail() override;

    Meeting *meeting() const { return m_meeting; }
    // Clips are made through `route`: the transcript's bubble and word menu open them there, and
    // the player pauses whenever a new clip is opened.
    void setClipRoute(ClipRoute *route);
    Player *player() const { return m_player; }
    TranscriptFind *find() const { return m_find; }
    TranscriptView *transcript() const { return m_transcript; }
    // What floats at the bottom of the transcript: the player bar, or the note that the audio
    // was removed; none while neither shows. Each is made when it is first to show.
    PlayerBar *playerBar() const { return m_bar; }
    AudioRemovedNote *audioRemovedNote() const { return m_removed; }
    QWidget *bottomElement() const;
    // The transcript column beside the side panel.
    QWidget *column() const { return m_column; }

    // The place of a bottom element that wants `wanted` (its width a most) in a column: centred,
    // `side` pixels at least from either edge, `bottom` pixels above the column's bottom.
    static QRect bottomPlace(const QRect &column, const QSize &wanted, int side, int bottom);
    // The toolbar's items of this page (the actions menu, the tabs); shown only with turns.
    QWidget *toolbarItems() const { return m_toolbar.data(); }
    QMenu *actionsMenu() const { return m_menu; }
    // The side panel's place for `panel` (none for Hidden), and the chat in its place (none
    // without chats).
    QWidget *panelPlace(Panel panel) const;
    ChatPanel *chatPanel() const { return m_chat; }
    // The notes in their place; none until they first show.
    NotesPanel *notesPanel() const { return m_notes; }
    // The transcript's header; none until the meeting first has turns.
    MeetingHeader *header() const { return m_header; }
    // The page shown in the transcript's place, none while the transcript shows.
    QWidget *statePage() const;

    // The narrowest panel: both tab titles in the 13-pixel medium UI font and their room, at
    // least 260 and (so the range stays valid) at most 480.
    static qreal panelMin();
    static qreal panelMinFor(qreal chatTitle, qreal notesTitle);
    // The panel in effect for a page `width` wide (0: not measured yet).
    static Panel panelFor(Panel stored, qreal width, qreal min);
    static qreal widestPanel(qreal width, qreal min);
    static qreal drawnWidth(qreal stored, qreal width, qreal min);

    // The stored choice and width ("panel", "panelWidth").
    Panel storedPanel() const;
    void setStoredPanel(Panel panel);
    qreal storedPanelWidth() const;
    // In effect now.
    Panel panel() const;
    qreal panelWidth() const;
    // A tab was clicked.
    void tab(Panel panel);
    // The edge drag, `dx` pixels from where it began (left is negative); release ends it.
    void dragEdge(qreal dx);
    void releaseEdge();

    // Opens the naming popover of speaker `label` with this page's player and library, pointing
    // at the widget `anchor` (a participant chip of the header) until it goes; none without a
    // meeting.
    Popover *nameSpeaker(const QString &label, QWidget *anchor);
    // The same pointing at `anchor` of `host`, asked again as `host` repaints.
    Popover *nameSpeaker(const QString &label, QWidget *host, Popover::Anchor anchor);

Q_SIGNALS:
    void titleChanged(const QString &title);
    // "Показать в файловом менеджере": the main window reveals the folder.
    void revealRequested(const QString &folder);
    // The load task's turns and player are in place (tests and the benchmark wait for it).
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void build();
    // Tab walks the page as it stands on the screen: the toolbar's items, the transcript with
    // its header, the player bar, then the side panel. Widgets made later (the summary's tasks,
    // the bar) would otherwise come last, wherever they stand.
    void orderTabs();
    void wireClips();
    void buildToolbar();
    void runLoad();
    void update();
    void placeBottom();
    void makeRoom();
    void showState();
    // A processed meeting before its first read of the transcript has come back.
    bool awaitingTurns() const;

    QPointer<Meeting> m_meeting;
    QPointer<Library> m_library;
    QPointer<Glossary> m_glossary;
    QPointer<Chats> m_chats;
    QPointer<ClipRoute> m_clips;
    QMetaObject::Connection m_clipFollows;
    QUuid m_lastClip;
    Player *m_player = nullptr;
    TranscriptFind *m_find = nullptr;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_column = nullptr;
    TranscriptView *m_transcript = nullptr;
    AudioRemovedNote *m_removed = nullptr;
    PlayerBar *m_bar = nullptr;
    QWidget *m_panel = nullptr;
    QStackedWidget *m_panels = nullptr;
    QWidget *m_chatPlace = nullptr;
    QWidget *m_notesPlace = nullptr;
    ChatPanel *m_chat = nullptr;
    NotesPanel *m_notes = nullptr;
    PanelEdge *m_edge = nullptr;
    MeetingHeader *m_header = nullptr;
    MeetingProgressView *m_progressPage = nullptr;
    MeetingFailedView *m_failedPage = nullptr;
    MeetingSilentView *m_silentPage = nullptr;
    MeetingUnreadableView *m_unreadablePage = nullptr;

    QPointer<QWidget> m_toolbar; // lives in the main window's toolbar, which may go first
    QToolButton *m_actions = nullptr;
    QMenu *m_menu = nullptr;
    PanelTab *m_chatTab = nullptr;
    PanelTab *m_notesTab = nullptr;

    std::optional<qreal> m_dragFrom;
    quint64 m_loads = 0;
    bool m_shownOnce = false;
    bool m_readOnce = false;
    // Whether the recording a new run would read was there at the last read of the transcript.
    bool m_recording = false;
    bool m_done = false;
};
