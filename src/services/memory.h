#pragma once
// Giving freed memory back to the system. The C library keeps what a thread frees in that
// thread's heap for later use; after a large reading on a worker thread (a transcript of tens
// of megabytes parsed and dropped) that stays counted to the process for the rest of the run
// unless it is handed back. Any thread.

#include <QtGlobal>

namespace Memory {

// A reading of at least this many bytes of file is worth handing its memory back after.
inline constexpr qint64 largeReading = 4 * 1024 * 1024;

// Returns the free memory of every heap of the process to the system, where the C library can.
void release();

} // namespace Memory
