/*
 * Feeds mouse events into Qt below the widget level, stamped from a clock that the mice of a run
 * share. Each public action ends in send, which turns a widget point into window and screen
 * points, hands the event over and lets it be processed before returning. Only wait and the
 * constructor move the clock, so a test sets the gap between two clicks by calling wait between
 * them.
 */
#include "windowmouse.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

// Exported by QtGui but in none of its public headers, so it is declared by hand; the signature
// has to match Qt's or linking fails.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace {

// One time line for every mouse of the run, far from the stamps Qt Test's own helpers use, so
// that no event seems to come before the one it follows.
int &stamp()
{
    static int now = 50'000'000;
    return now;
}

} // namespace

WindowMouse::WindowMouse(QWidget *target, std::function<void(std::chrono::milliseconds)> elapse)
    : m_target(target), m_elapse(std::move(elapse))
{
    // Whatever came before is long past.
    stamp() += 10'000;
}

void WindowMouse::wait(std::chrono::milliseconds by)
{
    // The stamp moves before the callback runs, so events sent from inside it already carry the
    // later time.
    stamp() += int(by.count());
    if (m_elapse)
        m_elapse(by);
}

void WindowMouse::move(const QPoint &at)
{
    send(at, QEvent::MouseMove, QGuiApplication::mouseButtons(), Qt::NoButton, QGuiApplication::keyboardModifiers());
}

void WindowMouse::press(const QPoint &at, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    // The first `button` is the state after the event, the second the one that changed; release
    // therefore passes NoButton as the state.
    send(at, QEvent::MouseButtonPress, button, button, modifiers);
}

void WindowMouse::release(const QPoint &at, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    send(at, QEvent::MouseButtonRelease, Qt::NoButton, button, modifiers);
}

void WindowMouse::click(const QPoint &at, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    press(at, modifiers, button);
    release(at, modifiers, button);
}

void WindowMouse::send(const QPoint &at, QEvent::Type type, Qt::MouseButtons buttons, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers)
{
    // The target may be deleted by an earlier event, even between the press and release of one
    // click; the rest is then dropped quietly.
    if (!m_target)
        return;
    QWidget *window = m_target->window();
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    const QPointF local = m_target->mapTo(window, QPointF(at));
    qt_handleMouseEvent(handle, local, handle->mapToGlobal(local.toPoint()), buttons, button, type, modifiers,
                        stamp());
    QCoreApplication::processEvents();
}
