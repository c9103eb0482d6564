#pragma once
// The main window's list of meetings, grouped by day.

#include <QDateTime>

class Sidebar {
public:
    // Whole calendar days from `date` to `now` in the local time zone: 1 for yesterday,
    // 0 for today, -1 for tomorrow, whatever the hours and however long the days were.
    static int daysAgo(const QDateTime &date, const QDateTime &now);
};
