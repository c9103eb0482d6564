#pragma once
// A move of the library that an earlier run began and did not live to end (the program killed,
// the power gone). The settings keep it as under way from before the first file moves until the
// old place is gone (Settings::movingLibrary()); the start settles it before the library root of
// the run is worked out, so that the library opens whole in one of the two places: the move is
// finished (the new place stored as the library's folder) or undone, and one log line says
// which. What the move left behind (the old library once the new one is whole, a partial copy)
// is deleted on a worker thread, and only then is the move forgotten, so that a start cut off
// again finds it again. GUI thread: the two places are read there, before any window exists and
// only when a move was cut off.

#include <QFuture>

class QObject;

namespace UnfinishedMove {

// Settles the move under way, if any. The future finishes once the move is forgotten: at once
// when nothing was left behind, else after the leftovers are gone. The end is taken on
// `context`'s thread; when `context` goes first, the move stays under way for the next start.
QFuture<void> settle(QObject *context);

} // namespace UnfinishedMove
