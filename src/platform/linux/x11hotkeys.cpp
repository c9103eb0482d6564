/*
 * Grabs the record combination on the root window and turns its key presses into one pressed()
 * signal per physical press. grab() drops the previous combination, works out the keycode and
 * modifier bits, and asks the server for every lock-key variant, keeping all of them or none.
 * Events then reach nativeEventFilter(), which uses m_grab to recognise the key and m_down and
 * m_releasedAt to tell repeats from new presses. release() undoes the grabs, but the filter stays
 * installed and passes everything on while nothing is grabbed.
 */
#include "platform/linux/x11hotkeys.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

struct X11Connection {
    Display *display = nullptr;
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
};

std::optional<X11Connection> connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display())
        return std::nullopt;
    X11Connection c{x11->display(), x11->connection(), 0};
    c.root = xcb_setup_roots_iterator(xcb_get_setup(c.xcb)).data->root;
    return c;
}

// The key at the R position, by its name in the keyboard description ("AD04": the fourth key
// of the upper letter row), so a layout without a Latin R still finds it.
uint8_t keycodeOfR(Display *display)
{
    uint8_t found = 0;
    // The zero mask asks for no map components, just a description for XkbGetNames() to fill.
    if (XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd)) {
        if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names && keyboard->names->keys) {
            for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
                // Key names are four characters with no terminator when all four are used, so the
                // comparison has to be bounded.
                if (std::strncmp(keyboard->names->keys[code].name, "AD04", XkbKeyNameLength) == 0) {
                    found = uint8_t(code);
                    break;
                }
            }
        }
        XkbFreeKeyboard(keyboard, 0, True);
    }
    if (found == 0)
        found = uint8_t(XKeysymToKeycode(display, XK_r));
    return found;
}

// The modifier bit NumLock sets; the second modifier on almost every keyboard map.
uint16_t numLockMask(Display *display)
{
    uint16_t mask = 0;
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    if (XModifierKeymap *map = XGetModifierMapping(display)) {
        // The map holds eight rows of max_keypermod keycodes. With 4 per row, a key found at index
        // 17 is in row 4, giving mask 1 << 4 = 16. Unused slots hold 0, so a keyboard without
        // NumLock must not be searched for keycode 0.
        for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (map->modifiermap[modifier * map->max_keypermod + k] == numLock)
                    mask = uint16_t(1u << modifier);
            }
        }
        XFreeModifiermap(map);
    }
    return mask != 0 ? mask : uint16_t(XCB_MOD_MASK_2);
}

// Option maps to Mod1 and Command to Mod4. Off gives 0, which grab() takes as nothing to grab.
uint16_t modifiersOf(RecordShortcut shortcut)
{
    switch (shortcut) {
    case RecordShortcut::ControlOptionCommandR: return XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    case RecordShortcut::ControlOptionR: return XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    case RecordShortcut::OptionShiftR: return XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    case RecordShortcut::Off: break;
    }
    return 0;
}

} // namespace

X11HotKeys::X11HotKeys(QObject *parent)
    : GlobalHotKeys(parent)
{
}

X11HotKeys::~X11HotKeys()
{
    release();
}

bool X11HotKeys::usable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    return qgetenv("XDG_SESSION_TYPE") != "wayland" && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// X matches a grab's modifiers exactly, so each lock state needs its own grab. Control + Mod1 is 4
// + 8 = 12; with CapsLock (2) it is 14, with NumLock on Mod2 (16) it is 28, with both 30.
QList<uint16_t> X11HotKeys::variants(const Grab &grab)
{
    const uint16_t caps = XCB_MOD_MASK_LOCK;
    return {grab.modifiers, uint16_t(grab.modifiers | caps), uint16_t(grab.modifiers | grab.numLock),
            uint16_t(grab.modifiers | caps | grab.numLock)};
}

// Calls `done` before returning: 0 for success, the first X error code for a refusal, -1 without
// an X connection or for Off. The old combination is released first, so after a failure none is
// held.
void X11HotKeys::grab(RecordShortcut shortcut, Done done)
{
    release();
    const std::optional<X11Connection> c = connection();
    const uint16_t modifiers = modifiersOf(shortcut);
    if (!c || modifiers == 0) {
        done(-1);
        return;
    }
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    Grab grab{keycodeOfR(c->display), modifiers, numLockMask(c->display)};
    const QList<uint16_t> sets = variants(grab);
    QList<xcb_void_cookie_t> cookies;
    // All requests go out before the first check, and the checked form keeps each error with its
    // cookie instead of sending it to the event queue. Asynchronous mode leaves the keyboard
    // running during the grab.
    for (uint16_t set : sets)
        cookies.append(xcb_grab_key_checked(c->xcb, 0, c->root, set, grab.keycode, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC));
    int failure = 0;
    QList<uint16_t> held;
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t *error = xcb_request_check(c->xcb, cookies[i])) {
            if (failure == 0)
                failure = error->error_code;
            std::free(error);
        } else {
            held.append(sets[i]);
        }
    }
    if (failure != 0) {
        // Undoes just the variants that succeeded, so a partial grab does not work in some lock
        // states and not in others.
        ungrab(grab, held);
        done(failure);
        return;
    }
    m_grab = grab;
    m_grabbed = true;
    m_down = false;
    done(0);
}

void X11HotKeys::release()
{
    if (!m_grabbed)
        return;
    m_grabbed = false;
    m_down = false;
    ungrab(m_grab, variants(m_grab));
}

void X11HotKeys::ungrab(const Grab &grab, const QList<uint16_t> &modifierSets)
{
    const std::optional<X11Connection> c = connection();
    if (!c || modifierSets.isEmpty())
        return;
    for (uint16_t set : modifierSets)
        xcb_ungrab_key(c->xcb, grab.keycode, c->root, set);
    // Ungrabbing waits for no answer, so the flush is what sends it out promptly.
    xcb_flush(c->xcb);
}

// Returning true keeps the event from Qt; false lets it go on as usual.
bool X11HotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_grabbed || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit marks events made with SendEvent and would spoil the comparison.
    const uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->detail != m_grab.keycode)
        return false;
    // Checked by keycode alone, since the modifiers may be let go before the key. A release whose
    // press was not taken here goes on to Qt.
    if (type == XCB_KEY_RELEASE) {
        if (!m_down)
            return false;
        m_down = false;
        m_releasedAt = key->time;
        return true;
    }
    // The key modifiers only (not the mouse buttons), the locks left out.
    const uint16_t locks = XCB_MOD_MASK_LOCK | m_grab.numLock;
    // The low eight bits are the modifiers. With both locks on, Control + Mod1 arrives as 30;
    // taking away 2 and 16 leaves 12, which matches.
    const uint16_t held = key->state & 0xff & ~locks;
    // While the key is down its repeats are swallowed even if the modifiers have changed.
    if (held != m_grab.modifiers && !m_down)
        return false;
    // A release at 5000 followed by a press at 5000 is a repeat and emits nothing; a press at 5040
    // is new. Zero means no release has been seen yet.
    const bool repeat = m_down || (m_releasedAt != 0 && key->time == m_releasedAt);
    m_down = true;
    if (!repeat)
        Q_EMIT pressed();
    return true;
}
