#pragma once
// TranscriptView: the scrolling transcript of one meeting. One widget paints every row in view
// (no widget per turn or word): the meeting's header (a widget of its own, lent by the page), a rule, the heading with the turn count, the
// current tip, then one row per turn showing its TurnText. A row is laid out when it first comes
// into view and its height is kept per width; until then it has an estimate, and when a measured
// height differs, the row the reader is looking at stays where it is on screen. A row is
// composed again only when what it shows changes (its text, the glossary, word links).
//
// Each row is a TurnRow (turnrow.h): the speaker's name and the start time over the text, which
// can be pressed like buttons, the speaker's colour bar, and the spoken-word glow under the text
// of the row being played and under the word the pointer rests on. Only the row being played
// follows the player's position.
//
// It follows playback: when the player's turn changes while playing, the view glides so the word
// being spoken sits at the same height of the view as in its row, unless the user is scrolling,
// a voice sample plays, or the change came from the user's own press. Word links exist while a
// screen reader runs (services/screenreader.h); activating one plays from that word (Alt: asks
// to correct it), and no glow is drawn then.
// With the page's TranscriptFind it shows the find bar over its top while find is open,
// highlights the matches and scrolls to the current one.
//
// The pointer over a turn's text is the drawn word cursor (wordcursor.h), and each press there
// goes through a WordPointer (wordpointer.h): a click on a word plays from it, Alt-click or a
// double click opens its correction in a popover over the word (WordFixView), a drag, Shift-click
// or triple click selects text within that turn in the speaker's tint, and two or more selected
// words are offered as a clip.
//
// The keyboard has a caret on the words, drawn as a ring round its word while the view has the
// keys and they lead (not after a click): the arrows move it word by word (Left, Right) and
// turn by turn (Up, Down), Home and End to the ends of its turn; with Shift they select within
// the turn as a drag does, and Ctrl+A takes the whole turn. Enter on a word opens its
// correction, as the context menu's «Исправить слово…» and the word's second action for
// assistive technology do. Tab goes on from the words to the turn's speaker and time, which
// Enter or Space press, and then out of the view. The Menu key and Shift+F10 open the context
// menu at the caret. Assistive technology reads the caret and the selection on the turn's text,
// and hears a copy made.
//
// A correction is written into the meeting (and, once the meeting's file holds it, into the
// glossary when asked); what is refused at once is told through `notice`, and a write that fails later by the
// library's notice, wherever the user is by then. GUI thread only; lent the meeting, the player,
// the glossary and the find state by the meeting page, which outlive it.

#include "library/wordcorrection.h"
#include "services/clock.h"
#include "transcript/clipoffer.h"
#include "transcript/spokenglow.h"
#include "transcript/transcriptfind.h"
#include "transcript/turnlayout.h"
#include "transcript/turnrow.h"
#include "transcript/turntext.h"
#include "transcript/wordcursor.h"
#include "ui/popover.h"
#include "ui/spring.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ClipBubble;
class QAbstractButton;
class FindBar;
class FindButton;
class Glossary;
class Meeting;
class Player;
class QFontMetricsF;
class QGraphicsOpacityEffect;
class QMenu;
class QPainter;
class QTimer;
class WordPointer;

class TranscriptView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qreal columnMax = 680;
    // The find bar stands this far below the view's top edge.
    static constexpr qreal findBarTop = 10;

    // The word whose correction is asked for.
    struct WordFix {
        qsizetype turn = 0;
        qsizetype word = 0;
        QString text;
        bool operator==(const WordFix &) const = default;
    };

    enum class LinkAnswer { Handled, NotOurs };

    TranscriptView(Meeting *meeting, Player *player, Glossary *glossary, QWidget *parent = nullptr);
    ~TranscriptView() override;

    // The widget above the rule (the meeting's header): it scrolls with the rows, takes the
    // column's width and as much height as it wants for that width, and the rows move when that
    // changes. The view takes it as its child.
    void setHeader(QWidget *header);
    QWidget *header() const { return m_header; }

    // Room under the last row for what floats over the view's bottom (the player bar).
    void setBottomRoom(qreal room);
    // A band at the bottom, `height` tall, where the text fades into the paper behind a bar
    // that floats there; 0 for none.
    void setBottomFade(qreal height);
    // While the meeting's transcript is being read, the heading says so in place of its count.
    void setReading(bool reading);
    qreal bottomFade() const { return m_bottomFade; }

    // The page's find state: searched on first showing and at each change of its query, again
    // (keeping its place) whenever the turns change; its matches are highlighted while it is
    // open and each of its jumps scrolls to the current one.
    void setFind(TranscriptFind *find);
    TranscriptFind *find() const { return m_find; }
    FindBar *findBar() const { return m_findBar; }
    FindButton *findButton() const { return m_findButton; }
    // The tip's close mark, a button the keyboard reaches; shown while a tip is.
    QAbstractButton *tipCloseButton() const { return m_tipCloseButton; }
    // The find bar is still sliding in or out (its spring settling included).
    bool findBarMoving() const { return m_findMotion.state() == QAbstractAnimation::Running; }

    // The clock of the quiet time after a wheel without phases, of held presses and of counted
    // clicks; the steady clock by default.
    void setClock(std::shared_ptr<Clock> clock);
    // The animator of the pointer over the words; the program's shared one by default.
    void setCursorMorph(WordCursor::Morph *morph);
    WordCursor::Morph *cursorMorph() const { return m_morph; }

    // A link opened inside the transcript. Ours is talvoren-word://<turn>/<word>; anything else,
    // or a malformed one, is not ours and goes nowhere. An activation that comes with a left
    // mouse press or release does nothing (the word pointer handles clicks).
    LinkAnswer word(const QString &address);
    static std::optional<std::pair<qsizetype, qsizetype>> parseWordLink(const QString &address);
    // A press on word `word` of turn `turn`: plays from it, or with `fix` asks to correct it.
    void press(qsizetype turn, qsizetype word, bool fix);
    // The time button of turn `turn`: plays from the turn's start.
    void listen(qsizetype turn);

    // Whether a change of the player's turn to `cue` moves the view.
    static bool follows(bool playing, bool sample, std::optional<qsizetype> cue, bool scrolling,
                        std::optional<qsizetype> pressed);
    // Scrolls so the point at `at` (0 top … 1 bottom) of turn `turn`'s row sits at the same
    // fraction of the clear band's height. With `word`, that word's line is brought into the
    // band, and the turn's header with it when both fit; with `spot` instead, that stretch of its text.
    void scroll(qsizetype turn, double at, bool animated, std::optional<qsizetype> word = std::nullopt,
                std::optional<SpokenGlow::Spot> spot = std::nullopt);
    // The part of the viewport where rows are seen clear, in viewport coordinates: below the
    // fade under the toolbar (below the find bar while it is open) and above the bar floating
    // over the bottom.
    QRectF clearBand() const;

    const std::optional<WordFix> &fixing() const { return m_fixing; }
    // Asks to correct word `word` of row `row` as the keys or assistive technology ask: the caret
    // goes onto the word, and once the correction closes, saved or not, the keyboard is back on
    // it and assistive technology hears the word.
    void correctWord(qsizetype row, qsizetype word);
    // Opens the correction's popover over the word, or closes it.
    void setFixing(std::optional<WordFix> fixing);
    // The word being corrected, in viewport coordinates, for the correction's popover.
    std::optional<QRectF> fixRect();
    // Word `word` of turn `turn` as drawn, in viewport coordinates.
    std::optional<QRectF> wordRect(qsizetype turn, qsizetype word);
    // The open correction popover, if any.
    Popover *fixPopover() const { return m_fixPopover; }
    // Corrects the word: in its own turn or in every turn, with `replacement` (empty: the word
    // goes, with the space before it), and remembers it in the glossary when asked and not empty.
    // The correction is worked out off the GUI thread and lands in the meeting then, also when
    // this view has gone by then; the word alone is corrected only while it is still the word
    // the fix names, where it was. The glossary takes it once the meeting's file holds the
    // correction, so a correction the disk refuses adds nothing there.
    void apply(const WordFix &fix, const QString &replacement, bool everywhere, bool remember);
    // A correction is still being worked out.
    bool correcting() const { return m_correcting > 0; }

    // Makes a clip of words of a turn; the context menu offers it for two or more selected words
    // of a meeting with audio. None until the clips are wired in.
    using ClipAction = std::function<void(qsizetype turn, WordRange words)>;
    void setClipAction(ClipAction action) { m_clipAction = std::move(action); }
    // The word a context menu is opened on: word `word` of row `row`, where the keys' caret is
    // (`keys`) or where the pointer pressed.
    struct MenuWord {
        qsizetype row = 0;
        qsizetype word = 0;
        bool keys = false;
    };
    // The context menu as it would show now, offering to correct `word` when given (the caller
    // owns it; it deletes itself once closed).
    QMenu *makeContextMenu(std::optional<MenuWord> word = std::nullopt);
    // The words of the selection, whatever their number; none without a selection.
    std::optional<WordRange> selectedWords() const;
    // The turn the selection is in.
    std::optional<qsizetype> selectedTurn() const;
    // Where the keyboard is: the words of the caret's turn, its speaker or its time.
    enum class KeyPart { Text, Speaker, Time };
    struct Caret {
        qsizetype row = 0;
        // A place between words: before word `at`, or after the last at the turn's word count.
        qsizetype at = 0;
    };
    std::optional<Caret> caret() const;
    KeyPart keyPart() const { return m_keyPart; }
    // The number of words of row `row`'s turn.
    qsizetype wordCount(qsizetype row);
    // Word `word` of row `row` in its shown text.
    std::optional<TextRange> shownWord(qsizetype row, qsizetype word);
    // The paragraphs of row `row`'s shown text: the text between its line feeds.
    QList<TextRange> shownParagraphs(qsizetype row);
    // The paragraph of row `row`'s shown text where word `word` begins.
    std::optional<qsizetype> wordParagraph(qsizetype row, qsizetype word);
    // The words (a half-open range of indices) that begin in paragraph `paragraph` of row
    // `row`'s shown text.
    std::pair<qsizetype, qsizetype> paragraphWords(qsizetype row, qsizetype paragraph);
    // What a word link of row `row` reads: word `word` and what follows it up to the next word
    // or its paragraph's end, without blanks.
    QString linkText(qsizetype row, qsizetype word);
    // The word the caret's ring is on: the last word taken while selecting forwards.
    std::optional<qsizetype> caretWord();
    // The caret's place in the shown text of row `row`; none in every other row.
    std::optional<qsizetype> caretOffset(qsizetype row);
    // The word at character `offset` of row `row`'s shown text, or the last one before it (the
    // first word for an offset before all words); none in a turn without words.
    std::optional<qsizetype> wordAtCharacter(qsizetype row, qsizetype offset);
    // The selection in row `row`'s shown text, when it holds any.
    std::optional<TextRange> selectionIn(qsizetype row) const;
    // Puts the caret on word `word` of row `row`, with no selection.
    void setCaret(qsizetype row, qsizetype word);
    // Selects [start, end) of row `row`'s shown text, from start to end (backwards when end comes
    // first), as assistive technology asks; the caret goes to its end.
    void selectText(qsizetype row, qsizetype start, qsizetype end);
    // Keys the view takes itself while it has the focus, before the player's keys: the caret's,
    // Enter on a word (its correction), and Enter and Space on a turn's speaker or time.
    bool takesKey(const QKeyEvent &event) const;
    // The context menu, at the caret.
    void openMenuAtCaret();

    // The speaker's name of turn `turn` in viewport coordinates, where the naming popover points.
    std::optional<QRect> speakerAnchor(qsizetype turn);

    // The word pointer's report of the words selected in turn `turn` (none: no selection),
    // made backwards or not: the row offers a clip over them when it can.
    void propose(qsizetype turn, std::optional<WordRange> words, bool back);
    std::optional<ClipOffer> offer(qsizetype turn) const;
    // The "Ролик" bubble by the selection while a turn holds an offer and clips can be made;
    // pressing it makes the clip of the offered words.
    ClipBubble *clipBubble() const { return m_bubble; }

    // The parts of a row that take presses, in viewport coordinates.
    enum class RowPart { None, Row, Speaker, Time, Text };
    RowPart partAt(const QPointF &point, qsizetype *row = nullptr);
    QRectF speakerRect(qsizetype row);
    QRectF timeRect(qsizetype row);
    // A row's header as drawn: the speaker's name (it follows a rename) and the start time.
    QString speakerName(qsizetype row) const;
    QString startTime(qsizetype row) const;
    bool hasSpeaker(qsizetype row) const;
    // The id of the turn row `row` shows; -1 for no row.
    qsizetype turnId(qsizetype row) const;
    // The speaker's name of row `row` pressed: the naming popover is asked for, when the turn has
    // a speaker to name.
    void nameSpeaker(qsizetype row);
    // Row `row`'s speaker and time buttons, when not both in the clear band, are brought there at
    // once: what a screen reader presses off screen acts where it can be seen.
    void revealButtons(qsizetype row);
    // The row under the pointer, and the one whose text it is over.
    std::optional<qsizetype> hoveredRow() const { return m_hoverRow; }
    std::optional<qsizetype> pointerRow() const { return m_pointerRow; }
    // Alt is held: the ghost becomes an underline that announces a correction click.
    bool editing() const { return m_editing; }
    // What moves in a row: its spoken word and its ghost; none for a row at rest.
    const TurnRowMotion *motion(qsizetype row) const;
    // What the glow of a row would draw now, in the text's coordinates.
    QList<SpokenGlow::Stroke> glowStrokes(qsizetype row);
    // How far the row being played has come into its look (0 … 1) and the one before it out.
    qreal currentAmount(qsizetype row) const;
    // What row `row` shows besides its text now.
    TurnRow::Look look(qsizetype row) { return lookOf(row); }
    bool scrolling() const { return m_scrolling; }
    std::optional<qsizetype> pressed() const { return m_pressed; }
    int presses() const { return m_presses; }

    // Where things are, for tests and the benchmark: the row of turn `turn` in viewport
    // coordinates (its estimate until laid out), the scroll position, the shown text.
    QRectF rowRect(qsizetype turn);
    // Where the text of a row lies, in viewport coordinates.
    QRectF textRect(qsizetype row);
    double position() const { return m_y; }
    bool gliding() const { return m_glideTarget.has_value(); }
    // The current match's first line, in the viewport's coordinates; none while its turn has not
    // laid it out (or without one).
    std::optional<QRectF> currentMatchRect();
    void setPosition(double y);
    double contentHeight();
    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    // The heading's count of turns, "12 реплик" ("читаю…" while they are read); screen readers hear
    // it as the view's description.
    QString turnCount() const { return m_reading ? QStringLiteral("читаю…") : Turns::countText(rowCount()); }
    // What is drawn between the header and the rows, in viewport coordinates: the heading
    // ("Стенограмма" and the count beside it) and the tip with its close mark.
    QRectF headingRect() const;
    QRectF countRect() const;
    // Whether the count is drawn: not where the find button needs its room.
    bool countShown() const;
    struct Tip {
        QString title;
        QString message;
    };
    // The tip shown over the rows; none once both are done with.
    std::optional<Tip> tip() const;
    QRectF tipRect() const;
    QRectF tipCloseRect() const { return tipClose(); }
    // The tip's close mark pressed: it goes for good.
    void closeTip();
    ComposedText shownText(qsizetype row);
    bool isMeasured(qsizetype row) const;
    // How far row `row`'s text is laid out: its paragraphs laid out so far, and how many of them
    // hold their lines now.
    std::pair<int, int> laidOut(qsizetype row) const;
    // More of a long turn in view is still to be laid out.
    bool layingOut() const;
    // The selected text, as it would be copied.
    QString selectedText() const;
    bool wordLinks() const { return m_links; }

Q_SIGNALS:
    void fixingChanged();
    // Something the user asked for could not be done: the sentence to show.
    void notice(const QString &sentence);
    // The speaker's name was pressed: the naming popover belongs at `anchor` (viewport
    // coordinates).
    void renameRequested(qsizetype turn, const QRectF &anchor);
    // A paint that drew rows (the benchmark times the first one).
    void rowsPainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A row's shown text and its paragraphs, made once for what the row shows: its layout, a
    // screen reader's questions and the keys' caret all read the same.
    struct Shown {
        ComposedText text;
        QList<TextRange> paragraphs;
    };
    struct Row {
        TurnText text;
        QString name; // the speaker's
        QString time; // the start as a time code
        qreal height = 0;
        bool measured = false;
        std::shared_ptr<const Shown> shown;
        std::shared_ptr<TurnLayout> layout;
        LayoutBox box;
        std::optional<ClipOffer> offer;
        qreal offerWidth = 0; // the text width the offer was measured at
        // What the offer is worked out from, made for the turn as it was then: a long turn
        // takes long to prepare, and a selection changes with every key.
        std::shared_ptr<const ClipSource> clips;
        Turn clipsTurn;
        quint64 used = 0;     // for dropping layouts long out of view
    };
    struct Selection {
        qsizetype row = 0;
        qsizetype anchor = 0;
        qsizetype cursor = 0;
        TextRange range() const;
    };

    void rebuildRows();
    // Scrolls so the row of turn `turn` has its top at `top` of the viewport, the rows above it
    // in view measured first.
    void keepRowAt(qsizetype turn, qreal top);
    void recompose();
    void renameRows();
    void recolorRows();
    void refreshFound();
    void scrollToMatch();
    // The current match in row `row`'s shown text, as a place in its paragraph.
    std::optional<SpokenGlow::Spot> currentMatchSpot(qsizetype row);
    void placeFindButton();
    void placeHeader();
    void placeBubble();
    void showFindBar(bool open);
    void placeFindBar();
    void followWord();
    void cueMoved(std::optional<qsizetype> cue);
    void hover(const QPointF &point);
    void unhover();
    void setEditing(bool editing);
    TurnRowMotion *motionOf(qsizetype row);
    void dropRestingMotions();
    TurnRow::Look lookOf(qsizetype row);
    std::optional<qsizetype> rowOfTurn(qsizetype turn) const;
    void setLinks(bool links);
    void followCue(std::optional<qsizetype> cue);
    void setScrolling(bool scrolling);
    void quietAfter(std::chrono::milliseconds quiet);

    // Geometry.
    qreal columnWidth() const;
    qreal columnLeft() const;
    // What the heading's row leaves the find button right of the count.
    qreal findRoom() const;
    void layoutTop();
    void updateTops();
    qreal rowTop(qsizetype row);
    qreal estimate(const Row &row, const QFontMetricsF &metrics) const;
    TurnLayout &layoutOf(qsizetype row);
    const Shown &shownOf(qsizetype row);
    void measure(qsizetype row);
    // The row's text is laid out only in part, and not yet as far as the view reaches.
    bool wantsMore(qsizetype row);
    void prepareVisible();
    // The rows in view whose long text is laid out only in part get their next paragraphs.
    void layOutMore();
    std::optional<qsizetype> rowAt(qreal contentY);
    std::optional<qsizetype> rowAtKnown(qreal contentY) const;
    double glideTarget();
    void syncScrollBar();
    void dropFarLayouts();
    TurnLayout::Colors colors() const;
    QFont uiFont(qreal pixels, QFont::Weight weight) const;
    QRectF tipClose() const;
    void placeTipClose();
    // Copies the selection, and says so to assistive technology.
    void copySelection();
    void repaintRow(std::optional<qsizetype> turn);
    // The pointer: the cursor it shows, the selection it makes.
    void refreshCursor();
    qsizetype positionIn(qsizetype row, const QPointF &point);
    std::optional<qsizetype> wordIn(qsizetype row, const QPointF &point);
    void endSelection();
    void report(bool backward);
    QColor selectionTint(qsizetype row) const;
    void openFix();
    void countFixWord();
    // The turns changed under the popover: it follows its word, or closes.
    void followFix();
    // A press that plays from `seconds`, a word's or a turn's start; playback it starts is said.
    void playFrom(double seconds);
    // Hands a worked-out correction to the meeting, keeping the corrected word where the reader
    // saw it; `held` runs once the file holds it (at once when nothing changed), `settled` once
    // the rows show what the file holds, or what it kept when the write failed.
    void land(const std::optional<WordCorrection::Place> &place, qsizetype word, const PreparedEdit &edit,
              const std::function<void()> &held, const std::function<void()> &settled);
    // The word under the keys' caret told to assistive technology, while the keys lead there.
    void tellCaretWord();
    // The keyboard's caret.
    // A caret where there is none: in the turn being played when it is in sight, else in the
    // first turn not above the view.
    void placeCaret();
    // The caret put on a word by the pointer, without scrolling.
    void pointCaret(qsizetype row, qsizetype word);
    bool moveCaret(const QKeyEvent &event);
    void setKeySelection(qsizetype row, qsizetype anchor, qsizetype at);
    void adoptSelection();
    void selectTurn();
    void pressPart();
    // Brings the caret's stop into sight and tells assistive technology: a new stop (another
    // turn, or its speaker or time) as the focus, and where the caret and the selection are.
    void caretMoved(bool newStop, bool selection);
    void revealWord(qsizetype row, qsizetype word);
    void paintCaret(QPainter &painter, qsizetype row);
    // A press over a row's text (or beside it), the second click of a double click or not.
    void pressText(qsizetype row, QMouseEvent *event, bool second);

    QPointer<Meeting> m_meeting;
    QPointer<Player> m_player;
    QPointer<Glossary> m_glossary;
    std::shared_ptr<Clock> m_clock;

    std::vector<Row> m_rows;
    std::vector<qreal> m_tops; // content y of each row, and the end after the last
    bool m_topsDirty = true;
    qreal m_width = -1;         // the column width the heights are for
    qreal m_y = 0;              // content y at the viewport's top
    quint64 m_paintCount = 0;
    // Lays out more of a long turn in view once the events waiting have been handled.
    QTimer *m_steps = nullptr;
    bool m_links = false;
    bool m_reading = false;

    // The items above the rows.
    QPointer<QWidget> m_header;
    qreal m_headerHeight = 0;
    qreal m_ruleY = 0;
    qreal m_headingY = 0;
    qreal m_headingHeight = 0;
    qreal m_tipY = 0;
    qreal m_tipHeight = 0;
    std::optional<QString> m_tip;
    qreal m_rowsY = 0;
    qreal m_bottomRoom = 0;
    qreal m_bottomFade = 0;

    QPointer<TranscriptFind> m_find;
    FindBar *m_findBar = nullptr;
    FindButton *m_findButton = nullptr;
    QAbstractButton *m_tipCloseButton = nullptr;
    ClipBubble *m_bubble = nullptr;
    std::optional<qsizetype> m_offerTurn;
    QGraphicsOpacityEffect *m_findFade = nullptr;
    SpringAnimation m_findMotion{Spring{0.25, 0.85}};
    qreal m_findShown = 0;
    // The bar has come fully in since it was last opened: the fade is done with.
    bool m_findIn = false;
    bool m_searched = false;

    // The rows' moving parts and the pointer.
    std::unordered_map<qsizetype, std::unique_ptr<TurnRowMotion>> m_motions;
    std::optional<qsizetype> m_current;         // the row being played
    std::optional<qsizetype> m_previousCurrent; // the row it came from, fading out of its look
    SpringAnimation m_currentMotion{Spring{0.3, 1.0}};
    qreal m_currentAmount = 1;
    std::optional<qsizetype> m_hoverRow;
    std::optional<qsizetype> m_pointerRow;
    std::optional<QPointF> m_pointer; // viewport coordinates, while over the viewport
    bool m_editing = false;

    std::optional<WordFix> m_fixing;
    std::optional<WordCorrection::Place> m_fixPlace;
    // The correction open was asked for by the keys: the keyboard comes back to its word.
    bool m_fixByKeys = false;
    // A menu opened from the keys on a word: once it closes, the keyboard is back on that word
    // and not on its whole turn.
    bool m_menuByKeys = false;
    quint64 m_fixOpenings = 0;
    int m_correcting = 0;
    std::optional<qsizetype> m_pressed;
    int m_presses = 0;
    bool m_scrolling = false;
    bool m_dragging = false;
    quint64 m_wheelCount = 0;
    bool m_inMouseEvent = false;
    quint64 m_lastMouseStamp = 0;
    QEvent::Type m_lastMouseType = QEvent::None;
    std::optional<Selection> m_selection;
    bool m_dragSelect = false; // the selection's end follows the pointer
    std::optional<Caret> m_caret;
    std::optional<qsizetype> m_keyAnchor; // where a selection with the keys began
    KeyPart m_keyPart = KeyPart::Text;
    // The caret's ring shows once the keys have moved it (or Tab brought the focus), not after
    // the pointer put it somewhere.
    bool m_caretShown = false;
    // A word the keys went to before its part of a long turn was laid out: shown once it is.
    std::optional<std::pair<qsizetype, qsizetype>> m_revealing;
    // The current match lies beyond what its turn has laid out: the view goes on to it once it is.
    bool m_matchPending = false;
    std::unique_ptr<WordPointer> m_wordPointer;
    qsizetype m_pressRow = -1;
    std::optional<qsizetype> m_lastWord;
    WordCursor::Morph *m_morph = nullptr;
    QPointer<Popover> m_fixPopover;
    ClipAction m_clipAction;
    // The follow glide.
    SpringAnimation m_glide{Spring{0.5, 1.0}};
    struct GlideTarget {
        qsizetype row = 0;
        double at = 0;                  // the fraction of the row at the same fraction of the band
        std::optional<qsizetype> word;  // kept in the band
        std::optional<SpokenGlow::Spot> spot; // kept in the band, when no word is
    };
    std::optional<GlideTarget> m_glideTarget;
    double m_glideFrom = 0;
};
