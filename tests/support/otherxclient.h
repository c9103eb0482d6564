#pragma once
// Another program on the session's X display that grabs the R key with some modifiers for as
// long as it lives, as a program that holds a global shortcut would. Needs the xcb platform.

#include <cstdint>

struct xcb_connection_t;

class OtherXClient {
public:
    // `modifiers`: an X modifier mask; Ctrl+Alt by default.
    explicit OtherXClient(uint16_t modifiers = 0x4 | 0x8);
    ~OtherXClient();

    OtherXClient(const OtherXClient &) = delete;
    OtherXClient &operator=(const OtherXClient &) = delete;

    // The grab holds.
    bool ok() const;

private:
    xcb_connection_t *m_connection = nullptr;
    bool m_ok = false;
};
