#pragma once
// exit() called while the program runs by something other than its own end: Qt or Xlib when the
// connection to the X server breaks (a logout, a display that crashed), or any library that
// gives up. The C library's exit would destroy the static objects of every library while the
// program's own threads still use them: a reading of the library on the bulk pool meets a
// regular expression already freed, and the heap breaks. The launcher (launcher.c) hands every
// such call to end() instead. The quit begins there as any quit does (the recorder closes both
// tracks, the engine's child is told to stop, long work gives up), the work of the pools is
// waited for within the quit's allowance, so what is being written is finished or, cut off,
// leaves the file it was to replace whole, and the process ends with the code it was given, its
// log flushed, without destroying anything: no thread can meet an object that is gone.
//
// Any thread.

namespace ExitCall {

// Never returns. The log says how the program ended: "программу завершил вызов exit(<code>) из
// библиотеки", and, when the pools' work outlived the allowance, that it was not waited for.
// Called again while the end is under way (a quit handler on the ending thread that hears the
// broken display once more), the process still ends with the first call's code.
[[noreturn]] void end(int code);

} // namespace ExitCall
