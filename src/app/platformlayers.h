#pragma once
// The platform layers of one run: the implementations behind the interfaces that the lower
// layers declare (the secret store, the notification centre, the sound server's client list,
// the desktop's colour-scheme watcher, and every later platform layer). main() builds the
// Linux desktop's set and hands it to the application object, which installs each where its
// users find it; a test builds its own set of fakes the same way. GUI thread only.

#include <memory>

class AudioSystem;
class ColorSchemeWatcher;
class NotificationCenter;
class SecretStore;

struct PlatformLayers {
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<AudioSystem> audio;
    std::shared_ptr<ColorSchemeWatcher> colorScheme;

    // The Linux desktop's implementations: the Secret Service, org.freedesktop.Notifications,
    // PulseAudio (or PipeWire through pipewire-pulse) and the desktop portal.
    static PlatformLayers linuxDesktop();
};
