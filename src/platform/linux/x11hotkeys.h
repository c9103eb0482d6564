#pragma once
// The record hot key on an X11 desktop: passive key grabs on the root window through Qt's own
// X connection, heard by a native event filter. The key is the one at the R position of the
// keyboard, whatever the layout, so the combination works with a Russian layout active too.
// The grabs also cover CapsLock and NumLock being on, which X counts as modifiers. A refusal
// (another client holds the combination) comes back as the X error code of the grab, checked
// at once. GUI thread only.

#include "recording/recordhotkey.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

class X11HotKeys : public GlobalHotKeys, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11HotKeys(QObject *parent = nullptr);
    ~X11HotKeys() override;

    // Whether this run can grab keys on X11: Qt runs on its xcb platform outside a Wayland
    // session (under XWayland a grab sees only the keys typed into X11 windows).
    static bool usable();

    void grab(RecordShortcut shortcut, Done done) override;
    void release() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab {
        uint8_t keycode = 0;
        uint16_t modifiers = 0;
        uint16_t numLock = 0;
    };
    // The variants of one combination: as given, with CapsLock, with NumLock, with both.
    static QList<uint16_t> variants(const Grab &grab);
    void ungrab(const Grab &grab, const QList<uint16_t> &modifierSets);

    bool m_filterInstalled = false;
    bool m_grabbed = false;
    Grab m_grab;
    // The grabbed key is down: the presses that follow until it is released are auto-repeat.
    bool m_down = false;
    // The server time of the last release of the key. Without detectable auto-repeat a
    // repeat is a release and a press with one time stamp.
    uint32_t m_releasedAt = 0;
};
