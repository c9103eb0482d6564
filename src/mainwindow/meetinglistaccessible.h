#pragma once
// What assistive technologies see of the meeting list: a table of one column whose children are
// its day headings (marked as headings) and one element per row, named as the row reads (its
// title, day, time and state: MeetingRow::spoken), pressable, selected while it is the selection,
// and holding its context menu while that is shown; the rows are the table's, the headings none.
// The list tells them when its rows, a row in view or the selection change. GUI thread only.

class MeetingList;
class QAccessibleInterface;
class QString;

namespace MeetingListAccessible {

// Makes MeetingList widgets answer with this interface; once per run is enough.
void install();

// The element of the row of `folder`; none when the list does not show it.
QAccessibleInterface *rowOf(MeetingList *list, const QString &folder);

// Forgets the elements of rows and headings the list no longer shows; at once after each change
// of the list, before anything asks for an element again.
void prune(MeetingList *list);
// The list's children changed: one event that makes the bridge announce every child in one go.
void listChanged(MeetingList *list);
// The child at `item` is announced as the list's child at that place, as the event above
// announces each of them, with the count of children; a long list tells its rows in view so.
void childShown(MeetingList *list, int item);
void rowChanged(MeetingList *list, int item);
void selectionChanged(MeetingList *list, int item);

} // namespace MeetingListAccessible
