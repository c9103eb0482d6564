// Every control a person can click, clicked as the desktop delivers a click (the pointer moves
// onto its middle, the button goes down and comes up there), one control per row and each in a
// window built afresh: every tab of the settings sheet over the main window, every step of the
// onboarding window, the main window on a meeting's page, on a silent meeting's page, on the page
// of a meeting whose transcript file does not read and on the empty library's page, the clip
// sheet and the tray's panel. Whatever the control does (switches
// a tab, replaces a page, moves a meeting to the trash, opens a menu or a dialog, which are
// closed again), the program stays standing: what the click took away goes once the click is
// over, and every window left still paints. The rows are made by building each window once and
// counting its controls; the panel's "Выйти", which ends the program, is left out. In each of
// those windows, every stop of the Tab key is named for a screen reader: none is silent.

#include "brokenresults.h"
#include "chat/chats.h"
#include "clips/cliproute.h"
#include "clips/clipframe.h"
#include "clips/clipwork.h"
#include "clips/views/clipsheet.h"
#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "fakehotkeys.h"
#include "fakeplayback.h"
#include "fakesoundoutput.h"
#include "faketraysources.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "libraryfixture.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/sheet.h"
#include "manualclock.h"
#include "meeting/meetingdetail.h"
#include "meetingfixture.h"
#include "menubar/menupanel.h"
#include "menubar/trayadapters.h"
#include "onboarding/onboardingmodel.h"
#include "onboardingbench.h"
#include "permissions/permissions.h"
#include "permissionsbench.h"
#include "player/playbackbackend.h"
#include "recordingbench.h"
#include "recording/recorder.h"
#include "recording/recordhotkey.h"
#include "services/defaults.h"
#include "services/filemanager.h"
#include "services/keychain.h"
#include "services/reducemotion.h"
#include "services/sound.h"
#include "services/windowhandoff.h"
#include "settings/settingsroute.h"
#include "settings/settingstabs.h"
#include "testenv.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "windowmouse.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

enum class Place { Settings, Onboarding, Meeting, SilentMeeting, UnreadableMeeting, EmptyLibrary, Clip, Panel };

// One window of the table: where it is, and which tab or step.
struct Spot {
    Place place;
    int which = 0;

    QString name() const
    {
        switch (place) {
        case Place::Settings:
            return QStringLiteral("настройки «%1»").arg(SettingsTabs::title(SettingsTab(which)));
        case Place::Onboarding:
            return QStringLiteral("первый запуск, шаг %1").arg(which + 1);
        case Place::Meeting:
            return QStringLiteral("главное окно, страница встречи");
        case Place::SilentMeeting:
            return QStringLiteral("главное окно, встреча без речи");
        case Place::UnreadableMeeting:
            return QStringLiteral("главное окно, стенограмма не читается");
        case Place::EmptyLibrary:
            return QStringLiteral("главное окно, пустая библиотека");
        case Place::Clip:
            return QStringLiteral("лист ролика");
        case Place::Panel:
            return QStringLiteral("панель в трее");
        }
        return {};
    }
};

QList<Spot> allSpots()
{
    QList<Spot> spots;
    for (SettingsTab tab : {SettingsTab::General, SettingsTab::Recording, SettingsTab::Summary, SettingsTab::Glossary,
                            SettingsTab::Extension, SettingsTab::Permissions, SettingsTab::About})
        spots.append({Place::Settings, int(tab)});
    for (int step = 0; step < OnboardingModel::stepCount; ++step)
        spots.append({Place::Onboarding, step});
    spots.append({Place::Meeting});
    spots.append({Place::SilentMeeting});
    spots.append({Place::UnreadableMeeting});
    spots.append({Place::EmptyLibrary});
    spots.append({Place::Clip});
    spots.append({Place::Panel});
    return spots;
}

// What a person can click: buttons of every kind, combo boxes, and the program's own widgets
// that act on a click of their own.
bool clickable(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
        || widget->inherits("SegmentedPicker") || widget->inherits("MeetingStatusLine")
        || widget->inherits("GlossaryRow") || widget->inherits("Timeline") || widget->inherits("MeetingList")
        || widget->inherits("TranscriptView");
}

// The controls that quit the program end the test run with it; they are left out.
bool quits(const QWidget *widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    return button && button->window()->inherits("MenuPanel") && button->accessibleName() == QStringLiteral("Выйти");
}

QString nameOf(const QWidget *widget)
{
    QString name = widget->accessibleName();
    if (name.isEmpty())
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            name = button->text();
    if (name.isEmpty())
        name = widget->toolTip();
    name = name.simplified();
    if (name.size() > 48)
        name = name.left(47) + QChar(0x2026);
    return QStringLiteral("%1 «%2»").arg(QString::fromLatin1(widget->metaObject()->className()), name);
}

// The controls of `window` a person sees and can use now, in the order they were made.
QList<QWidget *> controls(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (clickable(widget) && !quits(widget) && widget->isVisible() && widget->isEnabled()
            && widget->window() == window)
            out.append(widget);
    return out;
}

// The point in `window` where a click lands on `control`: its middle, scrolled into sight as a
// person would scroll to it; else the first point of a coarse grid over it that it is not
// covered at; none when it is covered everywhere.
std::optional<QPoint> target(QWidget *window, QWidget *control)
{
    for (QWidget *up = control->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget() && area->widget()->isAncestorOf(control))
            area->ensureWidgetVisible(control, 4, 4);
    QCoreApplication::processEvents();
    const auto lands = [&](const QPoint &inControl) -> std::optional<QPoint> {
        const QPoint at = control->mapTo(window, inControl);
        QWidget *hit = window->childAt(at);
        if (hit && (hit == control || control->isAncestorOf(hit)))
            return at;
        return std::nullopt;
    };
    const QRect area = control->rect();
    if (const auto middle = lands(area.center()))
        return middle;
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x)
            if (const auto at = lands(QPoint(area.width() * x / 4, area.height() * y / 4)))
                return at;
    return std::nullopt;
}

// Stand-ins for the desktop that a control may reach: a browser, the file manager.
class Desktop : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class ShownFiles : public FileManager {
public:
    void reveal(const QString &path) override { shown << path; }
    QStringList shown;
};

// Menus, combo-box lists and dialogs that a click opened, some of them in loops of their own
// that hold the click until they close: a timer closes whatever is not one of `kept`.
class StrayCloser : public QObject {
public:
    explicit StrayCloser(QList<QPointer<QWidget>> kept) : m_kept(std::move(kept))
    {
        m_timer.setInterval(15);
        connect(&m_timer, &QTimer::timeout, this, &StrayCloser::close);
        m_timer.start();
    }

    void close()
    {
        const auto kept = [this](QWidget *widget) {
            for (const QPointer<QWidget> &k : std::as_const(m_kept))
                if (k == widget)
                    return true;
            return false;
        };
        if (QWidget *popup = QApplication::activePopupWidget(); popup && !kept(popup))
            popup->close();
        if (QWidget *modal = QApplication::activeModalWidget(); modal && !kept(modal)) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }

private:
    QList<QPointer<QWidget>> m_kept;
    QTimer m_timer;
};

// The program's models on a library in a home of their own, and one window of the table over
// them, shown and settled.
class Rig {
public:
    explicit Rig(const Spot &spot) : m_spot(spot)
    {
        Defaults::resetStandard();
        const QString permissions = m_home.file(QStringLiteral("permissions"));
        QDir().mkpath(permissions);
        if (spot.place == Place::Onboarding) {
            buildOnboarding();
            return;
        }
        m_bench = std::make_unique<PermissionsBench>(permissions);
        prepare(*m_bench);
        buildModels();
        if (spot.place == Place::Panel)
            buildPanel();
        else
            buildMain();
    }

    ~Rig()
    {
        SettingsRoute::shared().setShown(false);
        ClipRoute::shared().setDraft(std::nullopt);
        m_panel.reset();
        m_main.reset();
        m_onboarding.reset();
        m_permissionsTray.reset();
        m_chats.reset();
        m_glossary.reset();
        m_recorder.reset();
        m_library.reset();
        m_setup.reset();
        m_bench.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowHandOff::reset();
        Defaults::resetStandard();
    }

    // The window whose controls the row clicks.
    QWidget *window() const { return m_window; }
    // The windows that belong to the table (the closer leaves them).
    QList<QPointer<QWidget>> kept() const { return m_kept; }
    bool ready() const { return m_ready; }

private:
    static void prepare(PermissionsBench &bench)
    {
        // A browser whose row asks for the extension, and a refused microphone whose row opens
        // the desktop's sound settings (which the bench only notes).
        bench.installBrowsers({QStringLiteral("google-chrome")});
        bench.setMicrophone(false);
        bench.refresh();
        QObject::connect(&bench.permissions(), &Permissions::settingsRequested, &bench.permissions(),
                         [](SettingsTab tab) { SettingsView::open(tab); });
    }

    void buildModels()
    {
        const QString root = m_home.file(QStringLiteral("library"));
        QDir().mkpath(root);
        MeetingSpec talk;
        talk.folder = QStringLiteral("a");
        talk.date = QDateTime(QDate(2025, 3, 12), QTime(14, 0), Qt::UTC);
        talk.title = QStringLiteral("Планёрка");
        talk.link = QStringLiteral("https://meet.google.com/abc-defg-hij");
        talk.speakers = {{QStringLiteral("SPEAKER_00"), 60}, {QStringLiteral("SPEAKER_01"), 40}};
        talk.shortPoints = {QStringLiteral("Релиз в пятницу")};
        talk.tasks = {QStringLiteral("Собрать сборку"), QStringLiteral("Написать заметки")};
        talk.notes = QStringLiteral("Заметка");
        MeetingSpec silent;
        silent.folder = QStringLiteral("silent");
        silent.date = QDateTime(QDate(2025, 3, 11), QTime(9, 30), Qt::UTC);
        silent.title = QStringLiteral("Тишина");
        if (m_spot.place != Place::EmptyLibrary) {
            const bool written = LibraryFixture::write(root, talk) && LibraryFixture::write(root, silent)
                && MeetingFixture::write(root + QStringLiteral("/a"), MeetingFixture::conversation())
                && (m_spot.place != Place::UnreadableMeeting || writeUnreadable(root));
            QFile audio(root + QStringLiteral("/a/audio.m4a"));
            if (!written || !audio.open(QIODevice::WriteOnly) || audio.write("not really audio") <= 0)
                return;
            // Two entries, whose rows the glossary tab shows with their delete buttons.
            QFile glossary(root + QLatin1Char('/') + Glossary::fileName);
            if (!glossary.open(QIODevice::WriteOnly) || glossary.write(QStringLiteral("Kubernetes ← кубер, кубернетис\nПостгрес\n").toUtf8()) <= 0)
                return;
        }
        m_library = LibraryFixture::open(LibraryFixture::options(root));
        if (!m_library)
            return;
        // Broken once the library has listed it, as a file is that goes bad: the page finds it so.
        if (m_spot.place == Place::UnreadableMeeting && !breakTranscript(root))
            return;
        // Nothing is processed: "Пересобрать резюме" only queues.
        m_library->setQueue([] {});
        // Two things to fix, so that the banners show with their "Исправить".
        Settings::setSummaryProvider(SummaryProvider::OpenAI);
        m_setup = std::make_unique<Setup>();
        m_setup->setEngine(Setup::Status::problem(QStringLiteral("Нет uv — sudo apt install pipx && pipx install uv")));
        m_setup->setSummary(Setup::Status::problem(QStringLiteral("Ключ OpenAI не подошёл")));
        m_recorder = std::make_unique<Recorder>(*m_library, RecordingBench::testRun(m_bench->extension()));
        m_glossary = std::make_unique<Glossary>(root);
        m_chats = std::make_unique<Chats>();
        m_chats->setAnswerer([](const QString &, const QList<ChatMessage> &, Chats::Delta delta, Chats::Finished finished) {
            delta(QStringLiteral("Решили выпустить релиз в пятницу [00:05]."));
            finished(std::nullopt);
            return Http::Call();
        });
    }

    // A processed meeting, "broken", whose transcript goes bad once the library has listed it.
    static bool writeUnreadable(const QString &root)
    {
        MeetingSpec broken;
        broken.folder = QStringLiteral("broken");
        broken.date = QDateTime(QDate(2025, 3, 13), QTime(10, 0), Qt::UTC);
        broken.title = QStringLiteral("Не читается");
        broken.speakers = {{QStringLiteral("SPEAKER_00"), 30}};
        return LibraryFixture::write(root, broken);
    }

    // Its segments.json no longer JSON, its recording still there: its page offers the folder and
    // a new run.
    static bool breakTranscript(const QString &root)
    {
        const QString segments = root + QStringLiteral("/broken/segments.json");
        QFile recording(root + QStringLiteral("/broken/recording.m4a"));
        return QFile::remove(segments) && BrokenResults::make(segments, BrokenResults::Kind::NotJson)
            && recording.open(QIODevice::WriteOnly) && recording.write("not really audio") > 0;
    }

    void buildMain()
    {
        if (!m_library)
            return;
        m_main = std::make_unique<MainWindow>(*m_library, *m_setup, m_bench->permissions());
        m_main->showMeetingPages(*m_glossary, *m_chats, &ClipRoute::shared());
        m_main->setRecorder(m_trayRecorder);
        m_main->setSettingsRecorder(*m_recorder);
        m_main->setSettingsModels(*m_glossary, nullptr);
        // A relaunch would quit: it is refused.
        m_main->setSettingsRelauncher([] { return false; });
        QObject::connect(m_main.get(), &MainWindow::importRequested, m_main.get(), &MainWindow::showImportPanel);
        MainWindow *main = m_main.get();
        WindowHandOff::setOpener([main](const QString &id) {
            if (id == QLatin1String("main"))
                main->open();
        });
        const QString root = m_library->libraryRoot();
        const QString folder = root
            + (m_spot.place == Place::SilentMeeting       ? QStringLiteral("/silent")
                   : m_spot.place == Place::UnreadableMeeting ? QStringLiteral("/broken")
                                                              : QStringLiteral("/a"));
        const bool empty = m_spot.place == Place::EmptyLibrary;
        if (!empty)
            m_library->setSelection(folder);
        auto *page = qobject_cast<MeetingDetail *>(m_main->detailPage());
        if (!page && !empty)
            return;
        std::optional<QSignalSpy> loaded;
        if (page)
            loaded.emplace(page, &MeetingDetail::loaded);
        m_main->resize(1200, 800);
        m_main->show();
        if (!QTest::qWaitForWindowExposed(m_main.get()))
            return;
        QApplication::setActiveWindow(m_main.get());
        m_kept.append(m_main.get());
        if (loaded && loaded->isEmpty() && !loaded->wait(5000))
            return;
        // The recording opens as the page's player asks for it.
        for (FakePlayback *backend : std::as_const(*s_backends))
            backend->answerOpen(true, 120);
        m_window = m_main.get();
        if (m_spot.place == Place::Settings) {
            SettingsRoute::shared().setTab(SettingsTab(m_spot.which));
            SettingsView::open();
            QDialog *sheet = m_main->settingsSheet()->dialog();
            if (!sheet || !QTest::qWaitForWindowExposed(sheet))
                return;
            m_window = sheet;
        } else if (m_spot.place == Place::Clip) {
            Meeting *meeting = m_library->meeting(folder);
            if (!meeting || meeting->turns().isEmpty())
                return;
            ClipRoute::open(*meeting, meeting->turns().first(), {0, 3}, true);
            QDialog *sheet = m_main->clipSheet()->dialog();
            if (!sheet || !QTest::qWaitForWindowExposed(sheet))
                return;
            // The first picture of the clip decides what the sheet offers.
            auto *clip = qobject_cast<ClipSheet *>(m_main->clipSheet()->content());
            if (!clip || !QTest::qWaitFor([clip] { return clip->frame().has_value(); }, 5000))
                return;
            m_window = sheet;
        }
        QApplication::setActiveWindow(m_window);
        m_kept.append(m_window.data());
        settle();
        m_ready = true;
    }

    void buildPanel()
    {
        if (!m_library)
            return;
        m_permissionsTray = std::make_unique<PermissionsTray>(m_bench->permissions());
        m_panel = std::make_unique<MenuPanel>(&m_trayRecorder, m_library.get(), m_permissionsTray.get());
        m_panel->show();
        if (!QTest::qWaitForWindowExposed(m_panel.get()))
            return;
        m_window = m_panel.get();
        m_kept.append(m_window.data());
        settle();
        m_ready = true;
    }

    void buildOnboarding()
    {
        const QString folder = m_home.file(QStringLiteral("onboarding"));
        QDir().mkpath(folder);
        m_onboarding = std::make_unique<OnboardingBench>(folder);
        prepare(m_onboarding->permissions());
        OnboardingWindow &window = m_onboarding->window();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return;
        QApplication::setActiveWindow(&window);
        const auto step = OnboardingModel::step(m_spot.which);
        if (!step)
            return;
        m_onboarding->model().go(*step);
        if (!QTest::qWaitFor([&] { return m_onboarding->model().step() == *step; }, 5000))
            return;
        window.settle();
        m_window = &window;
        m_kept.append(m_window.data());
        settle();
        m_ready = true;
    }

    // The first readings and loads come in, and what they start: the window's controls stand as
    // they will, so that the table's rows and a row's own window name the same ones however
    // busy the machine is.
    void settle()
    {
        QStringList before;
        const QDeadlineTimer limit(5000);
        for (;;) {
            QTest::qWait(50);
            if (OnboardingWindow *window = m_onboarding ? &m_onboarding->window() : nullptr)
                window->settle();
            QStringList shown;
            for (QWidget *control : controls(m_window))
                shown << nameOf(control);
            if (shown == before || limit.hasExpired())
                return;
            before = shown;
        }
    }

public:
    // Where the meeting page's players are, for the row to answer their opening.
    static inline QList<FakePlayback *> *s_backends = nullptr;

private:
    Spot m_spot;
    TempHome m_home;
    std::unique_ptr<PermissionsBench> m_bench;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<Glossary> m_glossary;
    std::unique_ptr<Chats> m_chats;
    FakeTrayRecorder m_trayRecorder;
    std::unique_ptr<PermissionsTray> m_permissionsTray;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<MenuPanel> m_panel;
    std::unique_ptr<OnboardingBench> m_onboarding;
    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_kept;
    bool m_ready = false;
};

} // namespace

Q_DECLARE_METATYPE(Spot)

class TestEveryControl : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    QList<FakePlayback *> m_backends;
    Desktop m_desktop;
    std::shared_ptr<ShownFiles> m_files = std::make_shared<ShownFiles>();
    QMap<QString, QStringList> m_clicked;
    // The controls each window showed as its Tab stops were read, which the clicks' rows are
    // made from: every window is built once for both.
    QMap<QString, QStringList> m_controlsOf;

    // The stand-ins every window of the table is built over. The table's rows are made from
    // the windows themselves, and a listing of them (-datatags) runs no initTestCase().
    void install()
    {
        if (m_installed)
            return;
        m_installed = true;
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        Sound::setOutput(std::make_shared<FakeSoundOutput>());
        Keychain::setStore(std::make_shared<MemorySecretStore>());
        FileManager::install(m_files);
        RecordHotKey::shared().setKeys(std::make_shared<FakeHotKeys>());
        ClipRoute::setBeep([] {});
        ClipWork::setExport([](const ClipFrame &, const QString &to, const std::function<void(double)> &, std::stop_token) {
            QFile out(to);
            if (out.open(QIODevice::WriteOnly))
                out.write("clip");
        });
        // The services a key or a token is tested against answer nowhere.
        Setup::Services services;
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        services.openAI = services.openRouter = services.huggingFace = nowhere;
        Setup::setServices(services);
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_desktop, "open");
        Rig::s_backends = &m_backends;
        PlaybackBackend::install([this] {
            auto backend = std::make_unique<FakePlayback>(m_clock);
            m_backends.append(backend.get());
            QObject::connect(backend.get(), &QObject::destroyed, &m_desktop,
                             [this, raw = backend.get()] { m_backends.removeAll(raw); });
            return backend;
        });
    }

    // Also at the end of a run that made the table's rows only.
    void uninstall()
    {
        if (!m_installed)
            return;
        m_installed = false;
        PlaybackBackend::install(nullptr);
        Rig::s_backends = nullptr;
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        Setup::resetServices();
        ClipWork::setExport(nullptr);
        ClipRoute::setBeep(nullptr);
        RecordHotKey::shared().setKeys(nullptr);
        FileManager::install(nullptr);
        Keychain::setStore(nullptr);
        Sound::setOutput(nullptr);
        ReduceMotion::install(nullptr);
    }

    bool m_installed = false;

public:
    ~TestEveryControl() override { uninstall(); }

private Q_SLOTS:
    void initTestCase() { install(); }

    void cleanupTestCase()
    {
        // What the table clicked, window by window, for the record.
        for (auto it = m_clicked.cbegin(); it != m_clicked.cend(); ++it)
            qInfo().noquote() << it.key() << "—" << it.value().size() << "элементов:" << it.value().join(QStringLiteral("; "));
        uninstall();
    }

    // Every control Tab reaches in the window is read by a name: a stop that says nothing is
    // either named for what it is or not a stop.
    void everyTabStopIsNamed_data()
    {
        QTest::addColumn<Spot>("spot");
        for (const Spot &spot : allSpots())
            QTest::newRow(qPrintable(spot.name())) << spot;
    }

    void everyTabStopIsNamed()
    {
        QFETCH(Spot, spot);
        install();
        Rig rig(spot);
        QVERIFY(rig.ready());
        QWidget *window = rig.window();
        QStringList &shown = m_controlsOf[spot.name()];
        shown.clear();
        for (QWidget *control : controls(window))
            shown << nameOf(control);
        QStringList silent;
        int stops = 0;
        for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
            if (w->window() != window || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)
                || w->focusProxy())
                continue;
            ++stops;
            const QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
            if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                silent << QString::fromLatin1(w->metaObject()->className());
        }
        QVERIFY(stops > 0);
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral(", "))));
    }

    void aClickOnAnyControlLeavesTheProgramStanding_data()
    {
        QTest::addColumn<Spot>("spot");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("control");
        install();
        for (const Spot &spot : allSpots()) {
            // Built here only when the Tab stops' rows did not run before (a run of this test alone).
            QStringList found = m_controlsOf.value(spot.name());
            if (found.isEmpty()) {
                Rig rig(spot);
                QVERIFY2(rig.ready(), qPrintable(spot.name()));
                for (QWidget *control : controls(rig.window()))
                    found << nameOf(control);
            }
            QVERIFY2(!found.isEmpty(), qPrintable(spot.name()));
            for (qsizetype i = 0; i < found.size(); ++i)
                QTest::addRow("%s #%d %s", qPrintable(spot.name()), int(i + 1), qPrintable(found.at(i)))
                    << spot << int(i) << found.at(i);
        }
    }

    void aClickOnAnyControlLeavesTheProgramStanding()
    {
        QFETCH(Spot, spot);
        QFETCH(int, index);
        QFETCH(QString, control);

        Rig rig(spot);
        QVERIFY(rig.ready());
        QWidget *window = rig.window();
        // The same window shows the same controls every time it is built.
        const QList<QWidget *> found = controls(window);
        QVERIFY(index < found.size());
        QPointer<QWidget> clicked = found.at(index);
        QCOMPARE(nameOf(clicked), control);
        const std::optional<QPoint> at = target(window, clicked);
        if (!at)
            QSKIP("covered by another widget wherever it shows");

        // A button is still there once its own click has gone through every slot: the test's,
        // connected last, is reached.
        bool released = false;
        bool clickedThrough = false;
        if (auto *button = qobject_cast<QAbstractButton *>(clicked.data())) {
            connect(button, &QAbstractButton::released, &m_desktop, [&released] { released = true; });
            connect(button, &QAbstractButton::clicked, &m_desktop, [&clickedThrough] { clickedThrough = true; });
        }
        {
            StrayCloser closer(rig.kept());
            WindowMouse mouse(window);
            mouse.move(*at);
            mouse.wait(80ms);
            mouse.press(*at);
            mouse.wait(80ms);
            mouse.release(*at);
            // What the click started comes in, and what it took away goes.
            for (int round = 0; round < 3; ++round) {
                QTest::qWait(15);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            closer.close();
        }
        m_clicked[spot.name()].append(control);
        QVERIFY2(!released || clickedThrough, "the button was deleted while its click was still being handled");

        // Every window still there paints all it holds.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                QVERIFY(!top->grab().isNull());
        // And the program goes on taking events.
        bool turned = false;
        QTimer::singleShot(0, &m_desktop, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
    }
};

QTEST_MAIN(TestEveryControl)
#include "tst_everycontrol.moc"
