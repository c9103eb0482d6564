/*
 * Fills every field of the set with its Linux implementation. Most are objects built right here
 * and held by shared pointers, while playback and the accessibility bridge are stored as functions
 * for the set's user to call.
 */
#include "app/platformlayers.h"

#include "platform/linux/atspiscreenreader.h"
#include "platform/linux/atspiselection.h"
#include "platform/linux/audiosinksoundoutput.h"
#include "platform/linux/freedesktopfilemanager.h"
#include "platform/linux/freedesktopnotifications.h"
#include "platform/linux/portalcolorscheme.h"
#include "platform/linux/portalglobalshortcuts.h"
#include "platform/linux/portalreducemotion.h"
#include "platform/linux/pulseaudiosystem.h"
#include "platform/linux/pulsecapturefactory.h"
#include "platform/linux/secretservicestore.h"
#include "platform/linux/x11hotkeys.h"
#include "player/tempo/tempoplayback.h"

PlatformLayers PlatformLayers::linuxDesktop()
{
    PlatformLayers layers;
    layers.secrets = std::make_shared<SecretServiceStore>();
    layers.notifications = std::make_shared<FreedesktopNotificationCenter>();
    layers.audio = std::make_shared<PulseAudioSystem>();
    layers.captures = std::make_shared<PulseCaptureFactory>();
    layers.colorScheme = std::make_shared<PortalColorScheme>();
    // A factory rather than a shared object: each call makes a separate playback owned by its
    // caller.
    layers.playback = [] { return std::make_unique<TempoPlayback>(); };
    layers.sound = std::make_shared<AudioSinkSoundOutput>();
    layers.reduceMotion = std::make_shared<PortalReduceMotion>();
    layers.screenReader = std::make_shared<AtSpiScreenReader>();
    // Only the function is stored; nothing is installed until someone calls it.
    layers.accessibilityBridge = AtSpiSelection::install;
    layers.fileManager = std::make_shared<FreedesktopFileManager>();
    // Asked once, while the set is built; the chosen hot key implementation then stays in this
    // set, with the portal as the fallback.
    if (X11HotKeys::usable())
        layers.hotKeys = std::make_shared<X11HotKeys>();
    else
        layers.hotKeys = std::make_shared<PortalGlobalShortcuts>();
    return layers;
}
