#pragma once
// The status test both captures share, and the sentences their failures carry. A status is
// the sound server's own error number, so a user who reports "(код 6)" says exactly what
// failed.

#include "recording/capture/captureerror.h"

#include <QString>

namespace Capture {

// Nothing when `status` is 0; otherwise throws a `CaptureError` "<message> (код <status>)".
void check(int status, const QString &message);
// The error `check` throws for a non-zero status.
CaptureError failure(int status, const QString &message);

// The sentences of the steps a capture can fail at, as the user reads them.
QString noConnection();      // the sound server cannot be reached
QString noOutputDevice();    // the server names no default output
QString unknownOutputDevice(); // the default output's monitor cannot be found
QString noStream();          // a record stream cannot be made
QString strangeFormat();     // a device's sample format cannot be recorded
QString noSubscription();    // the server refuses the record connection
QString notStarted();        // a stream fails before it is ready
QString noMicrophone();      // no source, or the default source is a sink's monitor

} // namespace Capture
