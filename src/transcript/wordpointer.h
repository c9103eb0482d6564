#pragma once
// WordPointer: what one press of the left button over a turn's text means. The transcript view
// hands it the press, the moves while the button is down and the release, in its viewport's
// coordinates, and acts on the answers: a click presses the word under the press (playing from
// it, or with Alt or as the second click of a double click correcting it), a selection gesture
// selects text in that turn, Ctrl asks for the context menu.
//
// Shift, Ctrl or a third click in a row makes a selection gesture at once. Otherwise the press
// waits: a drag of 3 pixels or more from where it began becomes a selection; a press held still
// for 0.3 s turns the cursor into the caret, but a release without that drag is still a click.
// Clicks are counted here: a press soon after the last and near it counts one more. The window
// system turns the second press of a double click into a double-click event (press, release,
// double click, release, and for a triple click a plain press and release after that); the view
// hands that event in as a press that is at least the second click. Time comes from a clock the
// tests move. GUI thread only.

#include "services/clock.h"
#include "transcript/wordcursor.h"

#include <QObject>
#include <QPointF>

#include <chrono>
#include <memory>
#include <optional>

class WordPointer : public QObject {
    Q_OBJECT
public:
    static constexpr double dragDistance = 3;
    static constexpr std::chrono::milliseconds holdTime{300};
    // A selection ending more than this far above or below its press was made up or down;
    // nearer, it was made left or right.
    static constexpr double lineTolerance = 8;

    enum class Start {
        Wait,      // may become a click or a selection
        Select,    // a selection from the press (Shift extends one in the same turn)
        Paragraph, // the paragraph under the press
        Menu,      // the context menu (Ctrl)
    };

    struct Release {
        bool click = false;      // the press was a click: press the word under it
        bool fix = false;        // ... asking for its correction (Alt, or the second click)
        bool selected = false;   // the press made a selection
        bool backward = false;   // ... from its end towards its start
        QPointF pressedAt;
    };

    explicit WordPointer(std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    void setClock(std::shared_ptr<Clock> clock) { m_clock = std::move(clock); }

    // A press of the left button; `second` for the window system's double-click event.
    Start press(const QPointF &at, Qt::KeyboardModifiers modifiers, bool second = false);
    // A move while the button is down; true when it has just turned the press into a selection.
    bool move(const QPointF &at);
    Release release(const QPointF &at, Qt::KeyboardModifiers modifiers);
    // The button went up elsewhere or the view lost the pointer: nothing is pressed any more.
    void cancel();

    bool isPressed() const { return m_pressed; }
    // The press selects, or has been held still long enough to show the caret.
    bool isSelecting() const { return m_selecting; }
    int clicks() const { return m_clicks; }
    QPointF pressedAt() const { return m_at; }

    // The cursor over the text: the caret while selecting, while the button is held outside
    // the text, or between words; the clawed paw over a word while Alt is held; else the paw.
    static WordCursor::Kind cursorFor(bool selecting, bool outside, bool overWord, bool editing);
    // Whether a selection from `pressedAt` to `end` was made backwards; never with Shift.
    static bool backward(const QPointF &pressedAt, const QPointF &end, bool shift);

Q_SIGNALS:
    // The press has been held still: the cursor turns into the caret.
    void held();

private:
    std::shared_ptr<Clock> m_clock;
    bool m_pressed = false;
    bool m_waiting = false;
    bool m_selecting = false;
    QPointF m_at;
    int m_clicks = 0;
    quint64 m_press = 0;
    // The click before, for counting.
    std::optional<Clock::Instant> m_lastTime;
    QPointF m_lastAt;
};
