// Pictures of the general tab on a real X server (the session's Xvfb): the page in the light and
// the dark scheme, with its size note and the agent section, and both of its confirmations,
// each over the page's window. They are written to <build>/screenshots/settings-general/ to be
// looked at; the test checks that each picture shows what it should. And where the page and the
// empty library say Talvoren waits, with and without a tray host on that server.
#include "engine/setup.h"
#include "libraryfixture.h"
#include "mainwindow/emptylibrary.h"
#include "permissionsbench.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "settings/audioretention.h"
#include "settings/confirmationdialog.h"
#include "settings/folderlabel.h"
#include "settings/generalsettings.h"
#include "settings/libraryrows.h"
#include "testenv.h"
#include "testmain.h"
#include "trayhost.h"
#include "ui/theme.h"
#include "ui/buttonstyles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

// Answers at once with the folder it was built with, calling back before choose() returns, so a
// test can read the page's reaction on the next line without waiting.
class OneFolder : public FolderChooser {
public:
    explicit OneFolder(QString folder) : m_folder(std::move(folder)) {}
    void choose(QWidget *, const FolderRequest &, std::function<void(std::optional<QString>)> done) override
    {
        done(m_folder);
    }

private:
    QString m_folder;
};

// The mean lightness of a picture, 0 to 1.
double lightness(const QImage &image)
{
    double sum = 0;
    int n = 0;
    // Every fourth pixel in both directions is enough for a mean: a picture of 651 × 880 gives 163
    // × 220 = 35,860 samples.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4, ++n)
            sum += image.pixelColor(x, y).lightnessF();
    // An empty image leaves n at 0; the result is then 0 and not a division by zero.
    return n ? sum / n : 0;
}

} // namespace

class TestGeneralScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<PermissionsBench> m_bench;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Library> m_library;
    QString m_out;

    // Builds a page on the models init() made and shows it. The page gets a plain pointer to the
    // library, so it must be gone before cleanup() frees that; the tests hold it in a local for
    // this reason. The result is null when the window is not exposed in time, because QVERIFY
    // returns without a value and cannot be used here. Callers check it.
    std::unique_ptr<GeneralSettings> page()
    {
        SettingsModels models{*m_setup, m_bench->permissions()};
        models.library = m_library.get();
        GeneralSettings::World world;
        world.chooser = std::make_shared<OneFolder>(m_home->file("Внешний диск"));
        world.rootIsOverridden = [] { return false; };
        // The real clock fits here because init() dates its meetings back from the current time.
        world.now = [] { return QDateTime::currentDateTime(); };
        auto shown = std::make_unique<GeneralSettings>(models, world);
        shown->resize(651, 880);
        shown->show();
        if (!QTest::qWaitForWindowExposed(shown.get()))
            return nullptr;
        return shown;
    }

    // Gives the path of the written file, or an empty string when the image could not be saved,
    // which the callers take as a failure.
    QString save(const QImage &image, const QString &name)
    {
        const QString file = m_out + QLatin1Char('/') + name + QStringLiteral(".png");
        return image.save(file) ? file : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay(), "an X server");
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        // The path starts at the folder of the test program and not at the working directory, so
        // the pictures land in the same place wherever the test is started from.
        m_out = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/settings-general");
        QVERIFY(QDir().mkpath(m_out));
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        // The folder is made before the bench is given its path.
        QVERIFY(QDir().mkpath(m_home->file("bench")));
        m_bench = std::make_unique<PermissionsBench>(m_home->file("bench"));
        m_setup = std::make_unique<Setup>();
        const QString root = m_home->file(".local/share/Talvoren");
        const QDateTime now = QDateTime::currentDateTime();
        // The meetings are 0, 40, 80, 120 and 160 days old, so a retention of 30 days expires four
        // of the five. Their audio grows from 3.0 to 3.4 million bytes, 13 million of it in those
        // four, so the size note and the retention question have something to tell.
        for (int i = 0; i < 5; ++i) {
            MeetingSpec spec;
            spec.folder = QStringLiteral("Созвон %1").arg(i);
            spec.date = now.addDays(-40 * i);
            // The meeting is written first: opening audio.m4a for writing creates the file but not
            // the folder it lies in.
            QVERIFY(LibraryFixture::write(root, spec));
            QFile audio(root + "/" + spec.folder + "/audio.m4a");
            QVERIFY(audio.open(QIODevice::WriteOnly));
            audio.write(QByteArray(3'000'000 + i * 100'000, 'a'));
        }
        m_library = LibraryFixture::open(LibraryFixture::options(root));
        QVERIFY(m_library);
    }

    void cleanup()
    {
        // Taken down in the reverse order of init(), with the home last, since the library and the
        // bench work on folders inside it.
        m_library.reset();
        m_setup.reset();
        m_bench.reset();
        Defaults::resetStandard();
        m_home.reset();
        // thePageInBothSchemes() ends in the dark scheme, and so does a check that fails there;
        // the next test starts light again.
        Theme::apply(Appearance::Light);
    }

    // No tray named where none exists: both texts say where Talvoren waits on this desktop, and
    // follow a tray host that comes or goes between two showings.
    void whereTalvorenWaits_data()
    {
        // `trayHost` is the state at the first showing, and the test then turns it round. The two
        // rows therefore cover a host that goes and one that comes, and pin both wordings of both
        // texts.
        QTest::addColumn<bool>("trayHost");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("autoHelp");
        QTest::newRow("tray host") << true << "Talvoren тихо ждёт созвоны в трее"
                                   << "Записывать созвоны автоматически — выключается в меню Talvoren в трее";
        QTest::newRow("no tray host")
            << false << "Talvoren тихо ждёт созвоны в фоне — окно откроется из меню приложений"
            << "Записывать созвоны автоматически — выключается в панели Talvoren: меню «Файл» → «Панель Talvoren»";
    }

    void whereTalvorenWaits()
    {
        QFETCH(bool, trayHost);
        QFETCH(QString, waiting);
        QFETCH(QString, autoHelp);
        TrayHost tray;
        if (trayHost) {
            QVERIFY(tray.start());
            // A host is noticed through events from the X server, so its coming and going is
            // waited for and not read once.
            QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        } else {
            QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        }
        std::unique_ptr<GeneralSettings> shown = page();
        QVERIFY(shown);
        QCOMPARE(shown->loginRow()->subtitle(), waiting);
        EmptyLibrary empty(nullptr);
        empty.resize(900, 700);
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        QCOMPARE(empty.autoButton()->toolTip(), autoHelp);

        // The tray host goes (or comes): the next showing says so.
        if (trayHost) {
            tray.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        } else {
            QVERIFY(tray.start());
            QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        }
        // The same two windows are hidden and shown again, not rebuilt, so a text settled once at
        // construction would fail the comparisons below.
        shown->hide();
        shown->show();
        empty.hide();
        empty.show();
        QCOMPARE(shown->loginRow()->subtitle(), GeneralSettings::waitingText(!trayHost));
        QCOMPARE(empty.autoButton()->toolTip(), EmptyLibrary::autoHelpFor(!trayHost));
        tray.stop();
        // Waiting until the host is really gone matters to the next row, which may begin by
        // checking that there is no tray.
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 5000);
    }

    void thePageInBothSchemes()
    {
        double light = 0;
        // Light has to come first: its lightness is what the dark picture is measured against. In
        // the other order the dark page would be compared with 0 - 0.3, which no picture can be
        // below.
        for (const bool dark : {false, true}) {
            Theme::apply(dark ? Appearance::Dark : Appearance::Light);
            std::unique_ptr<GeneralSettings> shown = page();
            QVERIFY(shown);
            QVERIFY(shown->agentSection());
            // The size note comes after the page is shown; grabbing earlier would give a picture
            // without it.
            QTRY_VERIFY(shown->libraryRows()->folderLabel()->note());
            QVERIFY(shown->libraryRows()->folderLabel()->note()->contains(QStringLiteral("из них звук")));
            // Lets the layout and painting that the new note asked for happen before the grab.
            QApplication::processEvents();
            const QImage image = shown->grab().toImage();
            QVERIFY(!save(image, dark ? "page-dark" : "page-light").isEmpty());
            // A fixed distance and not merely "darker": with a light page at 0.9 the dark one has
            // to stay below 0.6.
            if (dark)
                QVERIFY2(lightness(image) < light - 0.3, "the dark page is not dark");
            else
                light = lightness(image);
        }
    }

    void theConfirmations_data()
    {
        QTest::addColumn<bool>("move");
        // The row names are also the names of the picture files, through currentDataTag().
        QTest::newRow("move-confirmation") << true;
        QTest::newRow("retention-confirmation") << false;
    }

    void theConfirmations()
    {
        QFETCH(bool, move);
        std::unique_ptr<GeneralSettings> shown = page();
        QVERIFY(shown);
        ConfirmationDialog *box = nullptr;
        if (move) {
            // The chooser answers inside this call, so the confirmation can be fetched right after
            // it.
            shown->location()->chooseLibraryFolder();
            box = shown->libraryRows()->moveConfirmation();
        } else {
            // Four of the meetings are older than 30 days; with none to expire there would be no
            // question and no box.
            shown->retention()->choose(30);
            box = shown->libraryRows()->retentionConfirmation();
        }
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->parentWidget(), shown->window());
        QVERIFY(box->isModal() || box->windowModality() == Qt::WindowModal);
        // Grabs the dialog alone; the page beneath it is not in the picture.
        const QImage image = box->grab().toImage();
        QVERIFY(!save(image, QString::fromLatin1(QTest::currentDataTag())).isEmpty());
        // At least, not exactly: on a scaled screen the image counts device pixels, so at a scale
        // of 2 it is twice as wide as the dialog.
        QVERIFY(image.width() >= ConfirmationDialog::width);
        // Turned down, so no move or deletion starts while the page is being taken apart.
        box->reject();
    }
};

QTEST_MAIN(TestGeneralScreens)
#include "tst_generalscreens.moc"
