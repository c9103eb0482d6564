#pragma once
// The message by which the user tells the others in a call that it is being recorded: the
// recording card copies it into the clipboard for the call's chat, and the bridge hands it to
// the extension in its status. GUI thread for `copy`.

#include <QString>

namespace ConsentNote {

// The message, naming the product's web address as a bare domain.
QString message();

// Puts the message alone on the clipboard, in place of whatever it held.
void copy();

} // namespace ConsentNote
