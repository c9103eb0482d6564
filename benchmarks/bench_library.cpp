// The start-up of a large library: 1,000 processed meetings, each with a transcript of a few
// hundred phrases, in a temporary folder. Prints the time until the main window is first
// drawn, the time until the meeting list is complete (every meeting listed) and until the
// phrase index and durations are in, and the longest stretch the GUI thread was blocked while
// the window was on screen, measured by a timer that records its own lateness.
// Goals: window under 300 ms, list under 1 s, no stretch over 50 ms.
//   make bench BENCH=library
#include "app/talvorenapp.h"
#include "library/formats.h"
#include "library/library.h"
#include "mainwindow/mainwindow.h"
#include "services/defaults.h"
#include "lateness.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int meetings = 1000;
constexpr int phrases = 300;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool makeLibrary(const QString &root)
{
    const QStringList words{"план", "релиз", "сроки", "бюджет", "клиент", "задача", "встреча", "отчёт"};
    for (int m = 0; m < meetings; ++m) {
        const QString folder = root + QStringLiteral("/Созвон %1").arg(m, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            return false;
        Meta meta;
        meta.source = QStringLiteral("/nowhere/Созвон %1.%2.2024 10-00.m4a")
                          .arg(1 + m % 28, 2, 10, QLatin1Char('0'))
                          .arg(1 + m % 12, 2, 10, QLatin1Char('0'));
        meta.addedAt = QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(m) * 3600);
        if (!meta.write(folder + QLatin1Char('/') + MeetingFile::meta))
            return false;
        QJsonArray segments;
        for (int p = 0; p < phrases; ++p) {
            QStringList text;
            for (int w = 0; w < 12; ++w)
                text << words.at((m + p + w) % words.size());
            segments.append(QJsonObject{{"start", p * 4.0},
                                        {"end", p * 4.0 + 3.5},
                                        {"text", text.join(u' ')},
                                        {"speaker", QStringLiteral("SPEAKER_%1").arg(p % 4, 2, 10, QLatin1Char('0'))}});
        }
        const QJsonObject summary{{"title", QStringLiteral("Планёрка %1").arg(m)},
                                  {"speakers", QJsonArray()},
                                  {"short", QJsonArray{"SPEAKER_00 представила план"}},
                                  {"decisions", QJsonArray()},
                                  {"tasks", QJsonArray()},
                                  {"open_questions", QJsonArray()}};
        if (!writeFile(folder + QLatin1Char('/') + MeetingFile::segments, QJsonDocument(segments).toJson(QJsonDocument::Compact))
            || !writeFile(folder + QLatin1Char('/') + MeetingFile::summary, QJsonDocument(summary).toJson())
            || !writeFile(folder + QLatin1Char('/') + MeetingFile::document, "# Планёрка\n"))
            return false;
    }
    return true;
}

// Tells the first paint of a widget.
class FirstPaint : public QObject {
public:
    std::function<void()> painted;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && painted) {
            const auto call = std::move(painted);
            painted = nullptr;
            call();
        }
        return QObject::eventFilter(object, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    TempHome home;
    const QString root = home.file(QStringLiteral("library"));
    qputenv("TALVOREN_LIBRARY", root.toUtf8());
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    std::printf("making %d meetings of %d phrases…\n", meetings, phrases);
    std::fflush(stdout);
    if (!QDir().mkpath(root) || !makeLibrary(root)) {
        std::printf("could not write the library\n");
        return 1;
    }
    Defaults::standard().setBoolean(QStringLiteral("onboarded"), true);

    QElapsedTimer since;
    double shownMs = -1, listedMs = -1, indexedMs = -1;
    Lateness lateness;
    FirstPaint paint;

    since.start();
    TalvorenApp app;
    app.mainWindow().installEventFilter(&paint);
    paint.painted = [&] {
        shownMs = since.nsecsElapsed() / 1e6;
        lateness.start();
    };
    QObject::connect(&app.library(), &Library::loaded, [&] { listedMs = since.nsecsElapsed() / 1e6; });
    QObject::connect(&app.library(), &Library::meChanged, [&] { indexedMs = since.nsecsElapsed() / 1e6; });
    app.launch({QStringLiteral("talvoren")});

    // Done once the index is in (or after a generous limit), with a little time after it.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &application, &QCoreApplication::quit);
    limit.start(60000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (indexedMs >= 0 && listedMs >= 0 && shownMs >= 0 && since.nsecsElapsed() / 1e6 > indexedMs + 200)
            application.quit();
    });
    poll.start(50);
    application.exec();
    lateness.stop();

    std::printf("meetings listed: %lld\n", qint64(app.library().meetings().size()));
    std::printf("main window drawn: %.0f ms (goal < 300)\n", shownMs);
    std::printf("meeting list complete: %.0f ms (goal < 1000)\n", listedMs);
    std::printf("phrase index and durations in: %.0f ms\n", indexedMs);
    std::printf("longest GUI-thread block while shown: %.1f ms (goal < 50)\n", lateness.longest());
    return 0;
}
