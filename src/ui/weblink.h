#pragma once
// Opening a web address in the desktop's browser. Addresses come from settings and answers as
// well as from the program itself, so anything but http and https is refused. GUI thread.

#include <QUrl>

// Opens `url` when it is an http or https address with a host; false otherwise.
bool openWebLink(const QUrl &url);
