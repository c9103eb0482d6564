#include "gallery.h"

#include "fakeplayback.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "libraryfixture.h"
#include "manualclock.h"
#include "meeting/meetingdetail.h"
#include "meeting/meetingheader.h"
#include "meeting/notesdocument.h"
#include "meeting/notespanel.h"
#include "meeting/summarysection.h"
#include "meetingfixture.h"
#include "meetingwindow.h"
#include "player/player.h"
#include "services/settings.h"
#include "services/workpools.h"
#include "transcript/transcriptview.h"

#include <QFile>
#include <QMainWindow>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

Summary plannedSummary()
{
    Summary summary;
    summary.title = QStringLiteral("Переезд на Kubernetes");
    summary.shortPoints = {
        QStringLiteral("SPEAKER_00 предложила переносить сервисы по одному, начиная с самых простых, чтобы команда "
                       "успела привыкнуть к новому порядку выкладки и не остановила работу над релизом."),
        QStringLiteral("SPEAKER_01 напомнил, что база на Постгресе пока остаётся на старых серверах."),
        QStringLiteral("Сроки сдвигаются на две недели из-за отпусков."),
    };
    summary.decisions = {QStringLiteral("Первым переезжает сервис уведомлений."),
                         QStringLiteral("Выкладка через общий конвейер, без ручных шагов.")};
    summary.tasks = {
        {QStringLiteral("SPEAKER_00"), QStringLiteral("Подготовить манифесты для сервиса уведомлений"),
         QStringLiteral("к пятнице")},
        {QStringLiteral("Отдел эксплуатации"), QStringLiteral("Поднять тестовый кластер и выдать доступы всей команде"),
         {}},
        {QStringLiteral("n/a"), QStringLiteral("Описать, как откатывать выкладку"), QStringLiteral("до релиза")},
        {QStringLiteral("SPEAKER_01"), QStringLiteral("Проверить резервные копии базы"), {}},
    };
    summary.openQuestions = {QStringLiteral("Кто дежурит в первые выходные после переезда?"),
                             QStringLiteral("Нужен ли отдельный кластер для нагрузочных тестов?")};
    return summary;
}

struct Page {
    QMainWindow *window = nullptr;
    MeetingDetail *page = nullptr;
    Meeting *meeting = nullptr;
    FakePlayback *backend = nullptr;
};

// A processed meeting with a summary in a window `size` big; the side panel as given. A
// `notesFile` is put in the folder as notes.md before the meeting reads it.
// `read`: the page is given the turns at once rather than reading them from the file.
Page processed(Gallery::Context &context, QSize size, MeetingDetail::Panel panel, bool expanded = true,
               const QString &notes = QString(), const QByteArray &notesFile = {}, bool read = true)
{
    Page out;
    const QString folder = context.folder + QStringLiteral("/Встреча");
    const QList<Segment> segments = MeetingFixture::conversation();
    MeetingFixture::write(folder, segments);
    if (!notesFile.isNull()) {
        QFile file(folder + QStringLiteral("/notes.md"));
        if (file.open(QIODevice::WriteOnly))
            file.write(notesFile);
    }
    auto *glossary = new Glossary(context.folder, context.keep);
    Meta meta;
    meta.addedAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toUTC();
    meta.title = QStringLiteral("Переезд на Kubernetes: порядок сервисов и сроки");
    meta.link = QStringLiteral("https://meet.google.com/abc-defg-hij");
    meta.names.insert(QStringLiteral("SPEAKER_00"), QStringLiteral("Анна Петрова"));
    meta.doneTasks.insert(QStringLiteral("Проверить резервные копии базы"));
    out.meeting = new Meeting(folder, meta, context.folder, context.keep);
    out.meeting->setSummary(plannedSummary());
    if (!notes.isNull())
        out.meeting->setNotes(notes);
    out.meeting->setState(Meeting::State::done());
    if (read)
        out.meeting->load(segments);
    out.meeting->loadDuration();
    Settings::setSummaryExpanded(expanded);

    auto clock = std::make_shared<ManualClock>();
    PlaybackBackend::install([&out, clock] {
        auto backend = std::make_unique<FakePlayback>(clock);
        out.backend = backend.get();
        return backend;
    });
    out.window = new QMainWindow;
    out.page = new MeetingDetail(out.meeting, nullptr, glossary, out.window);
    PlaybackBackend::install(nullptr);
    hostMeetingPage(out.window, out.page, size);
    out.page->setStoredPanel(panel);
    context.settle = 400;
    return out;
}

// A meeting without turns in a window, showing its state page.
QMainWindow *stateWindow(Meeting *meeting, Library *library, QSize size)
{
    auto *window = new QMainWindow;
    auto *page = new MeetingDetail(meeting, library, nullptr, window);
    window->setCentralWidget(page);
    window->setFixedSize(size);
    return window;
}

Meeting *bareMeeting(Gallery::Context &context, const QString &name, const QString &title)
{
    const QString folder = context.folder + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    Meta meta;
    meta.addedAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toUTC();
    meta.title = title;
    return new Meeting(folder, meta, context.folder, context.keep);
}

// A processed meeting whose segments.json holds `segments` (none: there is no such file), in a
// window `size` big, once the page has read it; the recording it was made from is there when
// `recording`.
QMainWindow *unreadableWindow(Gallery::Context &context, const QString &title,
                              const std::optional<QByteArray> &segments, bool recording, QSize size)
{
    Meeting *meeting = bareMeeting(context, QStringLiteral("broken"), title);
    if (segments) {
        QFile file(meeting->folder() + QStringLiteral("/segments.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(*segments);
    }
    if (recording) {
        const QString source = context.folder + QStringLiteral("/Записи/Созвон 05.03.2026 14-07-09.m4a");
        QDir().mkpath(QFileInfo(source).absolutePath());
        QFile audio(source);
        if (audio.open(QIODevice::WriteOnly))
            audio.write("m4a");
        Meta meta = meeting->meta();
        meta.source = source;
        meeting->setMeta(meta);
    }
    meeting->setState(Meeting::State::done());
    context.settle = 600;
    return stateWindow(meeting, nullptr, size);
}

} // namespace

// The header of a processed meeting, expanded: title, byline, chips, every block, tasks done and
// not, with assignees and due dates.
GALLERY_SCENE("meetingheader")
{
    return processed(context, {1000, 1400}, MeetingDetail::Panel::Hidden).window;
}

// The same beside the side panel in a narrow window: the byline and the chips wrap.
GALLERY_SCENE("meetingheader-narrow")
{
    return processed(context, {800, 1500}, MeetingDetail::Panel::Chat).window;
}

// A narrow page with long texts: a title of many words, long names on the chips, a long
// assignee and due text; everything wraps inside the column.
GALLERY_SCENE("meetingheader-long")
{
    const Page page = processed(context, {560, 1500}, MeetingDetail::Panel::Hidden);
    Meta meta = page.meeting->meta();
    meta.title = QStringLiteral("Ежеквартальное планирование дорожной карты платформы данных с участием смежных команд "
                                "и внешних подрядчиков");
    meta.link = QStringLiteral("https://telemost.yandex.ru/j/12345678901234");
    meta.names.insert(QStringLiteral("SPEAKER_00"), QStringLiteral("Анастасия Александровна Константинопольская"));
    meta.names.insert(QStringLiteral("SPEAKER_01"), QStringLiteral("Вячеслав Эдуардович"));
    page.meeting->setMeta(meta);
    Summary summary = plannedSummary();
    summary.tasks.prepend({QStringLiteral("Отдел информационной безопасности и внутреннего аудита"),
                           QStringLiteral("Согласовать с юристами порядок передачи обезличенных данных подрядчику и "
                                          "подготовить дополнительное соглашение к договору"),
                           QStringLiteral("до конца второго квартала")});
    page.meeting->setSummary(summary);
    return page.window;
}

// The title being edited, with the checkbox for every call of the link.
GALLERY_SCENE("meetingheader-editing")
{
    const Page page = processed(context, {1000, 520}, MeetingDetail::Panel::Hidden, false);
    context.afterShow = [page] {
        if (MeetingHeader *header = page.page->header())
            header->startEditing();
    };
    return page.window;
}

// The notes beside the transcript, with a stamp put in while playing.
GALLERY_SCENE("meetingnotes")
{
    const Page page = processed(context, {1100, 640}, MeetingDetail::Panel::Notes, false,
                                QStringLiteral("Спросить у Анны про порядок переезда — она обещала список сервисов.\n\n"
                                               "Резервные копии: уточнить, кто отвечает за проверку восстановления."));
    context.afterShow = [page] {
        if (page.backend)
            page.backend->answerOpen(true, page.meeting->turns().last().end + 2);
        page.page->player()->seek(41, false);
        if (NotesPanel *notes = page.page->notesPanel()) {
            notes->stamp();
            notes->editor()->insertPlainText(QStringLiteral("здесь договорились про сроки"));
        }
    };
    return page.window;
}

// The notes of a meeting without any yet: the placeholder.
GALLERY_SCENE("meetingnotes-empty")
{
    const Page page = processed(context, {1100, 520}, MeetingDetail::Panel::Notes, false);
    return page.window;
}

// Notes saved by another editor in Windows-1251: the reason stands in the editor's place.
GALLERY_SCENE("meetingnotes-unread")
{
    const Page page = processed(context, {1100, 520}, MeetingDetail::Panel::Notes, false, QString(),
                                QByteArray("\xc8\xf2\xee\xe3\xe8\x3a\x20\xee\xf2\xf7\xb8\xf2\x0a"));
    return page.window;
}

// What stands in the summary's place: the run waiting, the summary being written above the
// blocks, the failed run, the meeting processed without a summary and the summary file that
// does not read.
GALLERY_SCENE("summarystates")
{
    QWidget *panel = Gallery::panel(24);
    panel->setFixedWidth(700);
    Settings::setSummaryExpanded(false);
    const auto add = [&](const QString &name, const std::optional<Summary> &summary, const Meeting::State &state) {
        Meeting *meeting = bareMeeting(context, name, name);
        meeting->setSummary(summary);
        meeting->setState(state);
        panel->layout()->addWidget(new SummarySection(meeting, nullptr, panel));
    };
    Summary brief;
    brief.shortPoints = {QStringLiteral("Коротко о главном: решили переносить сервисы по одному.")};
    brief.decisions = {QStringLiteral("Первым переезжает сервис уведомлений.")};
    add(QStringLiteral("a"), std::nullopt, Meeting::State::queued());
    add(QStringLiteral("b"), brief, Meeting::State::running(QStringLiteral("summary"), 0.5));
    add(QStringLiteral("c"), std::nullopt,
        Meeting::State::failed(QStringLiteral("openai.RateLimitError: Error code: 429 - rate limit reached for requests")));
    add(QStringLiteral("d"), std::nullopt, Meeting::State::done());
    Meeting *unread = bareMeeting(context, QStringLiteral("e"), QStringLiteral("e"));
    unread->setSummaryProblem(QStringLiteral("больше 4 МБ"));
    unread->setState(Meeting::State::done());
    panel->layout()->addWidget(new SummarySection(unread, nullptr, panel));
    return panel;
}

// A rebuild that wrote no new summary: the earlier one stays, and the note above it says why
// (the service refused, there is no key).
GALLERY_SCENE("summarykept")
{
    QWidget *panel = Gallery::panel(24);
    panel->setFixedWidth(700);
    Settings::setSummaryExpanded(false);
    Summary brief;
    brief.shortPoints = {QStringLiteral("Коротко о главном: решили переносить сервисы по одному.")};
    brief.decisions = {QStringLiteral("Первым переезжает сервис уведомлений.")};
    Meeting *refused = bareMeeting(context, QStringLiteral("f"), QStringLiteral("f"));
    refused->setSummary(brief);
    refused->setState(
        Meeting::State::failed(QStringLiteral("Summary service rejected the API key (HTTP 401 Unauthorized)")));
    panel->layout()->addWidget(new SummarySection(refused, nullptr, panel));
    Meeting *keyless = bareMeeting(context, QStringLiteral("g"), QStringLiteral("g"));
    keyless->setSummary(brief);
    keyless->setLastRunWithoutSummary(true);
    keyless->setState(Meeting::State::done());
    panel->layout()->addWidget(new SummarySection(keyless, nullptr, panel));
    return panel;
}

// A meeting being processed: the stages with the current one's progress, the cat over the lines.
GALLERY_SCENE("meetingprocessing")
{
    Meeting *meeting = bareMeeting(context, QStringLiteral("run"),
                                   QStringLiteral("Еженедельная планёрка команды платформы с разбором инцидентов за март"));
    meeting->setState(Meeting::State::running(QStringLiteral("align"), 0.42));
    return stateWindow(meeting, nullptr, {900, 860});
}

// The same in the narrowest page: the lines and the card take the room there is.
GALLERY_SCENE("meetingprocessing-narrow")
{
    Meeting *meeting = bareMeeting(context, QStringLiteral("run"),
                                   QStringLiteral("Еженедельная планёрка команды платформы с разбором инцидентов за март"));
    meeting->setState(Meeting::State::running(QStringLiteral("diarize"), 0.07));
    return stateWindow(meeting, nullptr, {380, 860});
}

// A meeting waiting while another one is processed.
GALLERY_SCENE("meetingqueued")
{
    const QString root = context.folder + QStringLiteral("/library");
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")}) {
        MeetingSpec spec;
        spec.folder = name;
        spec.date = QDateTime(QDate(2026, 3, name == QLatin1String("first") ? 4 : 5), QTime(10, 0));
        spec.title = name == QLatin1String("first") ? QStringLiteral("Разбор инцидента с базой") : QStringLiteral("Созвон с дизайнерами");
        spec.done = false;
        LibraryFixture::write(root, spec);
    }
    auto library = LibraryFixture::open(LibraryFixture::options(root));
    Library *kept = library.release();
    kept->setParent(context.keep);
    Meeting *running = kept->meeting(root + QStringLiteral("/first"));
    Meeting *waiting = kept->meeting(root + QStringLiteral("/second"));
    if (!running || !waiting)
        return nullptr;
    running->setState(Meeting::State::running(QStringLiteral("asr"), 0.3));
    waiting->setState(Meeting::State::queued());
    return stateWindow(waiting, kept, {900, 800});
}

// A meeting whose processing failed, with the engine's words.
GALLERY_SCENE("meetingfailed")
{
    Meeting *meeting = bareMeeting(context, QStringLiteral("failed"), QStringLiteral("Созвон с поставщиком"));
    QStringList trace{QStringLiteral("Traceback (most recent call last):")};
    for (int i = 0; i < 12; ++i)
        trace << QStringLiteral("  File \"/engine/scribe.py\", line %1, in run_stage\n    result = stage(audio)").arg(120 + i);
    trace << QStringLiteral("RuntimeError: ffmpeg exited with status 1: Invalid data found when processing input");
    meeting->setState(Meeting::State::failed(trace.join(QLatin1Char('\n'))));
    return stateWindow(meeting, nullptr, {900, 760});
}

// The same in a narrow window: the buttons stack rather than run past the column.
GALLERY_SCENE("meetingfailed-narrow")
{
    Meeting *meeting = bareMeeting(context, QStringLiteral("failed"),
                                   QStringLiteral("Созвон с поставщиком оборудования для нового офиса в Екатеринбурге"));
    meeting->setState(Meeting::State::failed(QStringLiteral("Не удалось открыть запись: файл audio.m4a повреждён или "
                                                            "записан не до конца (moov atom not found)")));
    return stateWindow(meeting, nullptr, {420, 900});
}

// A recording in which nobody said anything.
GALLERY_SCENE("meetingsilent")
{
    Meeting *meeting = bareMeeting(context, QStringLiteral("silent"), QStringLiteral("Созвон 05.03.2026 14-07-09"));
    meeting->setState(Meeting::State::done());
    Meeting::Index index;
    index.transcriptText = QString();
    meeting->index(index);
    return stateWindow(meeting, nullptr, {900, 640});
}

// A processed meeting whose transcript file is not JSON, its recording still there: why, the
// folder, and a new run.
GALLERY_SCENE("meetingunreadable")
{
    return unreadableWindow(context, QStringLiteral("Созвон с поставщиком"), "[{\"start\": ", true, {900, 760});
}

// The same in a narrow window, with a long title and a file of the wrong shape.
GALLERY_SCENE("meetingunreadable-narrow")
{
    return unreadableWindow(context,
                            QStringLiteral("Созвон с поставщиком оборудования для нового офиса в Екатеринбурге"),
                            "[{\"start\": \"ноль\", \"end\": 1}]", true, {380, 900});
}

// The recording gone: nothing to process again from.
GALLERY_SCENE("meetingunreadable-gone")
{
    return unreadableWindow(context, QStringLiteral("Созвон с поставщиком"), "[{\"start\": ", false, {900, 760});
}

// A processed meeting whose transcript file is gone, its recording still there: that it is not
// there, the folder, and a new run.
GALLERY_SCENE("meetingmissing")
{
    return unreadableWindow(context, QStringLiteral("Созвон с поставщиком"), std::nullopt, true, {900, 760});
}

// The same in a narrow window, with a long title.
GALLERY_SCENE("meetingmissing-narrow")
{
    return unreadableWindow(context,
                            QStringLiteral("Созвон с поставщиком оборудования для нового офиса в Екатеринбурге"),
                            std::nullopt, true, {380, 900});
}

// A processed meeting while its transcript is read: the header, and the heading saying so.
GALLERY_SCENE("meetingreading")
{
    Gallery::holdPool(WorkPools::bulk(), context.keep);
    return processed(context, {1100, 720}, MeetingDetail::Panel::Notes, false, QStringLiteral("Спросить про бюджет"),
                     {}, false)
        .window;
}

// Notes holding a line of no blanks far longer than the editor's width, pasted from a build
// log, after a line of plain text: it wraps anywhere. Chosen from the keyboard, with Shift and
// the arrows, across the place where the editor holds the line in two pieces.
GALLERY_SCENE("meetingnotes-longline")
{
    QString line;
    for (int i = 0; line.size() < 300'000; ++i)
        line += QStringLiteral("sha256:%1;").arg(i, 8, 16, QLatin1Char('0'));
    const QString first = QStringLiteral("Лог сборки, где упало:\n");
    const Page page = processed(context, {1100, 640}, MeetingDetail::Panel::Notes, false,
                                first + line + QStringLiteral("\n\nСпросить у Бориса, откуда эти хеши."));
    context.settle = 300;
    context.afterShow = [page, from = int(first.size()) + int(NotesDocument::pieceLength) - 30] {
        NotesPanel *notes = page.page->notesPanel();
        if (!notes)
            return;
        QTextEdit *editor = notes->editor();
        editor->activateWindow();
        editor->setFocus(Qt::TabFocusReason);
        QTextCursor place(editor->document());
        place.setPosition(from);
        editor->setTextCursor(place);
        for (int i = 0; i < 60; ++i)
            QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    };
    return page.window;
}
