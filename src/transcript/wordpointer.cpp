/*
 * Sorts a left press into a click, a selection or a menu request by modifiers, click count,
 * distance and time. press() sets the state that move(), the hold callback and release() read.
 * release() and cancel() clear it but keep the click count and last press, which the next press
 * needs.
 */
#include "transcript/wordpointer.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cmath>

WordPointer::WordPointer(std::shared_ptr<Clock> clock, QObject *parent) : QObject(parent), m_clock(std::move(clock)) {}

WordPointer::Start WordPointer::press(const QPointF &at, Qt::KeyboardModifiers modifiers, bool second)
{
    const Clock::Instant now = m_clock->now();
    const QStyleHints *hints = QGuiApplication::styleHints();
    const auto interval = std::chrono::milliseconds(hints->mouseDoubleClickInterval());
    const double distance = std::max(hints->mouseDoubleClickDistance(), 1);
    const bool again = m_lastTime && now - *m_lastTime <= interval
        && std::hypot(at.x() - m_lastAt.x(), at.y() - m_lastAt.y()) <= distance;
    // Compared with the press just before, not the first of the run: with a 400 ms interval,
    // presses at 0, 300 and 600 ms in one spot count 1, 2, 3.
    m_clicks = again ? m_clicks + 1 : 1;
    // The window system has counted this one already, by its own times.
    if (second)
        m_clicks = std::max(m_clicks, 2);
    m_lastTime = now;
    m_lastAt = at;

    m_at = at;
    m_pressed = true;
    m_waiting = false;
    m_selecting = false;
    const quint64 press = ++m_press;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        // With nothing pressed, later moves are ignored and the release reports neither click nor
        // selection.
        m_pressed = false;
        return Start::Menu;
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        m_selecting = true;
        return Start::Select;
    }
    if (m_clicks >= 3) {
        m_selecting = true;
        return Start::Paragraph;
    }
    m_waiting = true;
    m_clock->wakeAt(now + holdTime, this, [this, press] {
        // The number keeps a wake-up left from an earlier press from ending a newer one's wait
        // early.
        if (press != m_press || !m_waiting || m_selecting)
            return;
        // m_waiting stays set, so a release is still a click and a drag can still select.
        m_selecting = true;
        Q_EMIT held();
    });
    return Start::Wait;
}

bool WordPointer::move(const QPointF &at)
{
    if (!m_pressed || !m_waiting)
        return false;
    if (std::hypot(at.x() - m_at.x(), at.y() - m_at.y()) < dragDistance)
        return false;
    m_waiting = false;
    m_selecting = true;
    return true;
}

WordPointer::Release WordPointer::release(const QPointF &at, Qt::KeyboardModifiers modifiers)
{
    Release result;
    result.pressedAt = m_at;
    if (!m_pressed)
        return result;
    if (m_waiting) {
        result.click = true;
        result.fix = modifiers.testFlag(Qt::AltModifier) || m_clicks == 2;
    } else {
        result.selected = true;
        result.backward = backward(m_at, at, modifiers.testFlag(Qt::ShiftModifier));
    }
    cancel();
    return result;
}

void WordPointer::cancel()
{
    m_pressed = false;
    m_waiting = false;
    m_selecting = false;
}

WordCursor::Kind WordPointer::cursorFor(bool selecting, bool outside, bool overWord, bool editing)
{
    if (selecting || outside || !overWord)
        return WordCursor::Kind::Caret;
    return editing ? WordCursor::Kind::Edit : WordCursor::Kind::Hand;
}

bool WordPointer::backward(const QPointF &pressedAt, const QPointF &end, bool shift)
{
    if (shift)
        return false;
    // Ending 5 pixels higher leaves the choice to x; 9 pixels higher is backward whatever x is.
    if (std::abs(end.y() - pressedAt.y()) > lineTolerance)
        return end.y() < pressedAt.y();
    return end.x() < pressedAt.x();
}
