#include "mainwindow/sidebar.h"

int Sidebar::daysAgo(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return 0;
    return int(date.toLocalTime().date().daysTo(now.toLocalTime().date()));
}
