/*
 * Keeps one process-wide factory, set by install() and called by make(), which returns null while
 * none is set.
 */
#include "player/playbackbackend.h"

namespace {

PlaybackBackend::Factory &installed()
{
    static PlaybackBackend::Factory factory;
    return factory;
}

} // namespace

void PlaybackBackend::install(Factory factory)
{
    installed() = std::move(factory);
}

std::unique_ptr<PlaybackBackend> PlaybackBackend::make()
{
    return installed() ? installed()() : nullptr;
}
