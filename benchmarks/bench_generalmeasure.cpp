// The size note of the settings' general tab on a library of 1,000 processed meetings, each with
// its audio.m4a and half of them with their own recording: the time from the page being shown
// to the note, the time of later measurements (the file system's caches warm), and the longest
// the GUI thread was held meanwhile.
// Goal: the note within 1 s on a local disk; the GUI thread never held for long (the walk runs
// on a worker thread).
//   make bench BENCH=generalmeasure
#include "engine/setup.h"
#include "libraryfixture.h"
#include "permissionsbench.h"
#include "services/defaults.h"
#include "settings/audioretention.h"
#include "settings/generalsettings.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

bool writeFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'a')) == bytes;
}

// Watches the GUI thread: the longest gap between two ticks of a 2 ms timer.
class Stalls : public QObject {
public:
    Stalls()
    {
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_since.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Runs the event loop until `done` or 30 s.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    TempHome home;
    const QString root = home.file(QStringLiteral("Talvoren"));
    const QDateTime now = QDateTime::currentDateTime();
    QElapsedTimer made;
    made.start();
    for (int i = 0; i < 1000; ++i) {
        MeetingSpec spec;
        spec.folder = QStringLiteral("Созвон %1").arg(i, 4, 10, QLatin1Char('0'));
        spec.date = now.addSecs(-qint64(i) * 6 * 3600);
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 600}, {QStringLiteral("SPEAKER_01"), 600}};
        if (!LibraryFixture::write(root, spec) || !writeFile(root + QLatin1Char('/') + spec.folder + QStringLiteral("/audio.m4a"), 96 * 1024)
            || (i % 2 == 0 && !writeFile(root + QLatin1Char('/') + spec.folder + QStringLiteral("/recording.m4a"), 64 * 1024))) {
            std::fprintf(stderr, "bench_generalmeasure: cannot write the library\n");
            return 1;
        }
    }
    std::printf("library of 1000 meetings written in %.1f s\n", made.elapsed() / 1000.0);

    std::unique_ptr<Library> library = LibraryFixture::open(LibraryFixture::options(root));
    if (!library || library->meetings().size() != 1000) {
        std::fprintf(stderr, "bench_generalmeasure: the library did not open\n");
        return 1;
    }
    PermissionsBench bench(home.file(QStringLiteral("bench")));
    Setup setup;
    SettingsModels models{setup, bench.permissions()};
    models.library = library.get();
    GeneralSettings::World world;
    world.rootIsOverridden = [] { return false; };

    Stalls stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    GeneralSettings page(models, world);
    page.resize(651, 560);
    page.show();
    const qint64 shown = clock.elapsed();
    if (!waitFor([&] { return page.retention()->used().has_value(); })) {
        std::fprintf(stderr, "bench_generalmeasure: no size note\n");
        return 1;
    }
    const qint64 noted = clock.elapsed();
    const qint64 held = stalls.stop();
    std::printf("page built and shown            %7.1f ms\n", double(shown));
    std::printf("size note after the page (cold) %7.1f ms   goal < 1000 ms   (%s)\n", double(noted),
                qPrintable(*page.retention()->used()));
    std::printf("longest GUI-thread stall        %7.1f ms   (page build included)\n", double(held));

    // Later measurements, as after a change of the retention: the caches are warm now.
    for (int run = 1; run <= 3; ++run) {
        AudioRetention retention(*library);
        stalls.start();
        QElapsedTimer again;
        again.start();
        retention.measure();
        if (!waitFor([&] { return retention.used().has_value(); }))
            return 1;
        std::printf("measure again, run %d            %7.1f ms   longest stall %.1f ms\n", run,
                    double(again.elapsed()), double(stalls.stop()));
    }
    return 0;
}
