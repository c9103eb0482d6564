/*
 * Opens a second connection to the X server, separate from Qt's, and grabs the key on the root
 * window; closing the connection in the destructor releases the grab.
 */
#include "otherxclient.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>

OtherXClient::OtherXClient(uint16_t modifiers)
{
    m_connection = xcb_connect(nullptr, nullptr);
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || xcb_connection_has_error(m_connection))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // The key code comes from Qt's display but fits this connection too, as both are expected to
    // reach the same server.
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, root, modifiers,
                                                          XKeysymToKeycode(x11->display(), 'r'),
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Blocks until the server has answered; null means the grab was accepted. The error is
    // malloc'ed and ours to free.
    xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
    m_ok = error == nullptr;
    std::free(error);
}

OtherXClient::~OtherXClient()
{
    xcb_disconnect(m_connection);
}

bool OtherXClient::ok() const
{
    return m_ok && !xcb_connection_has_error(m_connection);
}
