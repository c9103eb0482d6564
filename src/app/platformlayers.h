#pragma once
// The platform layers of one run: the implementations behind the interfaces that the lower
// layers declare (the secret store, the notification centre, the sound server's client list,
// the desktop's colour-scheme watcher, and every later platform layer). main() builds the
// Linux desktop's set and hands it to the application object, which installs each where its
// users find it; a test builds its own set of fakes the same way. GUI thread only.

#include "player/playbackbackend.h"

#include <functional>
#include <memory>

class AudioSystem;
class CaptureFactory;
class ColorSchemeWatcher;
class FileManager;
class GlobalHotKeys;
class NotificationCenter;
class ReduceMotionSource;
class ScreenReaderSource;
class SecretStore;
class SoundOutput;

struct PlatformLayers {
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<AudioSystem> audio;
    // Makes the two captures of each recording; the recorder receives it.
    std::shared_ptr<CaptureFactory> captures;
    std::shared_ptr<ColorSchemeWatcher> colorScheme;
    // Makes the sound of each meeting's player; none makes players that open nothing.
    PlaybackBackend::Factory playback;
    // Where the interface sounds play (none: silent) and whether the desktop asks to reduce
    // motion (none: motion on).
    std::shared_ptr<SoundOutput> sound;
    std::shared_ptr<ReduceMotionSource> reduceMotion;
    // Whether a screen reader runs (none: none runs).
    std::shared_ptr<ScreenReaderSource> screenReader;
    // Shows meeting folders in the desktop's file manager (none: nothing is shown).
    std::shared_ptr<FileManager> fileManager;
    // The global key grab of the record hot key (none: the hot key cannot be registered).
    std::shared_ptr<GlobalHotKeys> hotKeys;
    // Makes the desktop's accessibility bridge answer what Qt's own leaves out: the selected row
    // of a list (none: Qt's bridge alone).
    std::function<void()> accessibilityBridge;

    // The Linux desktop's implementations: the Secret Service, org.freedesktop.Notifications,
    // PulseAudio (or PipeWire through pipewire-pulse) for the client list, the captures and the
    // interface sounds, the desktop portal for the colour scheme and the animation setting, the
    // accessibility bus's status for the screen reader and the lists' selection on that bus,
    // playback through FFmpeg, SoundTouch and Qt Multimedia, X11 key grabs for the hot key (the
    // portal's global shortcuts in a Wayland session), and the file manager's
    // org.freedesktop.FileManager1.
    static PlatformLayers linuxDesktop();
};
