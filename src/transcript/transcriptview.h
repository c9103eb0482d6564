#pragma once
// TranscriptView: the scrolling transcript of one meeting. One widget paints every row in view
// (no widget per turn or word): the header slot, a rule, the heading with the turn count, the
// current tip, then one row per turn showing its TurnText. A row is laid out when it first comes
// into view and its height is kept per width; until then it has an estimate, and when a measured
// height differs, the row the reader is looking at stays where it is on screen. A row is
// composed again only when what it shows changes (its text, the glossary, word links).
//
// It follows playback: when the player's turn changes while playing, the view glides so the word
// being spoken sits at the same height of the view as in its row, unless the user is scrolling,
// a voice sample plays, or the change came from the user's own press. Word links exist while an
// assistive technology runs; activating one plays from that word (Alt: asks to correct it).
// Text is selectable within one turn. GUI thread only; lent the meeting, the player and the
// glossary by the meeting page, which outlive it.

#include "services/clock.h"
#include "transcript/turnlayout.h"
#include "transcript/turntext.h"
#include "ui/spring.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class Glossary;
class Meeting;
class Player;

class TranscriptView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qreal columnMax = 680;
    static constexpr qreal rowPadding = 10;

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

    // Room under the last row for what floats over the view's bottom (the player bar).
    void setBottomRoom(qreal room);

    // The clock of the quiet time after a wheel without phases; the steady clock by default.
    void setClock(std::shared_ptr<Clock> clock);

    // A link opened inside the transcript. Ours is talvoren-word://<turn>/<word>; anything else,
    // or a malformed one, is not ours and goes nowhere. An activation that comes with a left
    // mouse press or release does nothing (the word pointer handles clicks).
    LinkAnswer word(const QString &address);
    static std::optional<std::pair<qsizetype, qsizetype>> parseWordLink(const QString &address);
    // A press on word `word` of turn `turn`: plays from it, or with `fix` asks to correct it.
    void press(qsizetype turn, qsizetype word, bool fix);

    // Whether a change of the player's turn to `cue` moves the view.
    static bool follows(bool playing, bool sample, std::optional<qsizetype> cue, bool scrolling,
                        std::optional<qsizetype> pressed);
    // Scrolls so the point at `at` (0 top … 1 bottom) of turn `turn`'s row sits at the same
    // fraction of the view's height.
    void scroll(qsizetype turn, double at, bool animated);

    const std::optional<WordFix> &fixing() const { return m_fixing; }
    void setFixing(std::optional<WordFix> fixing);
    bool scrolling() const { return m_scrolling; }
    std::optional<qsizetype> pressed() const { return m_pressed; }
    int presses() const { return m_presses; }

    // Where things are, for tests and the benchmark: the row of turn `turn` in viewport
    // coordinates (its estimate until laid out), the scroll position, the shown text.
    QRectF rowRect(qsizetype turn);
    double position() const { return m_y; }
    bool gliding() const { return m_glideTarget.has_value(); }
    void setPosition(double y);
    double contentHeight();
    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    ComposedText shownText(qsizetype row);
    bool isMeasured(qsizetype row) const;
    // The selected text, as it would be copied.
    QString selectedText() const;
    bool wordLinks() const { return m_links; }

Q_SIGNALS:
    void fixingChanged();
    // A paint that drew rows (the benchmark times the first one).
    void rowsPainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        TurnText text;
        qreal height = 0;
        bool measured = false;
        std::shared_ptr<TurnLayout> layout;
        quint64 used = 0; // for dropping layouts long out of view
    };
    struct Selection {
        qsizetype row = 0;
        qsizetype anchor = 0;
        qsizetype cursor = 0;
        TextRange range() const;
    };
    class ActivationObserver;

    void rebuildRows();
    void recompose();
    void setLinks(bool links);
    void followCue(std::optional<qsizetype> cue);
    void setScrolling(bool scrolling);
    void quietAfter(std::chrono::milliseconds quiet);

    // Geometry.
    qreal columnWidth() const;
    qreal columnLeft() const;
    void layoutTop();
    void updateTops();
    qreal rowTop(qsizetype row);
    qreal estimate(const Row &row) const;
    TurnLayout &layoutOf(qsizetype row);
    void measure(qsizetype row);
    void prepareVisible();
    std::optional<qsizetype> rowAt(qreal contentY);
    std::optional<qsizetype> rowAtKnown(qreal contentY) const;
    double glideTarget();
    void syncScrollBar();
    void dropFarLayouts();
    TurnLayout::Colors colors() const;
    QFont uiFont(qreal pixels, QFont::Weight weight) const;
    QRectF textRect(qsizetype row);
    QRectF tipClose() const;
    void copySelection() const;
    void repaintRow(std::optional<qsizetype> turn);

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
    bool m_links = false;

    // The items above the rows.
    qreal m_ruleY = 0;
    qreal m_headingY = 0;
    qreal m_headingHeight = 0;
    qreal m_tipY = 0;
    qreal m_tipHeight = 0;
    std::optional<QString> m_tip;
    qreal m_rowsY = 0;
    qreal m_bottomRoom = 0;

    std::optional<WordFix> m_fixing;
    std::optional<qsizetype> m_pressed;
    int m_presses = 0;
    bool m_scrolling = false;
    bool m_dragging = false;
    quint64 m_wheelCount = 0;
    bool m_inMouseEvent = false;
    quint64 m_lastMouseStamp = 0;
    QEvent::Type m_lastMouseType = QEvent::None;
    std::optional<Selection> m_selection;
    bool m_selecting = false;
    // The follow glide.
    SpringAnimation m_glide{Spring{0.5, 1.0}};
    std::optional<std::pair<qsizetype, double>> m_glideTarget; // row, fraction
    double m_glideFrom = 0;
    std::unique_ptr<ActivationObserver> m_observer;
};
