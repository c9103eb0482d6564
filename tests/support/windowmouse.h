#pragma once
// The mouse as the window system reports it to a shown window: presses and releases of a button
// (the left one unless told) at points of a widget, each with the time it happened, handed to Qt
// the way the X server's events are; a right press is what opens a context menu. Qt itself then makes the second press of a quick pair into a double-click event
// (press, release, double click, release) and routes every event to the widget under the
// point, masks and popups included, exactly as for a person's mouse.

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class WindowMouse {
public:
    // `elapse` is told of the time between events (a test's clock moves with it).
    explicit WindowMouse(QWidget *target, std::function<void(std::chrono::milliseconds)> elapse = {});

    // Time passes before the next event.
    void wait(std::chrono::milliseconds by);
    void move(const QPoint &at);
    void press(const QPoint &at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton);
    void release(const QPoint &at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton);
    // A press and a release in the same instant.
    void click(const QPoint &at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton);

private:
    void send(const QPoint &at, QEvent::Type type, Qt::MouseButtons buttons, Qt::MouseButton button,
              Qt::KeyboardModifiers modifiers);

    QPointer<QWidget> m_target;
    std::function<void(std::chrono::milliseconds)> m_elapse;
};
