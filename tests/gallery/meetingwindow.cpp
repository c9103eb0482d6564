#include "meetingwindow.h"

#include "meeting/meetingdetail.h"

#include <QMainWindow>
#include <QToolBar>

void hostMeetingPage(QMainWindow *window, MeetingDetail *page, QSize size)
{
    auto *toolbar = window->addToolBar(QStringLiteral("Встреча"));
    toolbar->setMovable(false);
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    toolbar->addWidget(page->toolbarItems());
    window->setCentralWidget(page);
    window->setFixedSize(size);
}
