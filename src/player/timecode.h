#pragma once
// The one time code of the transcript, the player bar and timeline, the chat, the notes, the
// meeting header and the clips: "05:07" below an hour, "1:02:05" from an hour on. Any thread.

#include <QString>

// Whole seconds, rounded half to even (59.5 → "01:00", 64.5 → "01:04"). Below an hour (decided
// before rounding) minutes are not carried into hours, so 3599.6 reads "60:00". A negative
// value reads with a leading minus; a value that is not a finite number reads "--:--".
QString clock(double seconds);
