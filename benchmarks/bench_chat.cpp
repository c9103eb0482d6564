// The chat about all meetings on a library of 300 meetings with hour-long transcripts. Prints the
// time to write the all-meetings prompt (its 300,000-character budget spent on the newest
// meetings); the longest stall of the GUI thread from Return in the composer until the question
// is handed to the chat service (goal: none over 50 ms while the prompt is written); and the
// longest stall while a 30,000-character answer arrives in 3,000 pieces (goal: none over 16 ms;
// every piece is taken, the answer is laid out at most about 30 times a second); and the longest
// stall while an answer floods in beyond the 200,000 characters that are kept (same goal).
//   make bench BENCH=chat          (bench_chat stream: the streaming part alone, on a small library)
#include "chat/assistant.h"
#include "chat/chats.h"
#include "chat/panel/chatpanel.h"
#include "chat/panel/chatparts.h"
#include "chat/panel/messagerow.h"
#include "library/library.h"
#include "library/meeting.h"

#include "lateness.h"
#include "libraryfixture.h"
#include "meetingfixture.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTest>
#include <QTextDocument>

#include <cstdio>

namespace {

int meetings = 300;
constexpr int pieces = 3000;
constexpr int pieceLength = 10;

void writeLibrary(const QString &root)
{
    for (int i = 0; i < meetings; ++i) {
        MeetingSpec spec;
        spec.folder = QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
        spec.date = QDateTime(QDate(2025, 3, 1).addDays(-i), QTime(10, 0));
        spec.title = QStringLiteral("Планёрка %1").arg(i);
        spec.names = {{"SPEAKER_00", "Анна Петрова"}, {"SPEAKER_01", "Борис Орлов"}};
        spec.speakers = {{"SPEAKER_00", 60}};
        spec.shortPoints = {QStringLiteral("SPEAKER_00 предложила перенести релиз на четверг"),
                            QStringLiteral("Бюджет на квартал согласован")};
        LibraryFixture::write(root, spec);
        // An hour of speech by four speakers, with the engine's word times.
        const QList<Segment> hour = MeetingFixture::generated(600, 16, 4, unsigned(i));
        QFile file(root + QLatin1Char('/') + spec.folder + QLatin1Char('/') + MeetingFile::segments);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(Segment::listToJson(hour));
    }
}

QString longAnswer()
{
    QString out;
    int i = 0;
    while (out.size() < pieces * pieceLength) {
        out += QStringLiteral("- Анна предложила **перенести релиз** на четверг [%1:%2], Борис согласился *с условием*;\n")
                   .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'));
        ++i;
    }
    return out.left(pieces * pieceLength);
}

// Runs the event loop until `done` holds or `ms` have passed. (QTest::qWait sleeps between its
// rounds, and those sleeps would count as stalls.)
void spin(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start();
    if (!done())
        loop.exec();
}

void spin(int ms)
{
    spin([] { return false; }, ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("stream")))
        meetings = 3;
    TempHome home;
    const QString root = home.file(QStringLiteral("library"));
    QElapsedTimer clock;
    clock.start();
    writeLibrary(root);
    std::unique_ptr<Library> library = LibraryFixture::open(LibraryFixture::options(root, QStringLiteral("Анна Петрова")));
    if (!library || library->meetings().size() != meetings) {
        std::printf("the library did not open\n");
        return 1;
    }
    std::printf("%d meetings with hour-long transcripts written and opened in %.1f s\n", meetings,
                clock.nsecsElapsed() / 1e9);

    // The prompt alone, as the worker writes it.
    QList<Assistant::Dossier> dossiers;
    for (const Meeting *meeting : library->meetings())
        dossiers.append(Assistant::Dossier::of(*meeting));
    clock.restart();
    const QString prompt = Assistant::prompt(dossiers, true, library->me(), Chats::budget, QDate::currentDate());
    std::printf("all-meetings prompt: %.1f ms, %lld characters, %lld transcripts\n", clock.nsecsElapsed() / 1e6,
                qint64(prompt.size()), qint64(prompt.count(QStringLiteral("Стенограмма:"))));
    clock.restart();
    const QString one = Assistant::prompt({dossiers.first()}, false, library->me(), Chats::budget, QDate::currentDate());
    std::printf("one-meeting prompt: %.1f ms, %lld characters\n", clock.nsecsElapsed() / 1e6, qint64(one.size()));

    // The panel: Return in the composer until the question reaches the service.
    Chats chats;
    Chats::Delta delta;
    Chats::Finished finished;
    std::optional<qint64> sentAt;
    chats.setAnswerer([&](const QString &, const QList<ChatMessage> &, Chats::Delta d, Chats::Finished f) {
        sentAt = clock.nsecsElapsed();
        delta = std::move(d);
        finished = std::move(f);
        return Http::Call();
    });
    ChatPanel panel(&chats, library.get(), library->meetings().first(), nullptr);
    panel.resize(360, 820);
    panel.show();
    panel.setAll(true);
    spin(200);

    Lateness lateness;
    lateness.start();
    spin(100);
    lateness.reset();
    panel.field()->setPlainText(QStringLiteral("Что обсуждали на этой неделе?"));
    clock.restart();
    QTest::keyClick(panel.field(), Qt::Key_Return);
    spin([&] { return sentAt.has_value(); }, 60000);
    spin(50);
    std::printf("Return to the request: %.1f ms; longest GUI-thread stall %.1f ms (goal: none over 50 ms)\n",
                sentAt ? *sentAt / 1e6 : -1.0, lateness.longest());
    if (!delta) {
        std::printf("the question never went\n");
        return 1;
    }

    // The answer: 3,000 pieces, one every millisecond or as fast as the thread lets them come.
    const QString answer = longAnswer();
    int given = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (given < pieces) {
            delta(answer.mid(given * pieceLength, pieceLength));
            ++given;
        }
    });
    lateness.reset();
    clock.restart();
    feeder.start();
    spin([&] { return given == pieces; }, 120000);
    feeder.stop();
    spin(100);
    const double streamed = clock.nsecsElapsed() / 1e9;
    const double longest = lateness.longest();
    const double longestWork = lateness.longestWork();
    lateness.reset();
    finished(std::nullopt);
    spin(200);
    lateness.stop();
    const MessageRow *row = panel.rows().last();
    const bool whole = chats.thread(panel.key()).last().text == answer
        && row->text()->toPlainText() == Assistant::rendered(answer, false, Qt::blue, QFont())->toPlainText();
    std::printf("%d pieces, %d characters in %.1f s: longest GUI-thread stall while streaming %.1f ms, of its own "
                "work %.1f ms (goal: none over 16 ms); after the end %.1f ms; every piece kept: %s\n",
                pieces, int(answer.size()), streamed, longest, longestWork, lateness.longest(), whole ? "yes" : "NO");

    // The longest answer kept and beyond, as a local flood brings it: ten pieces a millisecond,
    // each costing its own length however long the answer is.
    panel.field()->setPlainText(QStringLiteral("А подробнее?"));
    sentAt.reset();
    QTest::keyClick(panel.field(), Qt::Key_Return);
    spin([&] { return sentAt.has_value(); }, 60000);
    const qsizetype flood = Chats::longestAnswer + 10 * pieceLength;
    qsizetype poured = 0;
    QObject::disconnect(&feeder, nullptr, nullptr, nullptr);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        for (int i = 0; i < 10 && poured < flood; ++i) {
            delta(answer.mid((poured / pieceLength) % pieces * pieceLength, pieceLength));
            poured += pieceLength;
        }
    });
    lateness.start();
    lateness.reset();
    clock.restart();
    feeder.start();
    spin([&] { return poured >= flood; }, 120000);
    feeder.stop();
    spin(100);
    const double flooded = clock.nsecsElapsed() / 1e9;
    lateness.stop();
    const QString kept = chats.thread(panel.key()).last().text;
    const bool cut = kept.size() <= Chats::longestAnswer + 1 + Chats::cutLine().size()
        && kept.endsWith(u'\n' + Chats::cutLine()) && !chats.isBusy(panel.key())
        && panel.rows().last()->text()->document()->toRawText().endsWith(Chats::cutLine());
    std::printf("%lld characters in pieces of %d, ten a millisecond, in %.1f s: longest GUI-thread stall %.1f ms, of "
                "its own work %.1f ms (goal: none over 16 ms); cut at %lld characters with its line: %s\n",
                qint64(flood), pieceLength, flooded, lateness.longest(), lateness.longestWork(),
                qint64(Chats::longestAnswer), cut ? "yes" : "NO");
    return 0;
}
