// The settings' sections chosen with ↑ and ↓ while a screen reader listens: the program with the
// accessibility bridge on (the accessibility bus running, the bridge forced on) and a client that
// works through the program's events as Orca does (screenreader.py --speak: every event read as it
// comes, each a call into the program, and presented once no more wait). For every step down the
// seven sections and back up it prints how long after the key the client speaks the section it
// came to, and how long after the key its page is shown, then the median and the longest of each.
// Goal: every section spoken within 100 ms of its key.
//   make bench BENCH=settingssections
//   bench_settingssections [rounds]      the walk down and up that many times (1 by default)
#include "accessibilitybus.h"
#include "app/talvorenapp.h"
#include "library/library.h"
#include "mainwindow/mainwindow.h"
#include "programbench.h"
#include "services/defaults.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "settings/settingssidebar.h"
#include "settings/settingstabs.h"
#include "testenv.h"
#include "xdotool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// When the client spoke a page tab named `name`, on the monotonic clock, and when `screen` showed
// a page other than `before`; each none when it did not within `ms`.
struct Heard {
    std::optional<double> spoken;
    std::optional<double> shown;
};

Heard await(QProcess &client, const QString &name, SettingsScreen *screen, const QWidget *before, int ms)
{
    Heard heard;
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < ms && !(heard.spoken && heard.shown)) {
        while (client.canReadLine()) {
            const QList<QByteArray> said = client.readLine().trimmed().split('\t');
            if (said.size() == 3 && said.at(0) == "said page tab" && QString::fromUtf8(said.at(1)) == name)
                heard.spoken = said.at(2).toDouble();
        }
        if (!heard.shown && screen->page() != before && !screen->pageDue())
            heard.shown = monotonicSeconds();
        QApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return heard;
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    TempHome home;
    qputenv("TALVOREN_LIBRARY", home.file(QStringLiteral("Library")).toUtf8());
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty()) {
        std::printf("no screen reader's client on this machine: %s\n", qPrintable(missing));
        return 0;
    }
    AccessibilityBus bus;
    if (!bus.start()) {
        std::printf("the accessibility bus did not start\n");
        return 0;
    }
    Defaults::standard().setBoolean(QStringLiteral("onboarded"), true);

    TalvorenApp app;
    app.launch({QStringLiteral("talvoren")});
    MainWindow &window = app.mainWindow();
    window.show();
    // The window gives its search field the keyboard once the library is read: that is over
    // before the settings open.
    for (int i = 0; i < 400 && !app.library().isLoaded(); ++i)
        idle(25);
    idle(1000);
    SettingsRoute::shared().setTab(SettingsTab::General);
    SettingsView::open(SettingsTab::General);
    SettingsSidebar *sidebar = nullptr;
    for (int i = 0; i < 200 && !(sidebar && sidebar->isVisible()); ++i) {
        idle(25);
        sidebar = window.findChild<SettingsSidebar *>();
    }
    if (!sidebar || !sidebar->isVisible()) {
        std::printf("the settings did not open\n");
        return 1;
    }
    // The settings are a sheet: a window of their own over the main window.
    sidebar->window()->activateWindow();
    XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(sidebar->window()->winId())});
    for (int i = 0; i < 200 && !sidebar->hasFocus(); ++i) {
        sidebar->setFocus(Qt::TabFocusReason);
        idle(25);
    }
    if (!sidebar->hasFocus()) {
        std::printf("the sections did not take the keyboard\n");
        return 1;
    }
    idle(500);

    std::unique_ptr<QProcess> client =
        AccessibilityBus::launch(QStringLiteral(BENCH_SOURCE_DIR "/screenreader.py"), {QStringLiteral("--speak")});
    if (!client || !client->waitForReadyRead(30000) || client->readLine().trimmed() != "listening") {
        std::printf("the client did not start\n");
        return 1;
    }
    // What the client reads of the window as it comes is over before the keys.
    idle(2000);
    client->readAll();

    auto *screen = qobject_cast<SettingsScreen *>(sidebar->parentWidget());
    if (!screen) {
        std::printf("no settings screen around the sections\n");
        return 1;
    }
    QList<double> spoken;
    QList<double> shown;
    int missed = 0;
    std::printf("section: spoken after the key, its page shown after the key (ms)\n");
    for (int round = 0; round < rounds; ++round) {
        for (const int step : {1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1}) {
            const SettingsTab to = SettingsSidebar::moved(sidebar->selection(), step);
            const QString name = SettingsTabs::title(to);
            if (!sidebar->hasFocus())
                std::printf("  (the sections lost the keyboard to «%s»)\n",
                            QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->accessibleName())
                                                        : "nothing");
            const QWidget *before = screen->page();
            const double pressed = monotonicSeconds();
            QTest::keyClick(sidebar, step > 0 ? Qt::Key_Down : Qt::Key_Up);
            const Heard heard = await(*client, name, screen, before, 10000);
            const double shownMs = heard.shown ? (*heard.shown - pressed) * 1000 : -1;
            if (heard.shown)
                shown << shownMs;
            if (heard.spoken) {
                const double ms = (*heard.spoken - pressed) * 1000;
                spoken << ms;
                std::printf("  %s: %.0f, %.0f\n", qPrintable(name), ms, shownMs);
            } else {
                ++missed;
                std::printf("  %s: not spoken within 10 s\n", qPrintable(name));
            }
            std::fflush(stdout);
            // Whatever the section still tells is over before the next key.
            idle(1500);
            client->readAll();
        }
    }
    client->terminate();
    client->waitForFinished(10000);
    for (const QByteArray &line : client->readAllStandardOutput().split('\n'))
        if (line.startsWith("heard"))
            std::printf("%s\n", line.constData());
    const auto longest = [](const QList<double> &ms) { return ms.isEmpty() ? -1 : *std::max_element(ms.cbegin(), ms.cend()); };
    std::printf("spoken after the key: median %.0f ms, longest %.0f ms (goal: under 100 ms); not spoken: %d\n",
                ProgramBench::median(spoken), longest(spoken), missed);
    std::printf("page shown after the key: median %.0f ms, longest %.0f ms\n", ProgramBench::median(shown),
                longest(shown));
    window.hide();
    SettingsRoute::shared().setShown(false);
    return 0;
}
