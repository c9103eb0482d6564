#pragma once
// Another program's window on the session's X display, mapped over everything else for as long
// as it lives, as the window of the browser or the editor a person worked in last would lie
// over ours. Talks to the X server itself, so it serves tests without a display of their own.

#include <QList>
#include <QString>

#include <cstdint>

struct xcb_connection_t;

class CoveringWindow {
public:
    CoveringWindow();
    ~CoveringWindow();

    CoveringWindow(const CoveringWindow &) = delete;
    CoveringWindow &operator=(const CoveringWindow &) = delete;

    // The window is on the screen, on top.
    bool ok() const { return m_window != 0; }
    uint32_t window() const { return m_window; }

    // The top-level windows of the display, from the bottom up.
    QList<uint32_t> stacking() const;
    // The window that has the keyboard.
    uint32_t focus() const;
    // The person clicks into this window again: it takes the keyboard at the server's time.
    void takeFocus();

private:
    xcb_connection_t *m_connection = nullptr;
    uint32_t m_window = 0;
};
