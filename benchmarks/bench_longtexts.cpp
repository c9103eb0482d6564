// Opening a meeting whose notes or transcript is one long line. The page is made and shown with
// the notes panel open, as the user opens it from the list, and the GUI thread's events are
// timed until the page has settled. Cases: notes of one line of 100,000, 400,000 and 1,500,000
// characters, without a blank and with one after every seventh character, under a short
// transcript; a transcript of one phrase of 10 MB; and transcripts of one phrase of a million
// characters without a blank: Chinese (its own commas and full stops, no spaces), Thai, and one
// run of Latin letters, a single word. For each phrase it prints how many words it holds and
// how long finding them took. Prints the longest event the GUI thread handled from the page's
// making on (goal: a frame or two, under 33 ms), the time until the first paint, until the
// transcript's header shows and until its turn is in, and for the notes how long the editor
// went on laying them out between other events.
// For the phrase it goes on with what a user and a screen reader then ask of it: how long the
// GUI thread stays busy after the page has come (until it has had nothing to do for a second)
// and the processor time that took; a paint of the whole view through the widget's own paint
// path at the phrase's top, a third of the way in and at its end (reached as the scroll bar
// takes the reader there); a pointer moving over the words; what a screen reader asks of the
// turn's text (its length, the character, word, line and sentence at the caret, with how long
// each answer is, a stretch of it, its words as links and the text of a link's parent, which a
// reader asks for as the link takes the focus); and the program's resident memory before
// the page and after each step.
//   make bench BENCH=longtexts
//   build/bench/bench_longtexts [notes | transcript]   (one of the two only)
//   build/bench/bench_longtexts unspaced [characters]  (the phrases without a blank only, of
//                                                       that length; a million by default)
//   build/bench/bench_longtexts keys [characters]      (the keys only, in phrases of that length;
//                                                       300,000 by default)
// The keys: in a Chinese and a Thai phrase without a blank, with audio so that a selection is
// offered as a clip, Shift+Right pressed word after word and a query typed into find letter by
// letter, then Return three times: the longest GUI-thread event each key set going, and, three
// seconds after the last Return, where the view stands in the phrase against where the match
// is, whether the match is in the viewport and whether it is shown as the current one.
#include "library/meeting.h"
#include "library/turns.h"
#include "meeting/meetingdetail.h"
#include "meeting/meetingheader.h"
#include "meeting/notespanel.h"
#include "clips/views/clipseam.h"
#include "transcript/findbar.h"
#include "transcript/transcriptfind.h"
#include "services/defaults.h"
#include "services/settings.h"
#include "transcript/transcriptview.h"

#include "eventmeter.h"
#include "meetingfixture.h"
#include "testenv.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QLineEdit>
#include <QTest>

#include <QAccessible>
#include <QMouseEvent>
#include <QScrollBar>

#include "services/screenreader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The longest event handled at the top level while measuring, by the wall clock and by the
// GUI thread's own processor time.
class LongestEvent : public EventMeter {
public:
    using EventMeter::EventMeter;
    double longest = 0;
    double longestCpu = 0;
    // The processor time of all the events handled, and when the last one ended.
    double cpu = 0;
    QElapsedTimer sinceLast;

protected:
    void handled(QObject *, QEvent *, double ms, double cpuMs) override
    {
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, cpuMs);
        cpu += cpuMs;
        sinceLast.start();
    }
    void restart() override
    {
        longest = longestCpu = cpu = 0;
        sinceLast.start();
    }
};

QString longLine(qsizetype length, bool blanks)
{
    static const QString letters = QStringLiteral("абвгдежзийклмнопрстуфхцчшщэюя");
    QString line;
    line.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        line += blanks && i % 8 == 7 ? QChar(u' ') : letters.at(i % letters.size());
    return line;
}

// Phrases without a blank: Chinese, a comma after every eleventh character and a full stop
// after every thirty-seventh; Thai; Latin letters in one run, a single word.
enum class Unspaced { Chinese, Thai, Latin };

QString unspacedLine(qsizetype length, Unspaced kind)
{
    static const QString han = QStringLiteral("我们今天讨论项目的进度和下一步计划需要确认预算时间表");
    static const QString thai = QStringLiteral("สวัสดีครับวันนี้เราจะประชุมเรื่องงบประมาณและแผนงาน");
    static const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    QString line;
    line.reserve(length + thai.size());
    switch (kind) {
    case Unspaced::Chinese:
        for (qsizetype i = 0; i < length; ++i) {
            if (i % 37 == 36)
                line += QChar(0x3002);
            else if (i % 11 == 10)
                line += QChar(0xFF0C);
            else
                line += han.at(i % han.size());
        }
        break;
    case Unspaced::Thai:
        while (line.size() + thai.size() <= length)
            line += thai;
        break;
    case Unspaced::Latin:
        for (qsizetype i = 0; i < length; ++i)
            line += latin.at(i % latin.size());
        break;
    }
    return line;
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the event loop until `done` holds or `seconds` pass; false when they passed.
bool runUntil(const std::function<bool()> &done, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The notes editor has laid out its last paragraph.
bool notesLaidOut(MeetingDetail &page)
{
    NotesPanel *notes = page.notesPanel();
    if (!notes)
        return false;
    const QTextBlock last = notes->editor()->document()->lastBlock();
    return last.layout() && last.layout()->lineCount() > 0;
}

void openPage(LongestEvent &application, const QString &label, const QString &folder, const QString &root,
              const std::function<void(MeetingDetail &)> &then = {})
{
    Meeting meeting(folder, Meta{}, root);
    meeting.setState(Meeting::State::done());
    application.measure(true);
    QElapsedTimer clock;
    clock.start();
    MeetingDetail page(&meeting, nullptr, nullptr);
    double firstPaint = -1;
    double loaded = -1;
    QObject::connect(page.transcript(), &TranscriptView::rowsPainted, &page, [&] {
        if (firstPaint < 0)
            firstPaint = clock.nsecsElapsed() / 1e6;
    });
    QObject::connect(&page, &MeetingDetail::loaded, &page, [&] { loaded = clock.nsecsElapsed() / 1e6; });
    page.resize(1100, 800);
    page.show();
    double header = -1;
    const bool settled = runUntil(
        [&] {
            if (header < 0 && page.header() && page.header()->isVisible())
                header = clock.nsecsElapsed() / 1e6;
            return loaded >= 0 && firstPaint >= 0 && header >= 0;
        },
        180);
    double notes = -1;
    if (settled && page.notesPanel() && runUntil([&] { return notesLaidOut(page); }, 180))
        notes = clock.nsecsElapsed() / 1e6;
    application.measure(false);
    std::printf("%s: longest GUI-thread event %.1f ms (its own processor time %.1f ms; goal under 33), %.0f ms "
                "of processor time in all; first paint %.0f ms, header %.0f ms, transcript read %.0f ms",
                qPrintable(label), application.longest, application.longestCpu, application.cpu, firstPaint, header,
                loaded);
    if (notes >= 0)
        std::printf(", notes laid out to their end between other events by %.0f ms", notes);
    if (!settled)
        std::printf(" (did not settle within 180 s)");
    std::printf("\n");
    std::fflush(stdout);
    if (settled && then)
        then(page);
}

// The resident memory of this process, in MB.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : -1;
}

// Runs the event loop until the GUI thread has had nothing to do for a second, or `seconds`
// pass; prints how long it stayed busy, the processor time its events took and the longest.
void settle(LongestEvent &application, const char *what, double seconds = 180)
{
    application.measure(true);
    QElapsedTimer clock;
    clock.start();
    double busy = 0;
    bool quiet = false;
    while (clock.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        busy = (clock.nsecsElapsed() - application.sinceLast.nsecsElapsed()) / 1e6;
        if (application.sinceLast.elapsed() >= 1000) {
            quiet = true;
            break;
        }
    }
    application.measure(false);
    std::printf("  %s: busy for %.0f ms, %.0f ms of processor time, longest event %.1f ms%s; resident %.0f MB\n", what,
                std::max(0.0, busy), application.cpu, application.longest, quiet ? "" : " (still busy)", residentMb());
    std::fflush(stdout);
}

// Runs `call` `times` times; the median and the longest, in ms.
std::pair<double, double> timed(int times, const std::function<void()> &call)
{
    std::vector<double> all;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer clock;
        clock.start();
        call();
        all.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(all.begin(), all.end());
    return {all[all.size() / 2], all.back()};
}

// A paint of the whole transcript through its own paint path, at the scroll bar's place now.
void paintAt(LongestEvent &application, TranscriptView &view, const char *where)
{
    settle(application, (QByteArray("reaching ") + where).constData());
    const auto [median, longest] = timed(5, [&] { view.viewport()->repaint(); });
    std::printf("  a paint of the whole view %s: median %.2f ms, longest %.2f ms\n", where, median, longest);
    std::fflush(stdout);
}

QAccessibleInterface *turnText(TranscriptView &view)
{
    QAccessibleInterface *document = QAccessible::queryAccessibleInterface(&view);
    for (int i = 0; document && i < document->childCount(); ++i) {
        QAccessibleInterface *child = document->child(i);
        if (child && child->role() == QAccessible::Section)
            return child->child(2);
    }
    return nullptr;
}

// Word `index` of the turn's text as a link: a child of the text, or of the paragraph of it
// that holds the word.
QAccessibleInterface *wordLink(QAccessibleInterface *text, int index)
{
    for (int i = 0; i < text->childCount(); ++i) {
        QAccessibleInterface *child = text->child(i);
        if (!child)
            return nullptr;
        if (child->role() == QAccessible::Link)
            return text->child(index);
        if (index < child->childCount())
            return child->child(index);
        index -= child->childCount();
    }
    return nullptr;
}

// What a screen reader asks of the turn's text, each call timed as the bridge makes it.
void askTheText(TranscriptView &view, const char *when)
{
    QAccessibleInterface *text = turnText(view);
    QAccessibleTextInterface *face = text ? text->textInterface() : nullptr;
    if (!face) {
        std::printf("  no text to ask %s\n", when);
        return;
    }
    std::printf("  a screen reader's questions %s (median / longest of 5, ms):\n", when);
    const int caret = face->cursorPosition();
    const auto report = [](const char *question, std::pair<double, double> figures) {
        std::printf("    %-36s %9.2f / %9.2f\n", question, figures.first, figures.second);
        std::fflush(stdout);
    };
    int start = 0;
    int end = 0;
    // With how many characters the answer came.
    const auto answer = [&](const char *question, int offset, QAccessible::TextBoundaryType boundary) {
        const auto figures = timed(5, [&] { face->textAtOffset(offset, boundary, &start, &end); });
        std::printf("    %-36s %9.2f / %9.2f   %d characters\n", question, figures.first, figures.second, end - start);
        std::fflush(stdout);
    };
    report("length", timed(5, [&] { face->characterCount(); }));
    report("caret", timed(5, [&] { face->cursorPosition(); }));
    answer("character at the caret", caret, QAccessible::CharBoundary);
    answer("word at the caret", caret, QAccessible::WordBoundary);
    answer("line at the caret", caret, QAccessible::LineBoundary);
    answer("sentence at the caret", caret, QAccessible::SentenceBoundary);
    answer("word in the middle", face->characterCount() / 2, QAccessible::WordBoundary);
    answer("line in the middle", face->characterCount() / 2, QAccessible::LineBoundary);
    report("200 characters", timed(5, [&] { face->text(0, 200); }));
    report("its words as links (count)", timed(5, [&] { text->childCount(); }));
    report("the 1,000th word", timed(5, [&] {
               if (QAccessibleInterface *word = wordLink(text, 999))
                   word->text(QAccessible::Name);
           }));
    // What a reader asks as a word's link takes the focus: the text of the link's parent.
    if (QAccessibleInterface *word = wordLink(text, 999)) {
        QAccessibleTextInterface *parent = word->parent() ? word->parent()->textInterface() : nullptr;
        int characters = 0;
        const auto figures = timed(5, [&] {
            if (parent)
                characters = int(parent->text(0, parent->characterCount()).size());
        });
        std::printf("    %-36s %9.2f / %9.2f   %d characters (of the turn's %d)\n",
                    "the text of the 1,000th word's parent", figures.first, figures.second, characters,
                    face->characterCount());
        std::fflush(stdout);
    }
    report("where the 100th word stands", timed(1, [&] {
               if (QAccessibleInterface *word = wordLink(text, 99); word && word->parent())
                   word->parent()->indexOfChild(word);
           }));
}

// The pointer moving over the words: each move is timed as the view handles it.
void movePointer(TranscriptView &view)
{
    const QRectF words = view.textRect(0).intersected(QRectF(view.viewport()->rect()));
    if (words.isEmpty()) {
        std::printf("  no words in view to move over\n");
        return;
    }
    int step = 0;
    const auto [median, longest] = timed(20, [&] {
        const QPointF at(words.left() + words.width() * ((step % 5) + 0.5) / 5,
                         words.top() + words.height() * ((step / 5) + 0.5) / 4);
        ++step;
        QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
    });
    std::printf("  the pointer moved over the words: median %.2f ms, longest %.2f ms a move\n", median, longest);
    std::fflush(stdout);
}

void workThePhrase(LongestEvent &application, MeetingDetail &page)
{
    TranscriptView *view = page.transcript();
    if (!view)
        return;
    settle(application, "after the page came");
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(int(view->rowRect(0).top() + view->position()));
    paintAt(application, *view, "at the phrase's top");
    movePointer(*view);
    askTheText(*view, "at the top");
    bar->setValue(bar->maximum() / 3);
    paintAt(application, *view, "a third of the way in");
    bar->setValue(bar->maximum());
    paintAt(application, *view, "at its end");
    movePointer(*view);
    ScreenReader::install(std::make_shared<FixedScreenReader>(true));
    settle(application, "a screen reader starting");
    askTheText(*view, "with the words as links");
    ScreenReader::install(nullptr);
}

// The phrase of 10 MB with blanks.
bool spacedPhrase(LongestEvent &application, const QString &root)
{
    const QString folder = QDir(root).filePath(QStringLiteral("phrase"));
    Segment phrase;
    phrase.speaker = QStringLiteral("SPEAKER_00");
    phrase.text = longLine(5'300'000, true);
    phrase.end = 3600;
    if (!MeetingFixture::write(folder, {phrase})) {
        std::printf("could not make the meeting\n");
        return false;
    }
    std::printf("transcript of one phrase: %.1f MB\n",
                QFileInfo(folder + QStringLiteral("/segments.json")).size() / 1e6);
    std::printf("resident before the page: %.0f MB\n", residentMb());
    openPage(application, QStringLiteral("transcript of one phrase"), folder, root,
             [&](MeetingDetail &page) { workThePhrase(application, page); });
    return true;
}


// One key (with `text`, as a keyboard layout types it) to `to`, and the events it sets going
// until the GUI thread has had nothing to do for a quarter of a second: the longest of them.
double press(LongestEvent &application, QWidget *to, int key, Qt::KeyboardModifiers modifiers,
             const QString &text = {})
{
    application.measure(true);
    QTest::sendKeyEvent(QTest::Click, to, Qt::Key(key), text, modifiers);
    QElapsedTimer clock;
    clock.start();
    while (application.sinceLast.elapsed() < 250 && clock.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    application.measure(false);
    return application.longest;
}

void printPresses(const char *what, std::vector<double> stalls)
{
    if (stalls.empty())
        return;
    std::printf("  %s: longest GUI-thread event", what);
    for (const double ms : stalls)
        std::printf(" %.0f", ms);
    std::sort(stalls.begin(), stalls.end());
    std::printf(" ms (median %.1f, longest %.1f; goal under 33)\n", stalls[stalls.size() / 2], stalls.back());
    std::fflush(stdout);
}

// Shift+Right word after word, then `query` typed into find and Return three times; where the
// view stands after. The match is at `matchAt` of the phrase's text.
void selectAndFind(LongestEvent &application, MeetingDetail &page, const QString &query, qsizetype matchAt)
{
    TranscriptView *view = page.transcript();
    if (!view || !page.find())
        return;
    settle(application, "after the page came", 60);
    QApplication::setActiveWindow(&page);
    view->setFocus(Qt::TabFocusReason);
    if (!runUntil([&] { return view->hasFocus(); }, 5))
        std::printf("  the view did not take the keyboard\n");
    press(application, view, Qt::Key_Right, Qt::NoModifier);
    std::vector<double> selecting;
    for (int i = 0; i < 8; ++i)
        selecting.push_back(press(application, view, Qt::Key_Right, Qt::ShiftModifier));
    printPresses("Shift+Right, 8 times", selecting);
    if (const std::optional<WordRange> words = view->selectedWords())
        std::printf("  selected words %lld to %lld\n", (long long)words->first, (long long)words->second);
    press(application, view, Qt::Key_Left, Qt::NoModifier);

    page.find()->show();
    runUntil([&] { return view->findBar() && view->findBar()->field()->hasFocus(); }, 10);
    if (!view->findBar()) {
        std::printf("  no find bar\n");
        return;
    }
    QLineEdit *field = view->findBar()->field();
    std::vector<double> typing;
    for (const QChar c : query)
        typing.push_back(press(application, field, Qt::Key_unknown, Qt::NoModifier, QString(c)));
    printPresses("find, a letter typed", typing);
    std::vector<double> stepping;
    for (int i = 0; i < 3; ++i)
        stepping.push_back(press(application, field, Qt::Key_Return, Qt::NoModifier));
    printPresses("find, Return", stepping);
    runUntil([] { return false; }, 3);

    const QString text = view->shownText(0).text;
    const Turn &turn = page.meeting()->turns().constFirst();
    const std::optional<TranscriptFind::Match> match = page.find()->currentMatch();
    // Where the view stands, as a share of the turn's row at its height now (its rest beyond what
    // is laid out estimated), and where the match is in the text.
    const QRectF row = view->rowRect(0);
    const QRectF band = view->clearBand();
    std::printf("  find: «%s» is %s; the view's clear band shows %.1f %% to %.1f %% of the turn's row, the match is "
                "at %.1f %% of its text",
                qPrintable(query), qPrintable(page.find()->counter()), 100 * (band.top() - row.top()) / row.height(),
                100 * (band.bottom() - row.top()) / row.height(), 100.0 * double(matchAt) / double(turn.text.size()));
    if (match) {
        const QList<TextRange> words = Turns::words(turn.text);
        qsizetype word = 0;
        while (word + 1 < words.size() && words.at(word).end() <= match->range.position)
            ++word;
        const std::optional<QRectF> rect = view->wordRect(turn.id, word);
        const bool seen = rect && QRectF(view->viewport()->rect()).contains(*rect);
        std::printf("; its word %s in the viewport, %s as the current match",
                    seen ? "is" : (rect ? "is laid out but not" : "is not laid out, not"),
                    view->shownText(0).marked(ComposedText::Mark::Current).isEmpty() ? "not marked" : "marked");
    }
    std::printf("\n");
    std::fflush(stdout);
    page.find()->setOpen(false);
}

// The keys in a phrase of `length` characters without a blank, Chinese and Thai, with a query
// found once, a little past its middle.
bool keysInPhrases(LongestEvent &application, const QString &root, qsizetype length)
{
    for (const Unspaced kind : {Unspaced::Chinese, Unspaced::Thai}) {
        const bool thai = kind == Unspaced::Thai;
        const QString query = thai ? QStringLiteral("ขายเพิ่มขึ้น") : QStringLiteral("要可以销售增");
        QString text = unspacedLine(length, kind);
        qsizetype at = qsizetype(double(text.size()) * 0.512);
        // Before a consonant, so the query stands as letters of its own.
        while (thai && at < text.size() && !(text.at(at).unicode() >= 0x0E01 && text.at(at).unicode() <= 0x0E2E))
            ++at;
        text.insert(at, query);
        const QString folder = QDir(root).filePath(QStringLiteral("keys-%1-%2").arg(length).arg(int(kind)));
        Segment phrase;
        phrase.speaker = QStringLiteral("SPEAKER_00");
        phrase.text = text;
        phrase.end = 3600;
        if (!MeetingFixture::write(folder, {phrase}) || !put(folder + QLatin1Char('/') + MeetingFile::audio, "audio")) {
            std::printf("could not make the meeting\n");
            return false;
        }
        const QString label = QStringLiteral("one phrase of %L1 characters without a blank (%2)")
                                  .arg(text.size())
                                  .arg(thai ? "Thai" : "Chinese");
        std::printf("keys in %s\n", qPrintable(label));
        openPage(application, QStringLiteral("transcript of ") + label, folder, root,
                 [&](MeetingDetail &page) { selectAndFind(application, page, query, at); });
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    LongestEvent application(argc, argv);
    TempHome home;
    Defaults::resetStandard();
    Settings::setPanel(QStringLiteral("notes"));
    const QString root = home.file(QStringLiteral("library"));
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    ClipSeam::install();
    if (only == QLatin1String("keys")) {
        Settings::setPanel(QStringLiteral("chat"));
        return keysInPhrases(application, root, argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 300'000) ? 0 : 1;
    }

    for (const bool blanks : {false, true}) {
        if (only == QLatin1String("transcript") || only == QLatin1String("unspaced"))
            break;
        for (const qsizetype length : {100'000, 400'000, 1'500'000}) {
            const QString folder = QDir(root).filePath(QStringLiteral("notes-%1-%2").arg(length).arg(blanks));
            if (!MeetingFixture::write(folder, MeetingFixture::conversation())
                || !put(folder + QStringLiteral("/notes.md"), longLine(length, blanks).toUtf8())) {
                std::printf("could not make the meeting\n");
                return 1;
            }
            openPage(application,
                     QStringLiteral("notes of one line of %L1 characters %2").arg(length).arg(blanks ? "with blanks" : "without a blank"),
                     folder, root);
        }
    }

    if (only == QLatin1String("notes"))
        return 0;
    Settings::setPanel(QStringLiteral("chat"));
    if (only != QLatin1String("unspaced") && !spacedPhrase(application, root))
        return 1;
    {
        const qsizetype length = argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 1'000'000;
        for (const Unspaced kind : {Unspaced::Chinese, Unspaced::Thai, Unspaced::Latin}) {
            const char *named = kind == Unspaced::Chinese ? "Chinese"
                : kind == Unspaced::Thai                  ? "Thai"
                                                          : "Latin letters, one word";
            const QString label =
                QStringLiteral("one phrase of %L1 characters without a blank (%2)").arg(length).arg(named);
            const QString folder = QDir(root).filePath(QStringLiteral("unspaced-%1-%2").arg(length).arg(int(kind)));
            Segment phrase;
            phrase.speaker = QStringLiteral("SPEAKER_00");
            phrase.text = unspacedLine(length, kind);
            phrase.end = 3600;
            if (!MeetingFixture::write(folder, {phrase})) {
                std::printf("could not make the meeting\n");
                return 1;
            }
            std::printf("transcript of %s\n", qPrintable(label));
            // What every word link, word cursor, correction and clip of the turn starts from.
            QElapsedTimer rule;
            rule.start();
            const qsizetype words = Turns::words(phrase.text).size();
            std::printf("  its words: %lld, found in %.1f ms\n", static_cast<long long>(words), rule.nsecsElapsed() / 1e6);
            openPage(application, QStringLiteral("transcript of ") + label, folder, root,
                     [&](MeetingDetail &page) { workThePhrase(application, page); });
        }
    }
    return 0;
}
