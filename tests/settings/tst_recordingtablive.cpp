// The recording tab's hot-key picker on the session's X server: the page registers through the
// real X11 key grab, a second X connection plays another program that holds Ctrl+Alt+R, and
// xdotool plays the user's keyboard. The test also leaves pictures of the whole tab, in light
// and dark, in the build's tests/screenshots folder.
#include "platform/linux/x11hotkeys.h"
#include "loglines.h"
#include "otherxclient.h"
#include "recording/recorder.h"
#include "recordingbench.h"
#include "services/defaults.h"
#include "services/log.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "settings/hotkeyrow.h"
#include "settings/recordingsettings.h"
#include "settings/settingscontrols.h"
#include "settings/sitessection.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QLayout>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Both texts are compared with the subtitle on the page, so a change of wording there has to be
// made here as well.
const QString normal = QStringLiteral("Начать и остановить запись из любого приложения");
const QString taken = QStringLiteral("Это сочетание уже занято другой программой — выбери другое");

} // namespace

// Grabs here are real and belong to the X server, so what one test holds can disturb the next.
// Each test therefore gets a new bench with a new X11HotKeys, and keeps its page and its second
// client as locals, which are gone before cleanup() takes the bench away.
class TestRecordingTabLive : public QObject {
    Q_OBJECT

    QTemporaryDir m_logFolder;
    // Reads the log in m_logFolder and is declared after it, so it is destroyed before the folder
    // is removed.
    std::unique_ptr<LogLines> m_log;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<RecordingBench> m_bench;
    // How often the registered combination has run its action; it shows that a key press really
    // arrived.
    int m_fired = 0;

    HotKeyRow &row(RecordingSettings &page) { return *page.hotKeyRow(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first, because the lines below need a display and the xcb platform.
        REQUIRE_SESSION(TestSession::hasDisplay() && QGuiApplication::platformName() == QLatin1String("xcb"),
                        "the session's X server");
        QVERIFY(X11HotKeys::usable());
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        Log::setFile(m_logFolder.filePath(QStringLiteral("Talvoren.log")));
        m_log = std::make_unique<LogLines>(Log::file());
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        QDir().mkpath(m_home->file(QStringLiteral("bench")));
        // The real key grab takes the place of the bench's fake one; the rest of the bench is the
        // same as in the sandbox tests.
        m_bench = std::make_unique<RecordingBench>(m_home->file(QStringLiteral("bench")), std::make_shared<X11HotKeys>());
        m_fired = 0;
        m_bench->hotKey().setAction([this] { ++m_fired; });
    }

    // The bench goes first, while the home with its folder and settings still exists.
    void cleanup()
    {
        m_bench.reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void aCombinationAnotherProgramHoldsIsRefusedAndAnotherWorks()
    {
        std::unique_ptr<RecordingSettings> page = m_bench->page();
        QVERIFY(page);
        SettingsCombo &picker = *row(*page).picker();
        // Counts the answers the row gives, so a pick that changes nothing can be told from one
        // that is registered again with the same result.
        QSignalSpy answered(&row(*page), &HotKeyRow::answered);
        // The other client has to hold Ctrl+Alt+R before the pick below, and it lives to the end
        // of the test, so the later picks of that combination are refused too.
        OtherXClient other;
        QVERIFY(other.ok());
        m_log->take();

        picker.pick(QStringLiteral("controlOptionR"));
        QCOMPARE(row(*page).subtitle(), taken);
        QCOMPARE(row(*page).subtitleLabel()->color().resolve(), Color::warning().current());
        Log::flush();
        QCOMPARE(m_log->take(), QStringList{"сочетание записи Ctrl+Alt+R не зарегистрировалось (код 10)"});
        QCOMPARE(Settings::recordShortcut(), std::optional<QString>(QStringLiteral("controlOptionR")));

        picker.pick(QStringLiteral("optionShiftR"));
        QCOMPARE(row(*page).subtitle(), normal);
        // Waits for xdotool to finish and expects exit code 0; a missing program gives another
        // value and fails here. The key event itself arrives through the event loop, hence the
        // repeated check of m_fired.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+shift+r")}), 0);
        QTRY_COMPARE(m_fired, 1);

        // Picked again, the same combination is no change: nothing is registered or answered.
        const qsizetype answers = answered.count();
        picker.pick(QStringLiteral("optionShiftR"));
        QCOMPARE(answered.count(), answers);
        QCOMPARE(m_bench->hotKey().registered(), std::optional<RecordShortcut>(RecordShortcut::OptionShiftR));

        picker.pick(QStringLiteral("controlOptionR"));
        QCOMPARE(row(*page).subtitle(), taken);
        picker.pick(QStringLiteral("off"));
        QCOMPARE(row(*page).subtitle(), normal);
        QCOMPARE(m_bench->hotKey().registered(), std::nullopt);
        Log::flush();
        // Since the last take() there was one refusal, the second pick of Ctrl+Alt+R. The granted
        // combination and "off" write no line.
        QCOMPARE(m_log->take().size(), 1);

        // Back to the refused one, then the page is built anew: it shows the stored choice with
        // the plain subtitle, and registers nothing by being built.
        picker.pick(QStringLiteral("controlOptionR"));
        QCOMPARE(row(*page).subtitle(), taken);
        // Destroys the old page before the new one is built, so the choice can come only from the
        // stored setting.
        page.reset();
        page = m_bench->page();
        QVERIFY(page);
        QCOMPARE(row(*page).picker()->value(), QStringLiteral("controlOptionR"));
        QCOMPARE(row(*page).subtitle(), normal);
        QCOMPARE(m_bench->hotKey().registered(), std::nullopt);
    }

    void picturesOfTheTab()
    {
        PermissionsBench &bench = m_bench->permissions();
        for (const char *id : {"Zoom", "teams-for-linux", "slack", "chromium", "firefox-esr"})
            QVERIFY(bench.installApp(QString::fromLatin1(id)));
        QVERIFY(bench.installApp(QStringLiteral("org.telegram.desktop"), {}, PermissionsBench::AppPlace::Flatpak));
        m_bench->recorder().setAutoRecord(true);
        // Eight of the nine lines belong to known services; rooms.example.org/team is left as the
        // single own row checked below.
        Settings::setAutoRecordSites(QStringLiteral("meet.google.com\nzoom.us\nwebex.com\nmeet.jit.si\n8x8.vc\n"
                                                    "telemost.yandex.ru\ntelemost.360.yandex.ru\nktalk.ru\n"
                                                    "rooms.example.org/team\n"));
        std::unique_ptr<RecordingSettings> page = m_bench->page();
        QVERIFY(page);
        QCOMPARE(page->sitesSection()->ownRows().size(), 1);
        page->sitesSection()->servicesShown().setValue(true);
        // Holds Ctrl+Alt+R so that the pick is refused and the pictures show the warning subtitle.
        OtherXClient other;
        QVERIFY(other.ok());
        row(*page).picker()->pick(QStringLiteral("controlOptionR"));
        QCOMPARE(row(*page).subtitle(), taken);

        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
        QVERIFY(QDir().mkpath(folder));
        // Gives the path of the saved picture, or an empty string when grabbing or saving failed,
        // which the check after both pictures looks for.
        const auto picture = [&](bool dark) {
            Theme::apply(dark ? Appearance::Dark : Appearance::Light);
            QCoreApplication::processEvents();
            QLayout *column = page->column()->layout();
            const int width = page->viewport()->width();
            // The page scrolls, so a grab would show just the part in view. It is made as tall as
            // its column needs at the present width, and the events on either side let the theme
            // and then the new size settle.
            page->setFixedHeight(column->totalHeightForWidth(width));
            QCoreApplication::processEvents();
            const QString file = QDir(folder).filePath(dark ? QStringLiteral("recording-tab-dark.png")
                                                            : QStringLiteral("recording-tab-light.png"));
            const QPixmap shot = page->grab();
            return !shot.isNull() && shot.save(file) ? file : QString();
        };
        const QString light = picture(false);
        const QString dark = picture(true);
        // Restored before the check, so a failed picture does not leave the dark theme on.
        Theme::apply(Appearance::Light);
        QVERIFY(!light.isEmpty() && !dark.isEmpty());
        qInfo("pictures of the recording tab: %s, %s", qPrintable(light), qPrintable(dark));
    }
};

// The moc output follows the class it describes, as that class is defined in this source file.
QTEST_MAIN(TestRecordingTabLive)
#include "tst_recordingtablive.moc"
