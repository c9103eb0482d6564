// The step screens' own rules: the engine step's row and the line under its title in each state
// of the model, uv and the cloud's address, the link to uv's installation page and the install
// button; the browser step with a real hello reaching the bridge on loopback, the Yandex check
// over temporary search folders, and a program without its extension folder; the done step's
// cards and whether summaries will be written.

#include "engine/setup.h"
#include "onboarding/browserstep.h"
#include "onboarding/donestep.h"
#include "onboarding/enginestep.h"
#include "onboarding/onboardingmodel.h"
#include "onboardingbench.h"
#include "permissionsbench.h"
#include "manualclock.h"
#include "testmain.h"
#include "recording/bridge/browserbridge.h"
#include "recording/bridge/extensionid.h"
#include "recording/bridge/extensionlink.h"
#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "services/filemanager.h"
#include "services/keychain.h"
#include "services/reducemotion.h"
#include "ui/theme.h"
#include "ui/copybutton.h"
#include "ui/segmentedpicker.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGraphicsEffect>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using Step = OnboardingModel::Step;
using Job = OnboardingModel::Job;
using Trailing = EngineStep::Look::Trailing;
using Card = DoneStep::Card;

// Test data cells travel through Qt's meta-type system, so each custom type used in addColumn and
// QFETCH is declared here, at global scope and before its first use. Card is declared as the
// element type because its column holds a QList<Card>.
Q_DECLARE_METATYPE(EngineStep::Look::Trailing)
Q_DECLARE_METATYPE(OnboardingModel::Job)
Q_DECLARE_METATYPE(DoneStep::Card)

namespace {

// Stands in for the desktop's browser. QDesktopServices finds the handler slot by its name in the
// meta-object, so the class needs Q_OBJECT, and open must stay a slot that takes one QUrl.
class Links : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// Takes the place of the real file manager through FileManager::install, so a click on the folder
// button leaves a path in the list to compare instead of opening a window.
class RecordingFileManager : public FileManager {
public:
    void reveal(const QString &path) override { shown << path; }
    QStringList shown;
};

// Listening on port 0 makes the system pick an unused port. The probe closes when it goes out of
// scope, which leaves the number free for the bridge to bind right after.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One hello as the extension sends it, over a real connection; the bridge's answer status line.
QByteArray hello(quint16 port, const QByteArray &version)
{
    // The socket is driven by the blocking waitFor calls, so this thread's event loop does not run
    // during the exchange. The bridge has to answer without it.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // With no connection the result is empty, which can't equal a status line, so the caller's
    // comparison fails instead of hanging.
    if (!socket.waitForConnected(5000))
        return {};
    // The version goes into the JSON as it is, without escaping. A caller must not pass quotes or
    // backslashes, or the body stops being the object meant here.
    const QByteArray body = "{\"version\":\"" + version + "\"}";
    // Content-Length is counted from the finished body in bytes, so a longer version needs no
    // change here. The Origin header is built by the same function the program has for its
    // extension's origin.
    socket.write("POST /hello HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nOrigin: "
                 + extensionOrigin().toLatin1() + "\r\nContent-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    // Reading goes on until the other side closes the connection or stays silent for five seconds,
    // so an answer that comes in several pieces is put together before it is cut.
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    // Only the part before the first line break is kept: "HTTP/1.1 204 No Content\r\n…" becomes
    // "HTTP/1.1 204 No Content".
    return answer.left(answer.indexOf("\r\n"));
}

// The values fill Card in the order of its fields, so a change to that order must be repeated
// here. The last one defaults to false because just one row of the table, the one with a running
// preparation, needs it set.
Card card(const QString &icon, const QString &title, bool ok, const QString &state, Step fix, bool working = false)
{
    return {icon, title, ok, state, fix, working};
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Several tests replace static hooks (the https handler, the file manager, the
// reduced motion setting) or write to the standard defaults. A new test that does the same should
// put them back, since all tests share one process.
class TestOnboardingSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is one combination of inputs for EngineStep::look, followed by what the row on the
    // screen must show. An empty error or command stands for an absent one. Together the rows fix
    // which state wins when several hold at once.
    void engineRow_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("address");
        QTest::addColumn<Job>("job");
        QTest::addColumn<bool>("hasUV");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("command");
        QTest::addColumn<Trailing>("trailing");
        const QString info = "Один раз: дальше расшифровка начинается сразу";
        const QString running = "Можно идти дальше\u00A0— загрузка продолжится сама";
        const QString ready = "Всё на месте\u00A0— расшифровка начнётся сразу";
        // Here the command is broken after "&&" to fit the engine row. The done step's table has
        // the same command on a single line, so the two strings differ on purpose.
        const QString uv = "sudo apt install pipx &&\npipx install uv";
        QTest::newRow("no uv") << false << false << Job::idle() << false << false << info << "Сначала нужен uv" << uv
                               << Trailing::HowToInstall;
        // The missing tool outranks the old failure: "boom" is not shown, and the button offers
        // the way to install uv rather than a retry that would need it.
        QTest::newRow("no uv after a failure") << false << false << Job::failed("boom") << false << false << info
                                               << "Сначала нужен uv" << uv << Trailing::HowToInstall;
        // The cloud needs uv too. Even with an address set, the row looks the same as for local
        // recognition.
        QTest::newRow("no uv, cloud") << true << true << Job::idle() << false << false << info << "Сначала нужен uv" << uv
                                      << Trailing::HowToInstall;
        QTest::newRow("uv, not ready") << false << false << Job::idle() << true << false << info << QString() << QString()
                                       << Trailing::Install;
        QTest::newRow("running") << true << true << Job::running() << true << false << running << QString() << QString()
                                 << Trailing::Working;
        // A running job decides the note and the trailing part, but not the error: the request for
        // uv and its command stay visible beside the progress.
        QTest::newRow("running without uv") << false << false << Job::running() << false << false << running
                                            << "Сначала нужен uv" << uv << Trailing::Working;
        // With uv present the job's own message is shown word for word, and the trailing part
        // becomes a retry.
        QTest::newRow("failed") << false << false << Job::failed("error: no space") << true << false << info
                                << "error: no space" << QString() << Trailing::Retry;
        QTest::newRow("ready, cloud") << true << true << Job::idle() << true << true << ready << QString() << QString()
                                      << Trailing::Ready;
        // The address is false here and the note still says that all is in place, because local
        // recognition sends nothing. The next row has the same inputs except for the cloud, and
        // there the missing address changes the note.
        QTest::newRow("ready, local") << false << false << Job::idle() << true << true << ready << QString() << QString()
                                      << Trailing::Ready;
        // The components are in place, but the cloud has nowhere to send the sound.
        QTest::newRow("ready, cloud without an address")
            << true << false << Job::idle() << true << true << info << QString() << QString() << Trailing::Ready;
    }

    void engineRow()
    {
        QFETCH(bool, cloud);
        QFETCH(bool, address);
        QFETCH(Job, job);
        QFETCH(bool, hasUV);
        QFETCH(bool, ready);
        QFETCH(QString, note);
        QFETCH(QString, error);
        QFETCH(QString, command);
        QFETCH(Trailing, trailing);
        TempHome home;
        // look gets everything it decides on as arguments, so no widget or model has to be built
        // to check a state.
        const EngineStep::Look look = EngineStep::look(cloud, address, job, hasUV, ready);
        QCOMPARE(look.note.text, note);
        // The optional is folded into an empty string to match the table's QString() cells.
        // QCOMPARE treats a null and an empty QString as equal.
        QCOMPARE(look.error.value_or(QString()), error);
        QCOMPARE(look.command.value_or(QString()), command);
        QCOMPARE(look.trailing, trailing);
        // This expectation has no column of its own: the flag must follow the job alone, whatever
        // uv and readiness say.
        QCOMPARE(look.running, job.isRunning());
        // The explanation depends only on where recognition happens, so it is worked out from the
        // cloud column and holds for every row, failed and running ones included.
        QCOMPARE(look.why, cloud ? QString("Готовят звук к распознаванию\u00A0— меньше 100 МБ")
                                 : QString("Распознают речь прямо на этом компьютере\u00A0— около 3 ГБ"));
    }

    // The line under the title promises only what the program does itself, and names the server
    // of the cloud, or says that none is set.
    void engineSubtitle_data()
    {
        // A null cloudURL means that the setting is never written, while the row of spaces writes
        // a value that names no server. Both must end in the same "not set" line.
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("hasUV");
        QTest::addColumn<QString>("cloudURL");
        QTest::addColumn<QString>("subtitle");
        const QString notSet = "Облачный сервис не настроен: укажи адрес своего сервиса";
        // Only the host is named. The scheme and the path "/v1" are dropped.
        QTest::newRow("https") << true << true << "https://stt.example.org/v1" << "Звук распознаётся на сервере stt.example.org";
        QTest::newRow("https with a port") << true << true << "https://stt.example.org:8443/v1"
                                           << "Звук распознаётся на сервере stt.example.org:8443";
        // Plain http is accepted for loopback, where the sound does not leave the computer. The
        // row with http to another host below counts as having no address. This row also has no
        // uv, which the cloud's line does not mention.
        QTest::newRow("loopback http") << true << false << "http://127.0.0.1:8000"
                                       << "Звук распознаётся на сервере 127.0.0.1:8000";
        QTest::newRow("unset") << true << true << QString() << notSet;
        QTest::newRow("blank") << true << true << "   " << notSet;
        QTest::newRow("no address") << true << true << "not an address" << notSet;
        QTest::newRow("plain http elsewhere") << true << true << "http://stt.example.org" << notSet;
        // For local recognition the line depends on uv: with it the program promises to install
        // everything, without it the promise covers only the rest.
        QTest::newRow("local with uv") << false << true << QString()
                                       << "Расшифровка идёт прямо на этом компьютере, без облака. Всё нужное для неё "
                                          "поставлю сам.";
        QTest::newRow("local without uv") << false << false << QString()
                                          << "Расшифровка идёт прямо на этом компьютере, без облака. Сначала нужен "
                                             "uv\u00A0— остальное поставлю сам.";
    }

    void engineSubtitle()
    {
        QFETCH(bool, cloud);
        QFETCH(bool, hasUV);
        QFETCH(QString, cloudURL);
        QFETCH(QString, subtitle);
        TempHome home;
        // A failed QCOMPARE returns from the function before the reset at its end, so the defaults
        // are cleared here as well. Otherwise one row's address could reach the next.
        Defaults::resetStandard();
        // The check is for null, not for empty, so that the row of spaces really is stored and
        // goes through the address check.
        if (!cloudURL.isNull())
            Defaults::standard().set("cloudURL", cloudURL);
        // CloudAddress::isSet() reads the value just stored, so the setting must be written before
        // this call. The job and readiness are held at idle and not ready, because this test is
        // about the subtitle alone.
        QCOMPARE(EngineStep::look(cloud, CloudAddress::isSet(), Job::idle(), hasUV, false).subtitle, subtitle);
        Defaults::resetStandard();
    }

    void engineButtons()
    {
        TempHome home;
        QTemporaryDir dir;
        OnboardingBench bench(dir.path());
        Links links;
        // From here on https links go to the Links object, so the click below opens no browser.
        // The handler has to be removed before links is destroyed.
        QDesktopServices::setUrlHandler("https", &links, "open");
        {
            // The bench starts without uv, so this first step shows the link. The block ends its
            // life before the tools appear, and a second step is built for the other half of the
            // test.
            EngineStep step(bench.model());
            QCOMPARE(step.shown().trailing, Trailing::HowToInstall);
            auto *howTo = qobject_cast<QAbstractButton *>(step.trailing());
            QVERIFY(howTo);
            QCOMPARE(howTo->toolTip(), QString("Страница установки uv\u00A0— одна команда в терминале"));
            howTo->click();
            // The whole list is compared, so the click must open exactly one address, not merely
            // include the right one.
            QCOMPARE(links.opened, QList<QUrl>{QUrl("https://docs.astral.sh/uv/getting-started/installation/")});
        }
        QDesktopServices::unsetUrlHandler("https");

        // With uv: "Установить" starts the installation and the row says so at once.
        QVERIFY(bench.installTool("uv"));
        // Both tools are put in place before the second step is built, so it starts out offering
        // the installation.
        QVERIFY(bench.installTool("ffmpeg"));
        EngineStep step(bench.model());
        QCOMPARE(step.shown().trailing, Trailing::Install);
        qobject_cast<QAbstractButton *>(step.trailing())->click();
        // No events are processed between the click and these checks: the job must be running, and
        // the row must show it, by the time click() returns.
        QCOMPARE(bench.model().prepareJob(), Job::running());
        QCOMPARE(step.shown().trailing, Trailing::Working);
        QCOMPARE(step.shown().note.icon, QString("hourglass"));
        // The installation ends through the event loop, which this macro keeps running. Twenty
        // seconds replace the default five, so a slow machine does not fail the test.
        QTRY_VERIFY_WITH_TIMEOUT(!bench.model().prepareJob().isRunning(), 20000);
        // The stand-in uv succeeds without a word: the engine is ready.
        QCOMPARE(step.shown().trailing, Trailing::Ready);

        // The recognition picker stores the choice at once.
        const int version = bench.model().engineVersion();
        // The signal is emitted directly, as if the user had picked a segment: index 0 is the
        // cloud, 1 is this computer. One choice must raise the engine version by exactly one.
        Q_EMIT step.picker()->activated(0);
        QCOMPARE(Defaults::standard().string("recognition"), std::optional<QString>("cloud"));
        QCOMPARE(bench.model().engineVersion(), version + 1);
        Q_EMIT step.picker()->activated(1);
        QCOMPARE(Defaults::standard().string("recognition"), std::optional<QString>("local"));
        QCOMPARE(step.picker()->current(), 1);
    }

    // Only Yandex Browser changes the hint. Other browsers being installed must give the same text
    // as none at all.
    void yandexBrowser_data()
    {
        QTest::addColumn<QStringList>("launchers");
        QTest::addColumn<QString>("detail");
        QTest::newRow("installed") << QStringList{"yandex-browser"} << "В Яндекс Браузере\u00A0— browser://extensions";
        QTest::newRow("other browsers only") << QStringList{"google-chrome", "chromium"}
                                             << "В Chromium, Edge и Brave\u00A0— тот же адрес";
        QTest::newRow("none") << QStringList{} << "В Chromium, Edge и Brave\u00A0— тот же адрес";
    }

    void yandexBrowser()
    {
        QFETCH(QStringList, launchers);
        QFETCH(QString, detail);
        // The permission model's lookup over a folder of its own, read as the window's refresh
        // reads it.
        QTemporaryDir dir;
        PermissionsBench bench(dir.path());
        // The launchers must exist before the refresh, because the refresh is what reads them. The
        // step is built last and so finds the answer ready.
        QVERIFY(bench.installBrowsers(launchers));
        QVERIFY(bench.refresh());
        BrowserStep step(bench.extension(), bench.permissions(), BrowserStep::Places{dir.path()},
                         std::make_shared<ManualClock>());
        QCOMPARE(step.stepDetail(1), detail);
        QCOMPARE(step.stepTitle(3), QString("«Загрузить распакованное» → Ctrl+L"));
    }

    // The opposite order to the test above: the step exists first, shows the general hint, and
    // must replace it by itself once a later refresh finds the browser.
    void yandexBrowserFoundLater()
    {
        // The refresh of the window's showing ends after the screen was built.
        QTemporaryDir dir;
        PermissionsBench bench(dir.path());
        BrowserStep step(bench.extension(), bench.permissions(), BrowserStep::Places{}, std::make_shared<ManualClock>());
        QCOMPARE(step.stepDetail(1), QString("В Chromium, Edge и Brave — тот же адрес"));
        QVERIFY(bench.installBrowsers({"yandex-browser"}));
        QVERIFY(bench.refresh());
        QCOMPARE(step.stepDetail(1), QString("В Яндекс Браузере — browser://extensions"));
    }

    void extensionFolder()
    {
        QTemporaryDir dir;
        PermissionsBench permissions(dir.path());
        ExtensionLink &link = permissions.extension();
        // The test keeps its own shared pointer beside the installed one, so it can read what was
        // revealed after the click.
        auto files = std::make_shared<RecordingFileManager>();
        FileManager::install(files);

        BrowserStep::Places places;
        // filePath only builds the string. The step takes the folder as given in Places, which is
        // optional; an unset one is the case of the second step below.
        places.folder = dir.filePath("share/talvoren/extension");
        BrowserStep step(link, permissions.permissions(), places, std::make_shared<ManualClock>());
        QCOMPARE(step.stepDetail(3), QString("Вставь путь к папке расширения и нажми «Выбрать»"));
        // The two buttons copy the browser's extensions address and the folder's path, in that
        // order. Without a folder only the first is left.
        QCOMPARE(step.copyButtons().size(), 2);
        QCOMPARE(step.copyButtons().at(0)->value(), QString("chrome://extensions"));
        // The plain path, ready for the browser's folder dialog.
        QCOMPARE(step.copyButtons().at(1)->value(), *places.folder);
        QVERIFY(step.folderButton());
        QCOMPARE(step.folderButton()->toolTip(), QString("Показать папку расширения в файловом менеджере"));
        qobject_cast<QAbstractButton *>(step.folderButton())->click();
        QCOMPARE(files->shown, QStringList{*places.folder});

        // A program without its extension folder asks to be reinstalled and offers no buttons.
        BrowserStep bare(link, permissions.permissions(), BrowserStep::Places{}, std::make_shared<ManualClock>());
        QCOMPARE(bare.stepDetail(3), QString("Папка расширения не нашлась\u00A0— переустанови Talvoren"));
        QCOMPARE(bare.copyButtons().size(), 1);
        QVERIFY(!bare.folderButton());
        // The recording manager is taken out again, so later tests do not write into this one's
        // list.
        FileManager::install(nullptr);
    }

    // Follows a hello all the way: bytes over loopback into the bridge, through
    // BridgeWiring::hello into the link, and from the link to the status line of a step that is
    // already on screen.
    void aHelloTurnsTheLineGreen()
    {
        QTemporaryDir dir;
        PermissionsBench permissions(dir.path());
        ExtensionLink &link = permissions.extension();
        // Declared before the bridge and therefore destroyed after it, so the object given to the
        // wiring is there for as long as the bridge is.
        QObject context;
        const quint16 port = freePort();
        // The first callback drops its bytes, since this test sends nothing but a hello.
        BrowserBridge bridge([](const QByteArray &) {}, port);
        bridge.setHello(BridgeWiring::hello(&context, [&link](const std::optional<QString> &version) {
            link.saw(std::nullopt, version);
        }));
        // The hello is sent only once the bridge reports that it listens. Sent earlier, it could
        // be refused.
        QTRY_VERIFY(bridge.isListening());

        BrowserStep step(link, permissions.permissions(), BrowserStep::Places{}, std::make_shared<ManualClock>());
        step.show();
        QVERIFY(!step.status()->installed());
        QCOMPARE(step.status()->title(), QString("Жду сигнала от расширения…"));
        QCOMPARE(step.status()->detail(), QString("Поставишь\u00A0— строка позеленеет сама"));
        // Read as two sentences: the title's own ellipsis ends the first.
        QCOMPARE(step.status()->accessibleName(),
                 QString("Жду сигнала от расширения… Поставишь\u00A0— строка позеленеет сама."));

        // A version longer than any real one, with markup: kept cut and shown as it is.
        const QByteArray version = "2.5<b>" + QByteArray(200, 'x');
        QCOMPARE(hello(port, version), QByteArray("HTTP/1.1 204 No Content"));
        // The answer to the socket and the change on the screen are separate. hello() blocked this
        // thread, so the status line gets its turn only while this macro runs the event loop.
        QTRY_VERIFY(step.status()->installed());
        QCOMPARE(step.status()->title(), QString("Расширение подключено"));
        // The version sent has 206 characters: "2.5<b>" is 6 and 200 more follow. The first 100
        // are kept, that is "2.5<b>" and 94 times "x", and "<b>" must appear as text, not as
        // markup.
        QCOMPARE(step.status()->detail(),
                 "Имена спикеров придут со страницы созвона · версия " + QString::fromLatin1(version.left(100)));
        QCOMPARE(step.status()->accessibleName(), "Расширение подключено. Имена спикеров придут со страницы созвона · версия "
                                                      + QString::fromLatin1(version.left(100)) + ".");
        // The pulse belongs to waiting. Once connected, the line has to stand still.
        QVERIFY(!step.status()->pulsing());
    }

    // The extension line's turn to connected and a copy button's confirmation move on springs
    // and come to rest where reduced motion puts them at once; at rest nothing runs.
    void statusAndCopyMoveOnSpringsAndSettle_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    void statusAndCopyMoveOnSpringsAndSettle()
    {
        QFETCH(bool, reduce);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(reduce));
        // A failed check returns from the function early. The guard puts the setting back in that
        // case too, so other tests do not inherit this row's choice.
        const auto restore = qScopeGuard([] { ReduceMotion::install(nullptr); });

        ExtensionStatus status;
        status.show();
        QCOMPARE(status.dotColor(), Color::brandBlue());
        status.set(true, QStringLiteral("2.5"));
        // Checked before any event is processed: with motion the change has only begun, with
        // reduced motion it is already over.
        QCOMPARE(status.moving(), !reduce);
        // The texts are the new ones from the start; only their drawing fades.
        QCOMPARE(status.title(), QString("Расширение подключено"));
        QTRY_VERIFY(!status.moving());
        QCOMPARE(status.dotColor().rgba(), Color::success().current().rgba());
        QVERIFY(!status.pulsing());
        // The fade may leave its effect object behind, but not switched on: at rest the line is
        // drawn directly.
        QVERIFY(!status.graphicsEffect() || !status.graphicsEffect()->isEnabled());

        // The manual clock governs only how long the confirmation stays. The springs settle
        // without it being advanced, which is why the test waits for them with QTRY_VERIFY.
        auto clock = std::make_shared<ManualClock>();
        CopyButton copy(QStringLiteral("Скопировать путь"), QStringLiteral("/tmp/extension"), clock);
        copy.show();
        // Taken before the click, as the size the button must start from and come back to.
        const QSize resting = copy.sizeHint();
        // The same button changed while hidden shows its end at once: the size to come to.
        CopyButton twin(QStringLiteral("Скопировать путь"), QStringLiteral("/tmp/extension"), clock);
        twin.click();
        const QSize copiedSize = twin.sizeHint();
        // If both labels had the same size, the size checks below would pass without proving that
        // anything moved.
        QVERIFY(copiedSize != resting);

        copy.click();
        QCOMPARE(copy.text(), CopyButton::copiedText());
        QCOMPARE(copy.iconName(), QString("tick-02"));
        QCOMPARE(copy.labelChanging(), !reduce);
        // The text changes at once, but with motion the width has not moved yet right after the
        // click. It reaches the twin's size only when the spring rests.
        if (!reduce)
            QCOMPARE(copy.sizeHint(), resting);
        QTRY_VERIFY(!copy.labelChanging());
        QCOMPARE(copy.sizeHint(), copiedSize);

        // Moving the clock by exactly the confirmation time brings the old label back without a
        // real wait. The way back must animate, or not, by the same rule as the way there.
        clock->advance(CopyButton::defaultConfirmation);
        QCOMPARE(copy.text(), QString("Скопировать путь"));
        QCOMPARE(copy.labelChanging(), !reduce);
        QTRY_VERIFY(!copy.labelChanging());
        QCOMPARE(copy.sizeHint(), resting);
    }

    // The expected list has a fixed order: recording, recognition, summary, speaker names. The
    // rows mostly vary the recognition card, whose text depends on the missing tool, the cloud's
    // address, the preparation and the running job.
    void doneCards_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("address");
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<Job>("job");
        // The provider is stored as an int, so its enum needs no meta-type declaration. The test
        // casts it back.
        QTest::addColumn<int>("provider");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<bool>("extension");
        QTest::addColumn<QList<Card>>("cards");
        const Card recordingOff = card("mic-01", "Запись", false, "Нужны разрешения", Step::Permissions);
        const Card recordingOn = card("mic-01", "Запись", true, "Микрофон и звук разрешены", Step::Permissions);
        const Card namesOff = card("user-multiple", "Имена спикеров", false, "Без расширения", Step::Browser);
        const Card namesOn = card("user-multiple", "Имена спикеров", true, "Расширение подключено", Step::Browser);
        const Card summaryOff = card("note-01", "Резюме", false, "Только стенограмма", Step::Summary);
        const QString noUv = "Нет uv — sudo apt install pipx && pipx install uv";
        // The command stays whole on one line of the card.
        const QString noUvCard = "Нет uv";
        QTest::newRow("nothing set up")
            << false << false << false << false << noUv << Job::idle() << int(SummaryProvider::OpenAI) << false << false
            << QList<Card>{recordingOff, card("cpu", "Распознавание", false, noUvCard, Step::Engine), summaryOff,
                           namesOff};
        // This message reaches the card whole, unlike the one about uv, which is cut to "Нет uv"
        // because the command after it is too long for a card.
        QTest::newRow("no ffmpeg") << true << false << false << false << "Нет ffmpeg — поставь его в настройках"
                                   << Job::idle() << int(SummaryProvider::OpenAI) << false << false
                                   << QList<Card>{recordingOn,
                                                  card("cpu", "Распознавание", false,
                                                       "Нет ffmpeg — поставь его в настройках", Step::Engine),
                                                  summaryOff, namesOff};
        // The components are prepared here, yet the card is not ok: without an address the cloud
        // can't be used, and that is what it names.
        QTest::newRow("cloud without an address")
            << true << true << false << true << QString() << Job::idle() << int(SummaryProvider::OpenAI) << false << false
            << QList<Card>{recordingOn, card("cpu", "Talvoren Cloud", false, "Не указан адрес сервиса", Step::Engine),
                           summaryOff, namesOff};
        QTest::newRow("cloud with an address, not built yet")
            << true << true << true << false << QString() << Job::idle() << int(SummaryProvider::Cloud) << true << false
            << QList<Card>{recordingOn, card("cpu", "Talvoren Cloud", false, "Соберётся при первой записи", Step::Engine),
                           card("note-01", "Резюме", true, "Через Talvoren Cloud", Step::Summary), namesOff};
        // Being prepared earlier is not enough. The missing tool wins and the card turns back to
        // not ok.
        QTest::newRow("prepared, but uv went away")
            << true << false << false << true << noUv << Job::idle() << int(SummaryProvider::OpenAI) << false << false
            << QList<Card>{recordingOn, card("cpu", "Распознавание", false, noUvCard, Step::Engine), summaryOff,
                           namesOff};
        // The only row whose card is marked as working. It is still not ok, since the preparation
        // has not finished.
        QTest::newRow("preparing") << true << false << false << false << QString() << Job::running()
                                   << int(SummaryProvider::Cloud) << true << true
                                   << QList<Card>{recordingOn,
                                                  card("cpu", "Распознавание", false,
                                                       "Готовится\u00A0— можно пользоваться", Step::Engine, true),
                                                  card("note-01", "Резюме", true, "Через Talvoren Cloud", Step::Summary),
                                                  namesOn};
        // The failure's text "x" is not shown here. The card reads the same as with no attempt at
        // all, because the components will be built at the first recording.
        QTest::newRow("failed preparation") << true << false << false << false << QString() << Job::failed("x")
                                            << int(SummaryProvider::OpenRouter) << true << false
                                            << QList<Card>{recordingOn,
                                                           card("cpu", "Распознавание", false,
                                                                "Соберётся при первой записи", Step::Engine),
                                                           card("note-01", "Резюме", true, "Через OpenRouter",
                                                                Step::Summary),
                                                           namesOff};
        QTest::newRow("ready") << true << false << false << true << QString() << Job::idle() << int(SummaryProvider::OpenAI)
                               << true << true
                               << QList<Card>{recordingOn,
                                              card("cpu", "Распознавание", true, "Готов к расшифровке", Step::Engine),
                                              card("note-01", "Резюме", true, "Через OpenAI", Step::Summary), namesOn};
    }

    void doneCards()
    {
        QFETCH(bool, granted);
        QFETCH(bool, cloud);
        QFETCH(bool, address);
        QFETCH(bool, prepared);
        QFETCH(QString, missing);
        QFETCH(Job, job);
        QFETCH(int, provider);
        QFETCH(bool, summary);
        QFETCH(bool, extension);
        QFETCH(QList<Card>, cards);
        DoneStep::Facts facts;
        facts.recordingGranted = granted;
        facts.recognition = cloud ? Recognition::Cloud : Recognition::Local;
        facts.cloudAddress = address;
        facts.prepared = prepared;
        // The field is set only for a non-null cell, so that "nothing is missing" reaches cards()
        // as an unset value rather than an empty message.
        if (!missing.isNull())
            facts.missing = missing;
        facts.job = job;
        facts.provider = SummaryProvider::Value(provider);
        facts.hasSummary = summary;
        facts.extensionSeen = extension;
        // Whole lists are compared, so the order of the cards and the step each one leads to are
        // checked together with the texts.
        QCOMPARE(DoneStep::cards(facts), cards);
    }

    // The recording card names what stands in the way: permissions, or the sound server that is
    // not running at all.
    void theRecordingCardNamesTheCause_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("noServer");
        QTest::addColumn<QString>("state");
        QTest::newRow("granted") << true << false << "Микрофон и звук разрешены";
        QTest::newRow("refused") << false << false << "Нужны разрешения";
        QTest::newRow("no sound server") << false << true << "Звуковой сервер не запущен";
    }

    void theRecordingCardNamesTheCause()
    {
        QFETCH(bool, granted);
        QFETCH(bool, noServer);
        QFETCH(QString, state);
        // Only the two facts in question are set. The others keep their defaults, which is enough
        // because just the first card is read.
        DoneStep::Facts facts;
        facts.recordingGranted = granted;
        facts.soundServerMissing = noServer;
        const DoneStep::Card card = DoneStep::cards(facts).first();
        QCOMPARE(card.title, QStringLiteral("Запись"));
        QCOMPARE(card.ok, granted);
        QCOMPARE(card.state, state);
        // Both causes lead to the same step, so a sound server that is not running also sends the
        // user to the permissions.
        QCOMPARE(card.fix, OnboardingModel::Step::Permissions);
    }

    // A summary needs either a usable cloud address or a key for the chosen provider. The key
    // counts as soon as it is typed, and spaces alone do not count.
    void hasSummary_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("cloudURL");
        QTest::addColumn<bool>("expected");
        QTest::newRow("cloud with an address") << "cloud" << QString() << QString() << "https://llm.example.org" << true;
        QTest::newRow("cloud without one") << "cloud" << QString() << QString() << QString() << false;
        QTest::newRow("cloud with one it cannot use") << "cloud" << QString() << QString() << "ftp://llm.example.org"
                                                      << false;
        QTest::newRow("key typed, not stored") << "openAI" << "sk-1" << QString() << QString() << true;
        QTest::newRow("key stored") << "openRouter" << QString() << "sk-or-1" << QString() << true;
        QTest::newRow("only spaces typed") << "openAI" << "   " << QString() << QString() << false;
        // The key is stored for OpenRouter while OpenAI is chosen, so it must not count.
        QTest::newRow("another provider's key") << "openAI" << QString() << "sk-or-1" << QString() << false;
    }

    void hasSummary()
    {
        QFETCH(QString, provider);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, cloudURL);
        QFETCH(bool, expected);
        TempHome home;
        QTemporaryDir dir;
        OnboardingBench bench(dir.path());
        if (!cloudURL.isNull())
            Defaults::standard().set("cloudURL", cloudURL);
        // The stored key goes under "openrouter" whatever provider the row selects. That is what
        // sets the stored-key row apart from the row with another provider's key.
        if (!stored.isNull())
            Keychain::write("openrouter", stored);
        // fromRaw's result is dereferenced without a check, so the provider column may hold only
        // raw names it knows.
        bench.model().setProvider(*SummaryProvider::fromRaw(provider));
        bench.model().setKey(typed);
        QCOMPARE(DoneStep::hasSummary(bench.model()), expected);
    }

    void cardsLeadBackUnlessSetUp()
    {
        TempHome home;
        QTemporaryDir dir;
        OnboardingBench bench(dir.path());
        // Refusing system audio makes the recording card unfinished. The refresh is needed for the
        // permission model to notice the change.
        bench.permissions().setSystemAudio(false);
        QVERIFY(bench.permissions().refresh());
        bench.model().go(Step::Done);
        QTRY_COMPARE(bench.model().step(), Step::Done);
        // A hello without a version is enough to count as connected, so the names card is the
        // finished one in this test.
        bench.extension().saw(std::nullopt, std::nullopt);
        DoneStep step(bench.model(), bench.permissions().permissions(), bench.recorder(), bench.extension(),
                      bench.clock);
        step.resize(880, 492);
        step.show();
        const QList<QAbstractButton *> cards = step.cardButtons();
        QCOMPARE(cards.size(), 4);
        QCOMPARE(cards[0]->accessibleName(), QString("Запись: Нужны разрешения"));
        QCOMPARE(cards[0]->toolTip(), QString("Вернуться и настроить"));
        // Set up: no way back, the state as its tooltip.
        QCOMPARE(cards[3]->toolTip(), QString("Расширение подключено"));
        QTest::mouseClick(cards[3], Qt::LeftButton, {}, cards[3]->rect().center());
        // Going to another step takes effect through the event loop, as the QTRY_COMPARE calls
        // around show. Events are processed here so that a wrongly started move would have a
        // chance to show before the check.
        QCoreApplication::processEvents();
        QCOMPARE(bench.model().step(), Step::Done);
        QTest::mouseClick(cards[0], Qt::LeftButton, {}, cards[0]->rect().center());
        QTRY_COMPARE(bench.model().step(), Step::Permissions);
        // The model records the direction as well: leaving through a card is a move back, not
        // forward.
        QVERIFY(!bench.model().forward());
        // Granted while the step shows: the card follows.
        bench.permissions().setSystemAudio(true);
        QVERIFY(bench.permissions().refresh());
        QCOMPARE(step.shown().at(0).state, QString("Микрофон и звук разрешены"));
    }
};

// Links and the test class declare Q_OBJECT in this source file rather than in a header, so moc's
// output has to be included here, after both definitions.
QTEST_MAIN(TestOnboardingSteps)
#include "tst_onboardingsteps.moc"
