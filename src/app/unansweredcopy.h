#pragma once
// What a launch says when another copy of the program holds the library but does not answer
// (stopped, hung, or slow to quit): started from the desktop's menu, nobody reads its standard
// error, so it says so in a small window of its own, with what to do. GUI thread.

namespace UnansweredCopy {

// Shows the message and runs the event loop until it is closed or a quit comes; without a
// screen to show it on, returns at once.
void tell();

} // namespace UnansweredCopy
