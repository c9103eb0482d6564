// The main window on a large library: a seeded library of 1,000 meetings over two years (most
// processed with summaries, 2 to 6 named speakers, notes on some, transcripts of 10 to 90
// minutes without word lists, a dozen queued, running and failed). Prints the time from creating
// the library (and the window beside it, as at a launch) until the window's first painted frame
// with rows, with the scan's and the window's shares; then, while the list is scrolled by wheel and by page, 300
// rows are arrowed through, the pointer hovers across rows and the sidebar is resized, with one
// meeting's progress changing every 100 ms, the longest and the 99th-percentile time per frame
// (the events handled since the frame before plus the paint, by the wall clock and by the GUI
// thread's processor time, which other programs on a busy machine do not inflate) and the
// longest stall of the GUI thread; then the first meeting page (nothing cached yet) and the rows
// arrowed through with the meeting pages; then the search behind the sidebar's field: a six-letter query typed letter by letter
// (and fast), a query that only the transcripts hold, and clearing the field, each with its
// longest frame, the time until the results are drawn and the longest GUI-thread stall.
// Goals: window under 1 s, no frame over 16 ms.
//   make bench BENCH=mainwindow
#include "chat/chats.h"
#include "engine/setup.h"
#include "eventmeter.h"
#include "lateness.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingsearch.h"
#include "mainwindow/sidebar.h"
#include "permissions/permissions.h"
#include "libraryfixture.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int meetingCount = 1000;

const QStringList firstNames{"Анна", "Борис", "Мария", "Дмитрий", "Елена", "Игорь", "Ольга", "Павел",
                             "Светлана", "Тимур", "Юлия", "Кирилл"};
const QStringList lastNames{"Петрова", "Орлов", "Смирнова", "Иванов", "Кузнецова", "Белов", "Соколова", "Волков"};
const QStringList titles{"Планёрка", "Синхронизация с дизайном", "Разбор инцидента", "Ретро спринта",
                         "Созвон с клиентом по интеграции платёжного шлюза", "Демо", "Интервью с кандидатом",
                         "Еженедельная встреча отдела продаж с бухгалтерией", "1:1", "Планирование квартала"};
const QStringList links{"https://meet.google.com/abc-defg-hij", "https://telemost.yandex.ru/j/12345",
                        "https://zoom.us/j/123456789"};
const QStringList apps{"Zoom", "Telegram", "Microsoft Teams"};

bool writeLibrary(const QString &root)
{
    QRandomGenerator random(16);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < meetingCount; ++i) {
        MeetingSpec spec;
        spec.folder = QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'));
        spec.date = now.addSecs(-qint64(random.bounded(730 * 24 * 3600)));
        // A dozen not processed yet: the first of them stay queued, the others run or fail.
        spec.done = i % 83 != 5;
        spec.title = titles.at(random.bounded(titles.size()));
        const int kind = random.bounded(4);
        if (kind == 1)
            spec.link = links.at(random.bounded(links.size()));
        else if (kind == 2)
            spec.app = apps.at(random.bounded(apps.size()));
        spec.fresh = random.bounded(10) == 0;
        const int speakers = 2 + random.bounded(5);
        const double minutes = 10 + random.bounded(81);
        for (int s = 0; s < speakers; ++s) {
            const QString label = QStringLiteral("SPEAKER_%1").arg(s, 2, 10, QLatin1Char('0'));
            spec.speakers.append({label, minutes * 60 / speakers * (1.0 + random.bounded(100) / 100.0)});
            if (random.bounded(5) != 0)
                spec.names.insert(label, firstNames.at(random.bounded(firstNames.size())) + QLatin1Char(' ')
                                             + lastNames.at(random.bounded(lastNames.size())));
        }
        spec.shortPoints = {QStringLiteral("SPEAKER_00 предложила перенести релиз на четверг")};
        if (random.bounded(5) == 0)
            spec.notes = QStringLiteral("Проверить сроки по договору");
        if (!LibraryFixture::write(root, spec))
            return false;
    }
    return true;
}

struct Figures {
    double max = 0;
    double p99 = 0;
    size_t frames = 0;
};

Figures figuresOf(std::vector<double> frames)
{
    Figures f;
    f.frames = frames.size();
    if (frames.empty())
        return f;
    std::sort(frames.begin(), frames.end());
    f.max = frames.back();
    f.p99 = frames.at(std::min(frames.size() - 1, size_t(std::ceil(0.99 * frames.size())) - 1));
    return f;
}

// Runs `step` every 16 ms (input at sixty events a second) until it returns false.
void drive(const std::function<bool()> &step)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!step())
            loop.quit();
    });
    timer.start(16);
    loop.exec();
}

// Lets the event loop run for `ms`, so animations end and paints land.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
}

} // namespace

int main(int argc, char *argv[])
{
    TempHome home;
    const QString root = home.file(QStringLiteral("library"));
    FrameMeter application(argc, argv);
    std::printf("cores: %d\n", cores());
    std::printf("making %d meetings…\n", meetingCount);
    std::fflush(stdout);
    if (!QDir().mkpath(root) || !writeLibrary(root)) {
        std::printf("could not write the library\n");
        return 1;
    }

    // As at a launch: the library starts its scan and the window is made and shown at once; the
    // rows come when the scan has listed the meetings.
    QElapsedTimer since;
    since.start();
    auto library = std::make_unique<Library>(LibraryFixture::options(root));
    double listedMs = -1;
    QObject::connect(library.get(), &Library::loaded, [&] { listedMs = since.nsecsElapsed() / 1e6; });
    Setup setup;
    Permissions permissions;
    MainWindow window(*library, setup, permissions);
    MeetingList *list = window.sidebar()->list();
    double firstFrameMs = -1;
    double shownMs = -1;
    struct Painted : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && painted)
                painted();
            return false;
        }
    } paints;
    paints.painted = [&] {
        if (shownMs < 0)
            shownMs = since.nsecsElapsed() / 1e6;
        if (firstFrameMs < 0 && !list->items().isEmpty())
            firstFrameMs = since.nsecsElapsed() / 1e6;
    };
    list->viewport()->installEventFilter(&paints);
    window.resize(1200, 800);
    window.show();
    QElapsedTimer limit;
    limit.start();
    while (firstFrameMs < 0 && limit.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    paints.painted = nullptr;
    // The speakers and lengths come with the index, after the listing.
    QApplication::processEvents();
    while (limit.elapsed() < 60000) {
        bool indexed = true;
        for (const Meeting *m : library->meetings())
            indexed = indexed && (!m->state().isDone() || m->transcriptText());
        if (indexed)
            break;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double indexedMs = since.nsecsElapsed() / 1e6;
    idle(300);

    // The queue's states, as a run would leave them: one running, some failed, the rest queued.
    Meeting *running = nullptr;
    int failed = 0;
    for (Meeting *m : library->meetings()) {
        if (m->state().isDone())
            continue;
        if (!running) {
            running = m;
        } else if (failed < 3) {
            m->setState(Meeting::State::failed(QStringLiteral("ffmpeg: Invalid data found when processing input")));
            ++failed;
        }
    }
    if (running)
        running->setState(Meeting::State::running(QStringLiteral("asr"), 0.1));

    std::printf("meetings: %lld (running %d, failed %d)\n", qint64(library->meetings().size()), running ? 1 : 0, failed);
    std::printf("window drawn (before the rows): %.0f ms\n", shownMs);
    std::printf("library listed (scan): %.0f ms\n", listedMs);
    std::printf("first frame with rows, from creating the library: %.0f ms (goal < 1000)\n", firstFrameMs);
    std::printf("  of which the window after the listing: %.0f ms\n", firstFrameMs - listedMs);
    std::printf("speakers and lengths in (index): %.0f ms\n", indexedMs);
    std::fflush(stdout);

    // One meeting's progress moves every 100 ms throughout.
    QTimer progress;
    double value = 0.1;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        value = value >= 0.99 ? 0.1 : value + 0.003;
        if (running)
            running->setState(Meeting::State::running(QStringLiteral("asr"), value));
    });
    progress.start(100);
    Lateness lateness;
    lateness.start();

    QWidget *viewport = list->viewport();
    QScrollBar *bar = list->verticalScrollBar();
    std::vector<double> all;
    std::vector<double> allCpu;
    double stall = 0;
    const auto report = [&](const char *what) {
        idle(400);
        const auto [frames, cpuFrames] = application.takeBoth();
        all.insert(all.end(), frames.begin(), frames.end());
        allCpu.insert(allCpu.end(), cpuFrames.begin(), cpuFrames.end());
        const Figures f = figuresOf(frames);
        const Figures cpu = figuresOf(cpuFrames);
        std::printf("%-26s frames %5zu  max %6.2f ms  p99 %6.2f ms  stall %6.1f ms  processor max %6.2f ms  p99 %6.2f ms\n",
                    what, f.frames, f.max, f.p99, lateness.longest(), cpu.max, cpu.p99);
        std::fflush(stdout);
        stall = std::max(stall, lateness.longest());
        lateness.reset();
    };
    application.measure(true);

    // Wheel down the whole list and back up.
    bool down = true;
    drive([&] {
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -240 : 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        if (down && bar->value() >= bar->maximum())
            down = false;
        return down || bar->value() > 0;
    });
    report("wheel through the list");

    // Page down to the end and up again.
    down = true;
    list->setFocus();
    drive([&] {
        QKeyEvent key(QEvent::KeyPress, down ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier);
        QApplication::sendEvent(list, &key);
        if (down && bar->value() >= bar->maximum())
            down = false;
        return down || bar->value() > 0;
    });
    report("page through the list");

    // 300 rows by the arrow key held down, then let go where the page opens.
    library->setSelection(library->meetings().first()->folder());
    const auto arrowDown = [&](QEvent::Type type, bool repeat) {
        QKeyEvent key(type, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(list, &key);
    };
    int arrows = 0;
    drive([&] {
        arrowDown(QEvent::KeyPress, true);
        return ++arrows < 300;
    });
    arrowDown(QEvent::KeyRelease, false);
    report("arrow through 300 rows");

    // The pointer across the rows in view, down and up, at two scroll positions.
    int y = 0;
    int pass = 0;
    drive([&] {
        const QPointF at(viewport->width() / 2.0, y);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        y += pass % 2 == 0 ? 7 : -7;
        if (y >= viewport->height() || y < 0) {
            ++pass;
            y = qBound(0, y, viewport->height() - 1);
            bar->setValue(bar->maximum() / 2);
        }
        return pass < 4;
    });
    report("hover across rows");

    // The sidebar dragged wider and narrower.
    QSplitter *splitter = window.splitter();
    int width = MainWindow::sidebarMin();
    int direction = 3;
    int moves = 0;
    drive([&] {
        width += direction;
        if (width >= MainWindow::sidebarMax || width <= MainWindow::sidebarMin())
            direction = -direction;
        splitter->setSizes({width, splitter->width() - width});
        return ++moves < 120;
    });
    report("resize the sidebar");

    // Only the progress, its row in view.
    if (running)
        list->reveal(running->folder(), false);
    idle(3000);
    report("progress alone");

    // With the meeting's own page (its transcript is read off the GUI thread): 100 rows by the
    // arrow key held down and let go, then 30 single presses, each making the page of its row.
    Glossary glossary(root);
    Chats chats;
    // The first page of all is made with nothing cached yet (fonts, icons, styles), as at a
    // launch: it is printed on its own, and the arrow rows start once it is drawn.
    QElapsedTimer making;
    making.start();
    const double makingCpu = threadCpuMs();
    window.showMeetingPages(glossary, chats);
    const double madeMs = making.nsecsElapsed() / 1e6;
    const double madeCpu = threadCpuMs() - makingCpu;
    idle(400);
    const auto [firstPage, firstPageCpu] = application.takeBoth();
    all.insert(all.end(), firstPage.begin(), firstPage.end());
    allCpu.insert(allCpu.end(), firstPageCpu.begin(), firstPageCpu.end());
    std::printf("first meeting page: made in %.2f ms (processor %.2f ms), longest frame after %.2f ms (processor %.2f ms)\n",
                madeMs, madeCpu, figuresOf(firstPage).max, figuresOf(firstPageCpu).max);
    lateness.reset();
    list->setFocus();
    arrows = 0;
    drive([&] {
        arrowDown(QEvent::KeyPress, true);
        return ++arrows < 100;
    });
    arrowDown(QEvent::KeyRelease, false);
    report("held arrow, meeting pages");
    arrows = 0;
    drive([&] {
        arrowDown(QEvent::KeyPress, false);
        arrowDown(QEvent::KeyRelease, false);
        return ++arrows < 30;
    });
    report("30 presses, meeting pages");

    // ---- the search behind the sidebar's field ----
    Sidebar *sidebar = window.sidebar();
    QLineEdit *field = sidebar->searchField();
    MeetingSearch *search = sidebar->search();
    // The meeting page beside the list reads its transcript first, so its work is not counted
    // as the search's.
    library->setSelection(library->meetings().first()->folder());
    idle(2000);
    application.take();
    lateness.reset();
    // When the list last painted after the hits changed, on the clock `since`.
    double hitsAt = -1;
    double paintedAt = -1;
    QElapsedTimer searchClock;
    QObject::connect(sidebar, &Sidebar::hitsChanged, [&] { hitsAt = searchClock.nsecsElapsed() / 1e6; });
    paints.painted = [&] {
        if (hitsAt >= 0 && paintedAt < 0)
            paintedAt = searchClock.nsecsElapsed() / 1e6;
    };
    // Waits until the search is done and the list has drawn its result; the time from the
    // change to that frame, or -1 when nothing changed.
    const auto waitShown = [&] {
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 10000 && (search->isBusy() || (hitsAt >= 0 && paintedAt < 0)))
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        idle(100);
        return paintedAt;
    };
    const auto startChange = [&] {
        hitsAt = -1;
        paintedAt = -1;
        searchClock.start();
        lateness.reset();
    };
    std::vector<double> searchFrames;
    std::vector<double> searchCpu;
    const auto keystrokeFigures = [&](const char *what, double shownMs) {
        const auto [frames, cpuFrames] = application.takeBoth();
        searchFrames.insert(searchFrames.end(), frames.begin(), frames.end());
        searchCpu.insert(searchCpu.end(), cpuFrames.begin(), cpuFrames.end());
        all.insert(all.end(), frames.begin(), frames.end());
        allCpu.insert(allCpu.end(), cpuFrames.begin(), cpuFrames.end());
        const Figures f = figuresOf(frames);
        std::printf("  %-24s frames %3zu  max %6.2f ms  shown after %7.1f ms  stall %6.1f ms  processor max %6.2f ms\n",
                    what, f.frames, f.max, shownMs, lateness.longest(), figuresOf(cpuFrames).max);
        std::fflush(stdout);
        stall = std::max(stall, lateness.longest());
    };

    // A six-letter query typed letter by letter, each letter's result awaited: titles,
    // summaries, notes and names on the GUI thread, transcripts on the pool.
    std::printf("typing \"синхро\" letter by letter (pause %lld ms before each search):\n",
                qint64(MeetingSearch::pause.count()));
    const QString typed = QStringLiteral("синхро");
    for (const QChar letter : typed) {
        startChange();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &release);
        const double shownMs = waitShown();
        keystrokeFigures(qPrintable(QStringLiteral("\"%1\" (%2 hits)").arg(field->text()).arg(sidebar->hits().size())),
                         shownMs);
    }

    // The same typed fast, 60 ms a letter: one search after the last.
    field->clear();
    idle(200);
    application.take();
    const int runsBefore = search->runs();
    startChange();
    int letters = 0;
    QTimer typist;
    QEventLoop typing;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (letters == typed.size()) {
            typing.quit();
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(typed.at(letters++)));
        QApplication::sendEvent(field, &press);
    });
    typist.start(60);
    typing.exec();
    typist.stop();
    const double fastMs = waitShown();
    keystrokeFigures(qPrintable(QStringLiteral("fast, %1 search(es)").arg(search->runs() - runsBefore)), fastMs);

    // A query that only the transcripts hold, pasted at once: the whole library's transcripts
    // are scanned on the pool while the GUI thread stays free.
    field->clear();
    idle(200);
    application.take();
    qint64 transcriptChars = 0;
    for (const Meeting *m : library->meetings())
        transcriptChars += m->transcriptText() ? m->transcriptText()->length() : 0;
    startChange();
    field->setText(QStringLiteral("неделю"));
    const double transcriptMs = waitShown();
    keystrokeFigures(qPrintable(QStringLiteral("transcripts only (%1 hits)").arg(sidebar->hits().size())), transcriptMs);
    std::printf("    (%.1f MB of transcript text scanned)\n", transcriptChars * 2 / 1e6);

    // Clearing the field: every meeting again, at once.
    startChange();
    field->clear();
    keystrokeFigures("clear the field", waitShown());
    paints.painted = nullptr;

    // The GUI thread's own shares, timed alone (median of 15): the quick pass over every
    // meeting, and the list taking a thousand hits with fragments.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    for (const QString &query : {QStringLiteral("с"), QStringLiteral("синхро"), QStringLiteral("неделю")}) {
        std::vector<double> passes;
        int quick = 0;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer pass;
            pass.start();
            quick = 0;
            for (Meeting *m : library->meetings())
                quick += Sidebar::quickHit(*m, query) ? 1 : 0;
            passes.push_back(pass.nsecsElapsed() / 1e6);
        }
        std::printf("quick pass for \"%s\" over %lld meetings: %.2f ms (%d quick hits)\n", qPrintable(query),
                    qint64(library->meetings().size()), median(passes), quick);
    }
    MeetingSearch::Hits many;
    for (Meeting *m : library->meetings())
        if (const std::optional<TranscriptText> &text = m->transcriptText())
            if (const auto piece = MeetingSearch::scan({m->folder(), text->isHeld() ? std::optional(text->text()) : std::nullopt},
                                                       QStringLiteral("неделю"), library->indexCache().get())
                                       .snippet)
                many.insert(m->folder(), {std::nullopt, Sidebar::highlight(piece->text, piece->match)});
    field->setText(QStringLiteral("неделю"));
    std::vector<double> applies;
    for (int i = 0; i < 15; ++i) {
        sidebar->setHits({});
        QElapsedTimer apply;
        apply.start();
        sidebar->setHits(many);
        applies.push_back(apply.nsecsElapsed() / 1e6);
    }
    std::printf("the list taking %lld hits with fragments: %.2f ms\n", qint64(many.size()), median(applies));
    field->clear();
    idle(200);
    application.take();

    const Figures searching = figuresOf(searchFrames);
    std::printf("search frames: %zu  max %.2f ms (goal < 16)  p99 %.2f ms  processor max %.2f ms\n", searching.frames,
                searching.max, searching.p99, figuresOf(searchCpu).max);

    application.measure(false);
    lateness.stop();
    const Figures overall = figuresOf(all);
    std::printf("all frames: %zu  max %.2f ms (goal < 16)  p99 %.2f ms  processor max %.2f ms\n", overall.frames,
                overall.max, overall.p99, figuresOf(allCpu).max);
    std::printf("longest GUI-thread stall while measured: %.1f ms\n", stall);
    return 0;
}
