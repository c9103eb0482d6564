#include "gallery.h"

#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "meeting/meetingdetail.h"
#include "meetingfixture.h"

#include <QMainWindow>
#include <QToolBar>

// The page of a processed meeting in a window with its toolbar: paragraphs, tinted glossary
// terms, the side panel, and the note of a meeting whose audio was removed.
GALLERY_SCENE("meetingpage")
{
    const QString folder = context.folder + QStringLiteral("/Встреча");
    const QList<Segment> segments = MeetingFixture::conversation();
    MeetingFixture::write(folder, segments);
    auto *glossary = new Glossary(context.folder, context.keep);
    glossary->setText(QStringLiteral("Kubernetes ← кубер, кубернетис\nПостгрес <- постгресс\n"));
    Meta meta;
    meta.title = QStringLiteral("Переезд на Kubernetes");
    auto *meeting = new Meeting(folder, meta, context.folder, context.keep);
    meeting->setState(Meeting::State::done());
    meeting->load(segments);

    auto *window = new QMainWindow;
    auto *toolbar = window->addToolBar(QStringLiteral("Встреча"));
    toolbar->setMovable(false);
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    auto *page = new MeetingDetail(meeting, nullptr, glossary, window);
    toolbar->addWidget(page->toolbarItems());
    window->setCentralWidget(page);
    window->setFixedSize(1100, 720);
    return window;
}
