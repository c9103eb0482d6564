#pragma once
// What assistive technologies see of the meeting list: a list whose children are its day
// headings (marked as headings) and one element per row, named by the meeting's title (plain),
// pressable, and selected while it is the selection. The list tells them when its rows, a row
// or the selection change. GUI thread only.

class MeetingList;

namespace MeetingListAccessible {

// Makes MeetingList widgets answer with this interface; once per run is enough.
void install();

void listChanged(MeetingList *list);
void rowChanged(MeetingList *list, int item);
void selectionChanged(MeetingList *list, int item);

} // namespace MeetingListAccessible
