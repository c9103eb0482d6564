#include "gallery.h"

#include "chat/chats.h"
#include "engine/setup.h"
#include "permissions/soundserver.h"
#include "recording/recorder.h"
#include "faketraysources.h"
#include "library/meeting.h"
#include "mainwindow/dropzone.h"
#include "mainwindow/emptylibrary.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingsearch.h"
#include "mainwindow/noselection.h"
#include "mainwindow/recordbutton.h"
#include "mainwindow/sandboxbadge.h"
#include "mainwindow/sidebar.h"
#include "libraryfixture.h"
#include "library/glossary.h"
#include "meeting/meetingdetail.h"
#include "permissions/permissions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QScrollBar>
#include <QTimer>

#include <sys/stat.h>

namespace {

QDateTime daysBack(int days, int hour, int minute)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(hour, minute));
}

// A library with processed meetings of several days, one being processed, one failed, two in
// the queue, a fresh one and long Russian titles.
void writeLibrary(const QString &root)
{
    const QMap<QString, QString> team{{"SPEAKER_00", "Анна Петрова"},
                                      {"SPEAKER_01", "Борис Орлов"},
                                      {"SPEAKER_02", "Анна Смирнова"}};
    const QList<MeetingSpec> specs{
        {"a", daysBack(0, 11, 30), QStringLiteral("Созвон 12-30-05"), "https://meet.google.com/abc-defg-hij", std::nullopt,
         {}, false, false},
        {"b", daysBack(0, 10, 5), QStringLiteral("Звонок с подрядчиком"), std::nullopt, QStringLiteral("Zoom"), {}, false,
         false},
        {"c", daysBack(0, 9, 0), QStringLiteral("Планёрка команды мобильного приложения"), "https://telemost.yandex.ru/j/123",
         std::nullopt, team, true, true, {{"SPEAKER_00", 900}, {"SPEAKER_01", 600}, {"SPEAKER_02", 300}}, {},
         {"SPEAKER_00 предложила перенести релиз на четверг"}},
        {"d", daysBack(1, 16, 45), QStringLiteral("Еженедельная синхронизация отдела продаж с бухгалтерией и юристами по договорам"),
         std::nullopt, QStringLiteral("Telegram"), {{"SPEAKER_00", "Мария"}}, false, true,
         {{"SPEAKER_00", 1200}, {"SPEAKER_01", 700}, {"SPEAKER_02", 500}, {"SPEAKER_03", 300}, {"SPEAKER_04", 200}}},
        {"e", daysBack(1, 12, 0), QStringLiteral("Интервью с кандидатом"), std::nullopt, std::nullopt, {}, false, true,
         {{"SPEAKER_00", 1500}, {"SPEAKER_01", 20}}},
        {"f", daysBack(3, 14, 20), QStringLiteral("Разбор инцидента"), std::nullopt, std::nullopt, {}, false, false},
        {"g", daysBack(3, 0, 0), QStringLiteral("Импортированная запись"), std::nullopt, std::nullopt, {}, false, true,
         {{"SPEAKER_00", 40}}},
        {"h", daysBack(12, 15, 0), QStringLiteral("Ретро спринта"), "https://meet.google.com/xyz", std::nullopt,
         {{"SPEAKER_00", "Игорь Белов"}, {"SPEAKER_01", "Ольга Белова"}}, false, true,
         {{"SPEAKER_00", 800}, {"SPEAKER_01", 800}}},
        {"i", daysBack(40, 15, 0), QStringLiteral("Демо для клиента"), std::nullopt, QStringLiteral("Microsoft Teams"), {},
         false, true, {{"SPEAKER_00", 1800}, {"SPEAKER_01", 1700}}},
    };
    for (const MeetingSpec &spec : specs)
        LibraryFixture::write(root, spec);
}

Library *library(Gallery::Context &context, bool filled)
{
    if (filled)
        writeLibrary(context.folder);
    std::unique_ptr<Library> opened = LibraryFixture::open(LibraryFixture::options(context.folder, QStringLiteral("Мария")));
    Library *kept = opened.release();
    kept->setParent(context.keep);
    if (!filled)
        return kept;
    for (Meeting *m : kept->meetings()) {
        const QString name = QFileInfo(m->folder()).fileName();
        if (name == "b")
            m->setState(Meeting::State::running(QStringLiteral("asr"), 0.42));
        if (name == "f")
            m->setState(Meeting::State::failed(QStringLiteral("ffmpeg: audio.m4a: Invalid data found when processing input")));
    }
    return kept;
}

// Lets the springs reach their ends.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

MainWindow *window(Gallery::Context &context, Library &library, FakeTrayRecorder *recorder = nullptr)
{
    auto *setup = new Setup(context.keep);
    auto *permissions = new Permissions(PermissionSources{}, context.keep);
    auto *w = new MainWindow(library, *setup, *permissions);
    if (!recorder)
        recorder = new FakeTrayRecorder(context.keep);
    w->setRecorder(*recorder);
    w->setFixedSize(1040, 680);
    return w;
}

// Waits until the sidebar's search has shown its results.
void searchFor(MainWindow *w, const QString &query)
{
    w->sidebar()->searchField()->setText(query);
    QElapsedTimer clock;
    clock.start();
    while ((w->sidebar()->search()->isBusy() || w->sidebar()->hits().isEmpty()) && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void hover(MeetingList *list, const QString &folderName)
{
    for (const MeetingList::Item &item : list->items()) {
        if (item.meeting && QFileInfo(item.meeting->folder()).fileName() == folderName) {
            const QPointF at = list->rowRect(item.meeting->folder()).center();
            QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
        }
    }
}

// The window with the meeting's own page, shown once the page has read its transcript.
MainWindow *withMeetingPages(Gallery::Context &context, Library &library)
{
    MainWindow *w = window(context, library);
    w->showMeetingPages(*new Glossary(context.folder, context.keep), *new Chats(context.keep));
    w->show();
    if (auto *page = qobject_cast<MeetingDetail *>(w->detailPage())) {
        QEventLoop wait;
        QObject::connect(page, &MeetingDetail::loaded, &wait, &QEventLoop::quit);
        QTimer::singleShot(5000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    QApplication::processEvents();
    return w;
}

// The welcome page in a narrow window, the recorder's `error` on the record card.
MainWindow *refusedOnWelcome(Gallery::Context &context, const QString &error)
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setError(error);
    MainWindow *w = window(context, *library(context, false), recorder);
    w->setFixedSize(920, 640);
    return w;
}

// The window on the fourth meeting's page, «Записать» refused with `error`, which stands under
// the sidebar's button.
MainWindow *refusedBesidePage(Gallery::Context &context, const QString &error)
{
    Library *lib = library(context, true);
    for (Meeting *m : lib->meetings())
        if (QFileInfo(m->folder()).fileName() == "d")
            lib->setSelection(m->folder());
    MainWindow *w = withMeetingPages(context, *lib);
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setError(error);
    w->setRecorder(*recorder);
    settle();
    return w;
}

} // namespace

// The window on a library of processed, queued, running and failed meetings, with the third
// row selected and its meeting page beside the list, the fourth hovered and a fresh dot on the
// first processed one.
GALLERY_SCENE("mainwindow")
{
    Library *lib = library(context, true);
    for (Meeting *m : lib->meetings())
        if (QFileInfo(m->folder()).fileName() == "d")
            lib->setSelection(m->folder());
    MainWindow *w = withMeetingPages(context, *lib);
    hover(w->sidebar()->list(), "e");
    settle();
    return w;
}

// A meeting's page open and «Записать» pressed with no sound server running: the refusal stands
// under the sidebar's button, with how to start one.
GALLERY_SCENE("mainwindow-no-sound-server")
{
    return refusedBesidePage(context, SoundServer::startFailure());
}

// An empty library: the sidebar's message and the welcome page with its three cards.
GALLERY_SCENE("mainwindow-empty")
{
    return window(context, *library(context, false));
}

// The welcome page in a window at its least width: the cards one under the other, nothing
// to scroll sideways.
GALLERY_SCENE("mainwindow-empty-narrowest")
{
    MainWindow *w = window(context, *library(context, false));
    w->show();
    QApplication::processEvents();
    w->setFixedSize(w->minimumSizeHint().width(), 640);
    return w;
}

// The welcome page while a recording runs (started elsewhere) and auto-record is on.
GALLERY_SCENE("mainwindow-empty-recording")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setStartedAt(QDateTime::currentDateTimeUtc().addSecs(-427));
    recorder->setAuto(true);
    MainWindow *w = window(context, *library(context, false), recorder);
    w->show();
    settle();
    return w;
}

// The welcome page with the recorder's error, while a start is under way.
GALLERY_SCENE("mainwindow-empty-error")
{
    return refusedOnWelcome(context, QStringLiteral("Нет доступа к микрофону — Настройки звука → Микрофон"));
}

// The welcome page after a start with no sound server running: the record card says how to
// start one. (The gallery draws offscreen, where there is never a tray host.)
GALLERY_SCENE("mainwindow-empty-no-sound-server")
{
    return refusedOnWelcome(context, SoundServer::startFailure());
}

// A start the disk refused, in a recordings folder on a long path: the record card names the
// folder, wrapped within the card.
GALLERY_SCENE("mainwindow-empty-refused-folder")
{
    return refusedOnWelcome(context, Gallery::refusedFolderError());
}

// A recording an earlier run left unfinished whose mix the full disk refused at the launch: the
// record card of the empty library says so, and where the tracks wait.
GALLERY_SCENE("mainwindow-empty-unmixed")
{
    return refusedOnWelcome(context, Recorder::unmixedText(QStringLiteral("Error writing trailer: No space left on device"),
                                                           QStringLiteral("/home/maria/.local/share/Talvoren/Записи/"
                                                                          "Созвон 05.03.2026 14-07-09")));
}

// The same with a meeting's page open: the refusal under the sidebar's button.
GALLERY_SCENE("mainwindow-refused-folder")
{
    return refusedBesidePage(context, Gallery::refusedFolderError());
}

// «Включить» on the auto-record card while the settings file takes no write: the card keeps its
// button and says, in red, that the setting was not stored.
GALLERY_SCENE("mainwindow-empty-auto-refused")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->refusesAutoRecord = true;
    MainWindow *w = window(context, *library(context, false), recorder);
    w->setFixedSize(920, 640);
    context.afterShow = [w] {
        for (QAbstractButton *button : w->findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Включить") && button->isVisible())
                button->click();
    };
    return w;
}

// Files dragged over the welcome page in a narrow window: the drop zone says to let go.
GALLERY_SCENE("mainwindow-empty-drop")
{
    MainWindow *w = window(context, *library(context, false));
    w->setFixedSize(1000, 640);
    w->show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(context.folder + "/call.m4a")});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->detailPage(), &enter);
    settle();
    return w;
}

// Meetings but none selected: the totals and the arrow-key hint.
GALLERY_SCENE("mainwindow-noselection")
{
    Library *lib = library(context, true);
    lib->setSelection(context.folder + "/gone");
    return window(context, *lib);
}

// A search that found nothing.
GALLERY_SCENE("mainwindow-nothing-found")
{
    MainWindow *w = window(context, *library(context, true));
    w->sidebar()->searchField()->setText(QStringLiteral("бюджет"));
    return w;
}

// A search with hits: a marked title and marked fragments from summaries and transcripts.
GALLERY_SCENE("mainwindow-search")
{
    Library *lib = library(context, true);
    MainWindow *w = window(context, *lib);
    searchFor(w, QStringLiteral("релиз"));
    return w;
}

// A search that finds a participant and notes.
GALLERY_SCENE("mainwindow-search-people")
{
    Library *lib = library(context, true);
    for (Meeting *m : lib->meetings())
        if (QFileInfo(m->folder()).fileName() == "e")
            m->setNotes(QStringLiteral("Кандидат просит прислать тестовое задание до пятницы.\nСпросить Белова про бюджет."));
    MainWindow *w = window(context, *lib);
    searchFor(w, QStringLiteral("белов"));
    return w;
}

// A recording runs: the red capsule stands over the sidebar without the plate.
GALLERY_SCENE("mainwindow-recording")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setStartedAt(QDateTime::currentDateTimeUtc().addSecs(-3725));
    Library *lib = library(context, true);
    for (Meeting *m : lib->meetings())
        if (QFileInfo(m->folder()).fileName() == "d")
            lib->setSelection(m->folder());
    MainWindow *w = window(context, *lib, recorder);
    w->show();
    settle();
    return w;
}

// Files dragged over the column.
GALLERY_SCENE("mainwindow-drop")
{
    MainWindow *w = window(context, *library(context, true));
    w->show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(context.folder + "/call.m4a")});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->sidebar(), &enter);
    return w;
}

// The library's notice over the detail column, the sidebar scrolled so a heading is pinned.
GALLERY_SCENE("mainwindow-notice")
{
    Library *lib = library(context, true);
    MainWindow *w = window(context, *lib);
    w->show();
    QApplication::processEvents();
    w->sidebar()->list()->verticalScrollBar()->setValue(120);
    lib->notify(QStringLiteral("Сохранено: Планёрка команды мобильного приложения.md"), 60, Library::NoticeKind::Done);
    settle();
    return w;
}

// A refusal in the notice: the warning sign, not the success tick.
GALLERY_SCENE("mainwindow-notice-refused")
{
    Library *lib = library(context, true);
    MainWindow *w = window(context, *lib);
    w->show();
    QApplication::processEvents();
    lib->notify(QStringLiteral("glossary.txt не прочитан (не UTF-8) — словарь не меняется, чтобы не затереть файл."), 60,
                Library::NoticeKind::Refused);
    settle();
    return w;
}

// A refused write whose notice is wider than the column: the whole path and the reason, wrapped.
GALLERY_SCENE("mainwindow-notice-wrapped")
{
    Library *lib = library(context, true);
    MainWindow *w = window(context, *lib);
    w->show();
    QApplication::processEvents();
    lib->notify(QStringLiteral("Не удалось сохранить /home/vera/.local/share/Talvoren/Созвон 05.03.2026 14-07-09/"
                               "meta.json: файл или папка защищены от изменений"),
                60, Library::NoticeKind::Refused);
    settle();
    return w;
}

// A rename for every call of a link while rooms.json, edited by hand, does not read: the name
// goes to this meeting alone, and the notice says so.
GALLERY_SCENE("mainwindow-rooms-unread")
{
    QDir().mkpath(context.folder);
    QFile rooms(context.folder + QStringLiteral("/rooms.json"));
    if (rooms.open(QIODevice::WriteOnly))
        rooms.write("{\n  \"meet.google.com/xyz\": \"Ретро\",\n}\n");
    rooms.close();
    Library *lib = library(context, true);
    Meeting *retro = nullptr;
    for (Meeting *m : lib->meetings())
        if (QFileInfo(m->folder()).fileName() == "h")
            retro = m;
    lib->setSelection(retro->folder());
    MainWindow *w = withMeetingPages(context, *lib);
    lib->rename(retro, QStringLiteral("Ретро мобильной команды"), true);
    settle();
    return w;
}

// An import of something that is no recording (here a FIFO with a long name): the refusal in
// the notice.
GALLERY_SCENE("mainwindow-refused-import")
{
    Library *lib = library(context, true);
    MainWindow *w = window(context, *lib);
    w->show();
    QApplication::processEvents();
    const QString odd = context.folder
        + QStringLiteral("/Запись созвона с командой мобильного приложения и отделом продаж, "
                         "финальная версия после всех правок юристов.m4a");
    ::mkfifo(QFile::encodeName(odd).constData(), 0644);
    w->importFiles({odd});
    settle();
    return w;
}

// The sidebar dragged away: the detail column alone with the page's tools above it.
GALLERY_SCENE("mainwindow-sidebar-hidden")
{
    Library *lib = library(context, true);
    for (Meeting *m : lib->meetings())
        if (QFileInfo(m->folder()).fileName() == "c")
            lib->setSelection(m->folder());
    MainWindow *w = withMeetingPages(context, *lib);
    w->setSidebarHidden(true);
    settle();
    return w;
}

// The record button in its forms: idle, idle with the pointer over it, starting on its plate,
// recording, and recording with the pointer over it (the stop icon).
GALLERY_SCENE("recordbutton")
{
    QWidget *sheet = Gallery::panel();
    sheet->setMinimumWidth(300);
    const auto add = [&](const QString &caption, FakeTrayRecorder *recorder, bool hover) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *button = new RecordButton(recorder, sheet);
        row->addWidget(button);
        auto *label = new QLabel(caption, sheet);
        row->addWidget(label);
        row->addStretch(1);
        qobject_cast<QVBoxLayout *>(sheet->layout())->addLayout(row);
        if (hover) {
            QWidget *target = recorder->startedAt() || recorder->starting() ? button->capsule() : static_cast<QWidget *>(button->idleButton());
            target->setAttribute(Qt::WA_UnderMouse);
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QApplication::sendEvent(target, &enter);
        }
    };
    add(QStringLiteral("ждёт"), new FakeTrayRecorder(context.keep), false);
    auto *failed = new FakeTrayRecorder(context.keep);
    failed->setError(QStringLiteral("Нет доступа к микрофону"));
    add(QStringLiteral("под указателем"), failed, true);
    auto *starting = new FakeTrayRecorder(context.keep);
    starting->setStarting(true);
    add(QStringLiteral("запускается"), starting, false);
    auto *recording = new FakeTrayRecorder(context.keep);
    recording->setStartedAt(QDateTime::currentDateTimeUtc().addSecs(-67));
    add(QStringLiteral("идёт запись"), recording, false);
    auto *hovered = new FakeTrayRecorder(context.keep);
    hovered->setStartedAt(QDateTime::currentDateTimeUtc().addSecs(-3725));
    add(QStringLiteral("идёт запись, под указателем"), hovered, true);
    sheet->show();
    settle();
    return sheet;
}

// The sandbox badge with auto-record off, on by a launch argument and on by a switch, at the
// sidebar's width.
GALLERY_SCENE("sandboxbadge")
{
    QWidget *sheet = Gallery::panel(0);
    sheet->setFixedWidth(300);
    auto *off = new FakeTrayRecorder(context.keep);
    auto *argument = new FakeTrayRecorder(context.keep);
    argument->setAutoByArgument(true);
    auto *switched = new FakeTrayRecorder(context.keep);
    switched->setAutoRecord(true);
    sheet->layout()->addWidget(new SandboxBadge(off, sheet));
    sheet->layout()->addWidget(new SandboxBadge(argument, sheet));
    sheet->layout()->addWidget(new SandboxBadge(switched, sheet));
    return sheet;
}

// The drop zone as it rests, under the pointer and while files are dragged over its page.
GALLERY_SCENE("dropzone")
{
    QWidget *sheet = Gallery::panel();
    sheet->setFixedWidth(620);
    for (int state = 0; state < 3; ++state) {
        auto *zone = new DropZone(sheet);
        sheet->layout()->addWidget(zone);
        if (state == 1) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QApplication::sendEvent(zone, &enter);
        }
        if (state == 2)
            zone->setTargeted(true);
    }
    sheet->show();
    settle();
    return sheet;
}

// The nothing-selected page alone, large enough to read its key caps.
GALLERY_SCENE("noselection")
{
    Library *lib = library(context, true);
    auto *page = new NoSelection(*lib);
    page->setFixedSize(520, 360);
    return page;
}
