#pragma once
// The clock the engine's commands read and wait on: the program's steady clock unless a test
// set another. Engine::run keeps its call shape, so the clock is set here rather than passed.

#include "services/clock.h"

#include <memory>

namespace Engine {

using Clock = ::Clock;

std::shared_ptr<Clock> clock();
// Sets the clock of every later command; none goes back to the steady clock.
void setClock(std::shared_ptr<Clock> clock);

} // namespace Engine
