#pragma once
// The platform layers of one run: the implementations behind the interfaces that the lower
// layers declare (the secret store, the notification centre, the sound server's client list,
// the desktop's colour-scheme watcher, and every later platform layer). main() builds the
// Linux desktop's set and hands it to the application object, which installs each where its
// users find it; a test builds its own set of fakes the same way. GUI thread only.

#include <memory>

class AudioSystem;
class ColorSchemeWatcher;
class FileManager;
class NotificationCenter;
class ReduceMotionSource;
class SecretStore;
class SoundOutput;

struct PlatformLayers {
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<AudioSystem> audio;
    std::shared_ptr<ColorSchemeWatcher> colorScheme;
    // Where the interface sounds play (none: silent) and whether the desktop asks to reduce
    // motion (none: motion on).
    std::shared_ptr<SoundOutput> sound;
    std::shared_ptr<ReduceMotionSource> reduceMotion;
    // Shows meeting folders in the desktop's file manager (none: nothing is shown).
    std::shared_ptr<FileManager> fileManager;

    // The Linux desktop's implementations: the Secret Service, org.freedesktop.Notifications,
    // PulseAudio (or PipeWire through pipewire-pulse) for the client list and the interface
    // sounds, the desktop portal for the colour scheme and the animation setting, and the file
    // manager's org.freedesktop.FileManager1.
    static PlatformLayers linuxDesktop();
};
