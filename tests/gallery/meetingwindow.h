#pragma once
// A meeting's page hosted as the main window hosts it: the page in the middle of `window`, its
// tools at the trailing end of the window's toolbar, the window `size` big.

#include <QSize>

class MeetingDetail;
class QMainWindow;

void hostMeetingPage(QMainWindow *window, MeetingDetail *page, QSize size);
