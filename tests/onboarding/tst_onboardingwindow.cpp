// The onboarding window as the user drives it: the step bar's control for every state of the
// conditions, Return and Ctrl+[, Tab in the order the window is drawn, the first run from welcome
// to done by Return alone, the end of
// onboarding, the restart of a repeated onboarding, and the sounds of the welcome, done and
// sound-switch pieces (through a fake output).

#include "engine/setup.h"
#include "fakesoundoutput.h"
#include "onboarding/donestep.h"
#include "onboarding/onboardingbar.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/soundtoggle.h"
#include "onboarding/stepstage.h"
#include "onboarding/summarystep.h"
#include "onboarding/welcomestep.h"
#include "onboardingbench.h"
#include "recording/bridge/extensionlink.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "services/keychain.h"
#include "services/settings.h"
#include "services/windowhandoff.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "ui/buttonstyles.h"
#include "ui/toggleswitch.h"
#include "ui/unsavedsettingline.h"
#include "unwritablefile.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Step = OnboardingModel::Step;
using Kind = OnboardingBar::Action::Kind;

// addColumn, operator<< and QFETCH carry table values through Qt's meta-type system, and these
// declarations make the three types known to it. They stand outside the anonymous namespace
// because the macro specialises a Qt template.
Q_DECLARE_METATYPE(OnboardingModel::Step)
Q_DECLARE_METATYPE(OnboardingBar::Action::Kind)
Q_DECLARE_METATYPE(OnboardingBar::Conditions)

namespace {

const QString nextHelp = QStringLiteral("Следующий шаг (Return)");
const QString permissionsHelp =
    QStringLiteral("Без микрофона и системного звука запись не начнётся\u00A0— разрешишь потом в настройках");
const QString summaryHelp = QStringLiteral("Будет только стенограмма\u00A0— ключ можно добавить потом в настройках");
const QString browserHelp = QStringLiteral("Спикеров разметит распознавание\u00A0— «Спикер 1», «Спикер 2»");
// The how-it-works step's warning as a screen reader reads it: its title, then its text.
const QString warning = QStringLiteral("Предупреждай собеседников. Они не видят, что идёт запись. Скажи им\u00A0— а где "
                                       "закон требует согласия всех, спроси его.");
// The two held texts belong to the rows where a cloud service is chosen but its address is still
// missing. The button is then Next, but held, and its help says what has to be filled in first.
const QString engineHeldHelp = QStringLiteral("Сначала укажи адрес сервиса\u00A0— или выбери «На этом компьютере»");
const QString summaryHeldHelp = QStringLiteral("Сначала укажи адрес сервиса\u00A0— или выбери OpenAI или OpenRouter");

// A home, a bench and its window, shown and active.
struct Rig {
    // The bench takes the path of `dir`, which works only because `dir` is declared, and so
    // constructed, before `bench`.
    Rig() : bench(dir.path())
    {
        Setup::Services services;
        // All three services point at the loopback address, so a request made through them stays
        // on this machine whatever a test clicks.
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        services.openAI = services.openRouter = services.huggingFace = nowhere;
        Setup::setServices(services);
    }
    // Setup keeps the service addresses outside the Rig, so they have to be put back here or the
    // next test would inherit them. This body runs before the members are destroyed.
    ~Rig() { Setup::resetServices(); }

    // Focus and key tests need an active window, as Qt gives the keyboard focus only within one. A
    // test calls this before it sends keys or asks which widget has the focus.
    OnboardingWindow &show()
    {
        OnboardingWindow &w = bench.window();
        w.show();
        QApplication::setActiveWindow(&w);
        static_cast<void>(QTest::qWaitForWindowActive(&w));
        return w;
    }

    // Goes to `step` the way the bar does and waits until its screen is up.
    void goTo(Step step)
    {
        // The step may change only after go() has returned, hence the wait. settle() then finishes
        // the transition, so callers can take window().screen() as the screen of the new step. A
        // QTRY_COMPARE that fails returns from goTo alone: the calling test runs on with the old
        // step.
        bench.model().go(step);
        QTRY_COMPARE(bench.model().step(), step);
        bench.window().settle();
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the home and the directory exist before the bench and outlast it.
    TempHome home;
    QTemporaryDir dir;
    OnboardingBench bench;
};

} // namespace

// Each slot with a _data twin runs once per table row, the others once. A test builds its own Rig
// as a local, so window, model and home are new each time; what the Rig does not own (sound
// output, window opener) is set and cleared by init and cleanup.
class TestOnboardingWindow : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeSoundOutput> m_sounds;
    // Ids of the windows the code under test asked to open, in order. A test that finishes
    // onboarding expects exactly one entry, "main", so a second request would fail it too.
    QStringList m_opened;

private Q_SLOTS:
    // QtTest calls this before each test and each table row, so sound counts and opened windows
    // start from nothing. The fake output is shared: Sound plays into it while the tests read its
    // counts through m_sounds.
    void init()
    {
        m_sounds = std::make_shared<FakeSoundOutput>();
        Sound::setOutput(m_sounds);
        WindowHandOff::reset();
        m_opened.clear();
        WindowHandOff::setOpener([this](const QString &id) { m_opened << id; });
    }

    // Runs after each test or row, also after a failed one, when the test's Rig is already gone.
    // The opener captures `this`, so it must not stay behind once this object is destroyed.
    void cleanup()
    {
        Sound::setOutput(nullptr);
        WindowHandOff::reset();
    }

    // One row for each case of step and conditions. Where a row sets flags that belong to other
    // steps, it shows that they do not influence this one.
    void barAction_data()
    {
        using C = OnboardingBar::Conditions;
        QTest::addColumn<Step>("step");
        QTest::addColumn<C>("conditions");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("onReturn");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("skipToo");
        // Builds conditions from a list of member pointers: when({&C::hasKey}) is a default
        // Conditions with hasKey set to true. A row thus names only what differs from the default.
        const auto when = [](std::initializer_list<bool C::*> set) {
            C c;
            for (bool C::*flag : set)
                c.*flag = true;
            return c;
        };
        // Everything favourable at once, with keyRefused left out. The welcome and done rows use
        // it to show that the step alone decides there: no condition brings a bar button back.
        const C all = when({&C::recording, &C::hasKey, &C::cloudRecognition, &C::cloudSummaries, &C::cloudAddress,
                            &C::extension});
        QTest::newRow("welcome: own button") << Step::Welcome << all << Kind::None << QString() << false << false << false;
        QTest::newRow("how") << Step::How << C{} << Kind::Next << nextHelp << true << false << false;
        QTest::newRow("permissions granted") << Step::Permissions << when({&C::recording}) << Kind::Next << nextHelp << true
                                             << false << false;
        // A key and the extension are there, yet only `recording` counts on this step. This is the
        // one Skip row where Return does nothing: passing without permissions takes a deliberate
        // click.
        QTest::newRow("permissions missing: skip, no Return")
            << Step::Permissions << when({&C::hasKey, &C::extension}) << Kind::Skip << permissionsHelp << false << false
            << false;
        QTest::newRow("engine, local") << Step::Engine << C{} << Kind::Next << nextHelp << true << false << false;
        QTest::newRow("engine, cloud with an address")
            << Step::Engine << when({&C::cloudRecognition, &C::cloudAddress}) << Kind::Next << nextHelp << true << false
            << false;
        // Held is not a kind of its own: the action stays Next, with `held` set, Return off and a
        // help text that names the missing address.
        QTest::newRow("engine, cloud without an address: held")
            << Step::Engine << when({&C::cloudRecognition, &C::cloudSummaries}) << Kind::Next << engineHeldHelp << false
            << true << false;
        QTest::newRow("summary with a key") << Step::Summary << when({&C::hasKey}) << Kind::Next << nextHelp << true
                                            << false << false;
        // cloudAddress is set, but cloudSummaries is not, so the address does not stand in for a
        // key here. Unlike on the permissions step, Return may skip.
        QTest::newRow("summary without a key")
            << Step::Summary << when({&C::recording, &C::extension, &C::cloudRecognition, &C::cloudAddress}) << Kind::Skip
            << summaryHelp << true << false << false;
        // The one row with skipToo: a key is present, so Next stays and keeps Return, and Skip
        // appears next to it as the way on without that key.
        QTest::newRow("summary, a refused key: skip beside next")
            << Step::Summary << when({&C::hasKey, &C::keyRefused}) << Kind::Next << nextHelp << true << false << true;
        QTest::newRow("summary, cloud with an address")
            << Step::Summary << when({&C::cloudSummaries, &C::cloudAddress}) << Kind::Next << nextHelp << true << false
            << false;
        // With cloud summaries chosen only the address counts. hasKey is set as well and does not
        // release the button.
        QTest::newRow("summary, cloud without an address: held")
            << Step::Summary << when({&C::cloudSummaries, &C::cloudRecognition, &C::hasKey}) << Kind::Next
            << summaryHeldHelp << false << true << false;
        QTest::newRow("browser heard from") << Step::Browser << when({&C::extension}) << Kind::Next << nextHelp << true
                                            << false << false;
        QTest::newRow("browser waiting") << Step::Browser << when({&C::recording, &C::hasKey, &C::cloudSummaries})
                                         << Kind::Skip << browserHelp << true << false << false;
        QTest::newRow("done: own button") << Step::Done << all << Kind::None << QString() << false << false << false;
    }

    // Calls the static action() directly, with no window or model, so the rule is checked apart
    // from the widgets that show it. barFollowsTheConditionsLive covers the connection between the
    // two.
    void barAction()
    {
        QFETCH(Step, step);
        QFETCH(OnboardingBar::Conditions, conditions);
        QFETCH(Kind, kind);
        QFETCH(QString, help);
        QFETCH(bool, onReturn);
        QFETCH(bool, held);
        QFETCH(bool, skipToo);
        const OnboardingBar::Action action = OnboardingBar::action(step, conditions);
        QCOMPARE(action.kind, kind);
        QCOMPARE(action.help, help);
        QCOMPARE(action.onReturn, onReturn);
        QCOMPARE(action.held, held);
        QCOMPARE(action.skipToo, skipToo);
        // skipHelp is filled only when Skip stands beside Next. When Skip is the action itself,
        // its text is in `help` and skipHelp must be empty.
        QCOMPARE(action.skipHelp, skipToo ? summaryHelp : QString());
    }

    // Changes conditions while a step is already on screen and expects the bar to follow without a
    // change of step.
    void barFollowsTheConditionsLive()
    {
        Rig rig;
        rig.show();
        OnboardingBar *bar = rig.bench.window().bar();
        rig.bench.permissions().setMicrophone(false);
        // refresh() has to return true here, where a permission was just taken away, as well as in
        // aFirstRunByReturnAlone, where nothing was changed. Its result therefore says nothing
        // about whether the permissions are granted.
        QVERIFY(rig.bench.permissions().refresh());
        rig.goTo(Step::Permissions);
        QCOMPARE(bar->current().kind, Kind::Skip);
        QVERIFY(bar->skipButton()->isVisible());
        QCOMPARE(bar->skipButton()->toolTip(), permissionsHelp);
        rig.bench.permissions().setMicrophone(true);
        QVERIFY(rig.bench.permissions().refresh());
        QCOMPARE(bar->current().kind, Kind::Next);
        QVERIFY(bar->nextButton()->isVisible());
        QVERIFY(!bar->skipButton()->isVisible());

        rig.bench.model().setProvider(SummaryProvider::OpenAI);
        rig.goTo(Step::Summary);
        // The welcome and done steps are counted too: Welcome 1, How 2, Permissions 3, Engine 4,
        // Summary 5, Browser 6, Done 7.
        QCOMPARE(bar->dots()->accessibleName(), QString("Шаг 5 из 7"));
        QCOMPARE(bar->current().kind, Kind::Skip);
        // A key of nothing but spaces counts as no key, so the bar must still offer Skip.
        rig.bench.model().setKey("   ");
        QCOMPARE(bar->current().kind, Kind::Skip);
        rig.bench.model().setKey("sk-1");
        QCOMPARE(bar->current().kind, Kind::Next);

        rig.goTo(Step::Browser);
        QCOMPARE(bar->current().kind, Kind::Skip);
        // One sign from the extension is enough to turn Skip into Next, even with no value for the
        // first argument.
        rig.bench.extension().saw(std::nullopt, QStringLiteral("1.0"));
        QCOMPARE(bar->current().kind, Kind::Next);
    }

    // Back has two ways in, the shortcut and the button, and both must lead to the step before.
    // The test goes Engine, Permissions, How: first by Ctrl+[, then by a click.
    void backButtonAndCtrlBracket()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        OnboardingBar *bar = window.bar();
        QVERIFY(!bar->backShown());
        QCOMPARE(bar->backButton()->toolTip(), QString("Предыдущий шаг (Ctrl+[)"));
        // Nothing before the first step.
        QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
        // A change of step can arrive as a posted event. Without this the next check could pass
        // merely because the move had not been delivered yet.
        QCoreApplication::processEvents();
        QCOMPARE(rig.bench.model().step(), Step::Welcome);

        rig.goTo(Step::Engine);
        QVERIFY(bar->backShown());
        QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
        // The direction is already set when the key press returns, while the step itself is waited
        // for on the next line. The transition needs the direction to know from which side the new
        // screen comes.
        QVERIFY(!rig.bench.model().forward());
        QTRY_COMPARE(rig.bench.model().step(), Step::Permissions);
        // Going back, the new screen comes in from the left.
        QVERIFY(window.stage()->isMoving());
        QCOMPARE(StepShift::at(0, true, false, false).x, -44.0);
        // Ends the running transition, so the click below starts from a window at rest.
        window.settle();
        bar->backButton()->click();
        QTRY_COMPARE(rig.bench.model().step(), Step::How);
    }

    // Tab walks a step as it is drawn, from the top: the sound switch in the window's corner,
    // the step's own controls, then the bar at the foot; round again from there.
    void tabWalksTheStepInScreenOrder_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QStringList>("order");
        // Only two stops: the bar shows no back button on the first step and has no action of its
        // own there, as the step brings its own button.
        QTest::newRow("welcome") << Step::Welcome << QStringList{QStringLiteral("Выключить звуки"), QStringLiteral("Начать")};
        // The warning is a stop of its own: it is to be heard.
        QTest::newRow("how it works") << Step::How
                                      << QStringList{QStringLiteral("Выключить звуки"),
                                                     warning, QStringLiteral("Назад"),
                                                     QStringLiteral("Дальше")};
    }

    // Presses Tab and notes the name of each focused widget until the first name comes round
    // again. On the how-it-works step that is sound switch, warning, back, next; the fifth Tab
    // reads the sound switch and ends the walk.
    void tabWalksTheStepInScreenOrder()
    {
        QFETCH(Step, step);
        QFETCH(QStringList, order);
        Rig rig;
        OnboardingWindow &window = rig.show();
        rig.goTo(step);
        // What has the keyboard, by the name a screen reader reads.
        const auto said = [] {
            QWidget *focused = QApplication::focusWidget();
            return focused ? QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name) : QString();
        };
        // From nothing, as the window opens with no control chosen yet.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QStringList walked;
        // The limit keeps a Tab chain that never returns to its first stop from looping for ever.
        // Such a walk ends with up to 20 names and fails the comparison.
        for (int i = 0; i < 20; ++i) {
            // Before the first Tab no widget has the focus, so the key goes to the window itself;
            // from then on it goes to the focused widget, as real keys do.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget *>(&window),
                            Qt::Key_Tab);
            if (!walked.isEmpty() && said() == walked.first())
                break;
            walked << said();
        }
        QCOMPARE(walked, order);
    }

    // A step that comes has the keyboard, as a wizard's page has: a screen reader reads it by the
    // step's title and explanation, Tab goes on to the step's first control and Shift+Tab back to
    // what stands above it; the control that moved on, gone with its step, holds nothing.
    void aNewStepHasTheKeyboard_data()
    {
        // `next` is the accessible name of the first stop after the screen itself. On the
        // how-it-works step that is the warning, a text and not a button.
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("next");
        QTest::newRow("how it works") << Step::How << QStringLiteral("Как это работает")
                                      << warning;
        QTest::newRow("recognition") << Step::Engine << QStringLiteral("Распознавание")
                                     << QStringLiteral("Где распознавать");
    }

    void aNewStepHasTheKeyboard()
    {
        QFETCH(Step, step);
        QFETCH(QString, title);
        QFETCH(QString, next);
        Rig rig;
        OnboardingWindow &window = rig.show();
        rig.goTo(step);
        // No key was pressed and no focus set since the step came: the window itself must have
        // moved the focus to the screen.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.screen()));
        QAccessibleInterface *page = QAccessible::queryAccessibleInterface(window.screen());
        QCOMPARE(page->role(), QAccessible::Pane);
        QCOMPARE(page->text(QAccessible::Name), title);
        QCOMPARE(page->text(QAccessible::Description), window.screen()->text());
        const auto said = [] {
            QWidget *focused = QApplication::focusWidget();
            return focused ? QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name) : QString();
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(said(), next);
        // Tab has moved the focus into the step, so it is put back on the screen before the
        // opposite direction is tried.
        window.screen()->setFocus(Qt::OtherFocusReason);
        // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier, so the test sends
        // it in that form.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(said(), QStringLiteral("Выключить звуки"));
    }

    // An entering screen is displaced by what is left of the progress, a leaving one by the
    // progress made. Half way in, 0.5 of the way remains: x is 44 * 0.5 = 22, blur 10 * 0.5 = 5,
    // opacity 0.5. Going back flips the sign of x; reduced motion sets x and blur to 0 and leaves
    // the opacity as it is.
    void stepShift_data()
    {
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<bool>("entering");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<qreal>("x");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("forward, new screen starts right") << 0.0 << true << true << false << 44.0 << 10.0 << 0.0;
        QTest::newRow("forward, old screen ends left") << 1.0 << false << true << false << -44.0 << 10.0 << 0.0;
        QTest::newRow("back, new screen starts left") << 0.0 << true << false << false << -44.0 << 10.0 << 0.0;
        QTest::newRow("back, old screen ends right") << 1.0 << false << false << false << 44.0 << 10.0 << 0.0;
        QTest::newRow("half way in") << 0.5 << true << true << false << 22.0 << 5.0 << 0.5;
        QTest::newRow("at rest") << 1.0 << true << true << false << 0.0 << 0.0 << 1.0;
        QTest::newRow("reduced motion: a fade only") << 0.0 << true << true << true << 0.0 << 0.0 << 0.0;
        QTest::newRow("reduced motion, half way out") << 0.5 << false << false << true << 0.0 << 0.0 << 0.5;
    }

    // at() depends on its arguments alone, so no window or clock is needed. QCOMPARE allows qreal
    // values a small relative difference, which shrinks to nothing around zero: an expected 0.0
    // must come out as exactly zero.
    void stepShift()
    {
        QFETCH(qreal, progress);
        QFETCH(bool, entering);
        QFETCH(bool, forward);
        QFETCH(bool, reduce);
        QFETCH(qreal, x);
        QFETCH(qreal, blur);
        QFETCH(qreal, opacity);
        const StepShift::State s = StepShift::at(progress, entering, forward, reduce);
        QCOMPARE(s.x, x);
        QCOMPARE(s.blur, blur);
        QCOMPARE(s.opacity, opacity);
    }

    void returnFollowsTheBar()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        // One missing permission is enough: the microphone is left as the bench has it, and Return
        // must still not leave the step.
        rig.bench.permissions().setSystemAudio(false);
        QVERIFY(rig.bench.permissions().refresh());
        rig.goTo(Step::Permissions);
        window.pressReturn();
        QCoreApplication::processEvents();
        QCOMPARE(rig.bench.model().step(), Step::Permissions);

        // An empty key: Return skips and stores nothing.
        rig.bench.model().setProvider(SummaryProvider::OpenAI);
        rig.goTo(Step::Summary);
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_COMPARE(rig.bench.model().step(), Step::Browser);
        // setProvider changed only the model. A skipped step leaves no trace in the defaults, so
        // the provider picked above must not be found there.
        QCOMPARE(Defaults::standard().string("summaryProvider"), std::nullopt);
    }

    // The focused button is what Return presses, as Space does: "Назад" goes back, "Дальше" on,
    // the sound switch flips the sounds and leaves the step where it is. Where no button holds
    // the keyboard (the step, as it comes), Return takes the bar's default.
    void returnPressesTheFocusedButton_data()
    {
        // The widget is named by a string because the table is filled before any window exists;
        // the test turns the name into a widget of its own Rig.
        QTest::addColumn<QString>("focused");
        QTest::addColumn<Step>("after");
        QTest::addColumn<bool>("soundsOn");
        QTest::newRow("«Назад»") << "back" << Step::Welcome << true;
        QTest::newRow("«Дальше»") << "next" << Step::Permissions << true;
        QTest::newRow("the sound switch") << "sound" << Step::How << false;
        QTest::newRow("the step") << "step" << Step::Permissions << true;
    }

    // Starts on How, which has a step on either side, so back, forward and staying put lead to
    // three different results: Welcome, Permissions and How.
    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, focused);
        QFETCH(Step, after);
        QFETCH(bool, soundsOn);
        Rig rig;
        OnboardingWindow &window = rig.show();
        rig.goTo(Step::How);
        QWidget *target = focused == QLatin1String("back") ? static_cast<QWidget *>(window.bar()->backButton())
            : focused == QLatin1String("next")              ? static_cast<QWidget *>(window.bar()->nextButton())
            : focused == QLatin1String("sound")             ? static_cast<QWidget *>(window.soundToggle())
                                                            : static_cast<QWidget *>(window.screen());
        target->setFocus(Qt::TabFocusReason);
        QVERIFY(target->hasFocus());
        // The starting point for the rows: with sounds on, one press must give false for the sound
        // switch and leave true for the others.
        QVERIFY(window.soundToggle()->soundsOn());
        // The key goes where X sends it: to the widget that has the keyboard.
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_COMPARE(window.soundToggle()->soundsOn(), soundsOn);
        QCOMPARE(Settings::uiSounds(), soundsOn);
        // A move to another step comes once the press has returned.
        QTRY_COMPARE(rig.bench.model().step(), after);
        // Catches one key press acting twice. If both the focused «Дальше» and the window's
        // default took the Return, the first check could pass on Permissions and a posted second
        // move would then go on to Engine.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.bench.model().step(), after);
    }

    void returnInTheKeyFieldStoresTheKey()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        rig.bench.model().setProvider(SummaryProvider::OpenRouter);
        rig.goTo(Step::Summary);
        auto *summary = static_cast<SummaryStep *>(window.screen());
        summary->keyField()->setFocus();
        QTest::keyClicks(summary->keyField(), " sk-or-typed ");
        // The model holds the text exactly as typed, spaces included; they are removed only when
        // the key is stored, as the keychain check below shows.
        QCOMPARE(rig.bench.model().key(), QString(" sk-or-typed "));
        QTest::keyClick(summary->keyField(), Qt::Key_Return);
        QTRY_COMPARE(rig.bench.model().step(), Step::Browser);
        // The two stores spell the provider differently: "openrouter" in the keychain,
        // "openRouter" in the defaults. The provider is written only now that its key has been
        // stored.
        QCOMPARE(Keychain::read("openrouter"), std::optional<QString>("sk-or-typed"));
        QCOMPARE(Defaults::standard().string("summaryProvider"), std::optional<QString>("openRouter"));
    }

    void aRefusedKeyHoldsTheSummaryStep()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        // Makes storing a secret fail, while the step and the typed key are otherwise in order.
        // Next is therefore offered, and the failure shows only once it is pressed.
        rig.bench.secrets().failStores = true;
        rig.bench.model().setProvider(SummaryProvider::OpenAI);
        rig.goTo(Step::Summary);
        rig.bench.model().setKey("sk-typed");
        window.bar()->nextButton()->click();
        QCoreApplication::processEvents();
        QCOMPARE(rig.bench.model().step(), Step::Summary);
        auto *summary = static_cast<SummaryStep *>(window.screen());
        QCOMPARE(summary->status().text, OnboardingModel::keyNotStoredText());
        // The key comes first: when it cannot be stored, the provider is not written either, so
        // the defaults never name a provider chosen here without its key.
        QCOMPARE(Defaults::standard().string("summaryProvider"), std::nullopt);
        // The key stays as typed, and the step may be left without it.
        QCOMPARE(summary->keyField()->text(), QString("sk-typed"));
        OnboardingBar *bar = window.bar();
        QVERIFY(bar->nextButton()->isVisible());
        QVERIFY(bar->skipButton()->isVisible());
        QCOMPARE(bar->skipButton()->toolTip(), summaryHelp);
        QTest::mouseClick(bar->skipButton(), Qt::LeftButton, {}, bar->skipButton()->rect().center());
        QTRY_COMPARE(rig.bench.model().step(), Step::Browser);
        QCOMPARE(Keychain::read("openai"), std::nullopt);
        QCOMPARE(Defaults::standard().string("summaryProvider"), std::nullopt);
    }

    void aFirstRunByReturnAlone()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        // Microphone and system sound as the bench starts: both there.
        QVERIFY(rig.bench.permissions().refresh());
        // The steps expected after each Return, in order. Settling inside the loop finishes one
        // transition before the next Return is sent, so each press meets a screen at rest.
        const QList<Step> road{Step::How, Step::Permissions, Step::Engine, Step::Summary, Step::Browser, Step::Done};
        for (Step next : road) {
            QTest::keyClick(&window, Qt::Key_Return);
            QTRY_COMPARE(rig.bench.model().step(), next);
            window.settle();
        }
        // Arriving at the last step does not end onboarding. Only the Return that follows sets the
        // flag, hides the window and hands over to the main one.
        QVERIFY(!Settings::onboarded());
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(Settings::onboarded());
        QVERIFY(!window.isVisible());
        QCOMPARE(m_opened, QStringList{"main"});
        // The user never touched the switch, so this is what the done step offers in a first
        // onboarding: automatic recording on, written to the defaults as an explicit true and not
        // left unset.
        QVERIFY(rig.bench.recorder().autoRecord());
        QCOMPARE(Settings::autoRecord(Defaults::standard()), std::optional<bool>(true));
        // No cloud address and no key: OpenAI was offered and skipped, so nothing was chosen.
        QCOMPARE(Defaults::standard().string("summaryProvider"), std::nullopt);
        QCOMPARE(Defaults::standard().string("recognition"), std::nullopt);
    }

    // Finishing has to carry the done step's switch to both places, the running recorder and the
    // stored setting. The recorder starts with true and the switch is turned off, so a value that
    // was not carried over would show.
    void finishStoresTheSwitch()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        rig.bench.recorder().setAutoRecord(true);
        rig.bench.model().setProvider(SummaryProvider::OpenAI);
        rig.bench.model().setKey("sk-typed");
        rig.goTo(Step::Done);
        auto *done = static_cast<DoneStep *>(window.screen());
        QVERIFY(done->autoRecord());
        QVERIFY(done->autoRecordSwitch()->isOn());
        done->autoRecordSwitch()->click();
        QVERIFY(!done->autoRecord());
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(!rig.bench.recorder().autoRecord());
        QCOMPARE(Settings::autoRecord(Defaults::standard()), std::optional<bool>(false));
        QVERIFY(Settings::onboarded());
        QVERIFY(!window.isVisible());
        QCOMPARE(m_opened, QStringList{"main"});
        // The typed key is not kept once onboarding is over.
        QCOMPARE(rig.bench.model().key(), QString());
    }

    void aRepeatedOnboardingStartsOver()
    {
        Rig rig;
        // Set before the window is first shown: this flag is what makes a later show start over
        // instead of keeping its place.
        Settings::setOnboarded(true);
        Defaults::standard().set("summaryProvider", "openRouter");
        rig.bench.recorder().setAutoRecord(false);
        OnboardingWindow &window = rig.show();
        rig.goTo(Step::Summary);
        // Leaves traces of a half-finished pass, a typed key, a later step and the welcomed flag,
        // so the restart has something to clear.
        rig.bench.model().setKey("sk-typed");
        rig.bench.model().setWelcomed(true);
        window.hide();
        window.show();
        QCOMPARE(rig.bench.model().step(), Step::Welcome);
        QVERIFY(qobject_cast<WelcomeStep *>(window.screen()));
        QCOMPARE(rig.bench.model().key(), QString());
        // The provider is not reset to a fixed default but follows the stored "openRouter" set
        // above. The outer SummaryProvider(...) gives both sides of QCOMPARE the same type.
        QCOMPARE(rig.bench.model().provider(), SummaryProvider(SummaryProvider::OpenRouter));
        QVERIFY(!window.bar()->backShown());
        // The done step shows the recorder's switch after a restart.
        rig.goTo(Step::Done);
        // A repeated onboarding shows the recorder's false, whereas the first run comes out as
        // true without any choice by the user.
        QVERIFY(!static_cast<DoneStep *>(window.screen())->autoRecord());
    }

    // The counterpart of aRepeatedOnboardingStartsOver: onboarding was never finished here, so
    // closing and showing the window again resumes on the step where the user left.
    void theFirstOnboardingKeepsItsPlace()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        rig.goTo(Step::Engine);
        window.close();
        window.show();
        QCOMPARE(rig.bench.model().step(), Step::Engine);
    }

    void welcomeSoundOncePerOnboarding()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        // The bench's clock moves only when told to, so the wait is tested to the millisecond
        // without real time passing: nothing at 299 ms, the sound at 300 ms.
        rig.bench.clock->advance(299ms);
        QCOMPARE(m_sounds->count(Sound::Welcome), 0);
        rig.bench.clock->advance(1ms);
        QCOMPARE(m_sounds->count(Sound::Welcome), 1);
        QVERIFY(rig.bench.model().welcomed());
        // Back from the next step: the screen comes again, the sound does not.
        rig.goTo(Step::How);
        rig.goTo(Step::Welcome);
        rig.bench.clock->advance(1s);
        QCOMPARE(m_sounds->count(Sound::Welcome), 1);
        // A repeated onboarding greets again.
        Settings::setOnboarded(true);
        window.hide();
        window.show();
        rig.bench.clock->advance(1s);
        QCOMPARE(m_sounds->count(Sound::Welcome), 2);
    }

    void noWelcomeSoundWhileSoundsAreOff()
    {
        Rig rig;
        // Has to come before show(), as the greeting's wait begins once the welcome step is on
        // screen.
        Settings::setUiSounds(false);
        rig.show();
        rig.bench.clock->advance(1s);
        QCOMPARE(m_sounds->count(Sound::Welcome), 0);
        // The greeting counts as done: turning sounds on later does not bring it back.
        QVERIFY(rig.bench.model().welcomed());
    }

    void doneSoundAfterItsWait()
    {
        Rig rig;
        rig.show();
        rig.goTo(Step::Done);
        // The done sound waits 150 ms, half as long as the welcome sound: silent at 149 ms, played
        // one millisecond later.
        rig.bench.clock->advance(149ms);
        QCOMPARE(m_sounds->count(Sound::Done), 0);
        rig.bench.clock->advance(1ms);
        QCOMPARE(m_sounds->count(Sound::Done), 1);
        // Leaving within the wait: no sound.
        rig.goTo(Step::Browser);
        rig.goTo(Step::Done);
        rig.goTo(Step::Browser);
        // Goes well past the 150 ms wait, so a timer left running by the abandoned done step would
        // have fired and raised the count to 2.
        rig.bench.clock->advance(1s);
        QCOMPARE(m_sounds->count(Sound::Done), 1);
    }

    void soundSwitch()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        SoundToggle *toggle = window.soundToggle();
        QCOMPARE(toggle->iconName(), QString("volume-high"));
        QCOMPARE(toggle->toolTip(), QString("Выключить звуки интерфейса"));
        QCOMPARE(toggle->accessibleName(), QString("Выключить звуки"));
        // Counts are compared with this starting value, so the test does not depend on whether the
        // same sound was played earlier.
        const int before = m_sounds->count(Sound::Granted);
        toggle->click();
        QVERIFY(!Settings::uiSounds());
        QCOMPARE(toggle->iconName(), QString("volume-mute-02"));
        QCOMPARE(toggle->toolTip(), QString("Включить звуки интерфейса"));
        // Switching off is silent; only switching back on plays the sound, which then also lets
        // the user hear that it worked.
        QCOMPARE(m_sounds->count(Sound::Granted), before);
        toggle->click();
        QVERIFY(Settings::uiSounds());
        QCOMPARE(m_sounds->count(Sound::Granted), before + 1);
    }

    // A full or read-only home: a switch the settings file does not take stays as it was,
    // silent, and the window says so once above the bar; the next step starts without it.
    void aChoiceTheFileDoesNotTakeIsToldOnce()
    {
        Rig rig;
        OnboardingWindow &window = rig.show();
        // Stores the value while the file can still be written, so the failed click below has a
        // known state to fall back to: sounds on, no message.
        QVERIFY(Settings::setUiSounds(true));
        QVERIFY(window.unsaved()->isHidden());
        // Declared after the Rig and so destroyed before it: the file is let go before the
        // temporary home goes away.
        UnwritableFile stuck(rig.home.file(".config/Talvoren/Talvoren.conf"));
        if (!stuck.held())
            QSKIP("this file system cannot make a file immutable");
        SoundToggle *toggle = window.soundToggle();
        const int before = m_sounds->count(Sound::Granted);
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        // The click asked for off, the write failed, and the setting, the icon and the sound count
        // must all be as they were before it.
        QVERIFY(Settings::uiSounds());
        QCOMPARE(toggle->iconName(), QString("volume-high"));
        QCOMPARE(m_sounds->count(Sound::Granted), before);
        QVERIFY(window.unsaved()->isVisible());
        QCOMPARE(window.unsaved()->text(), QString("Настройка не сохранилась — файл настроек не записывается"));
        // Being visible is not enough: the line must also lie wholly inside the window, or part of
        // the message would be cut off.
        QVERIFY(window.rect().contains(window.unsaved()->geometry()));
        rig.goTo(Step::How);
        QVERIFY(window.unsaved()->isHidden());
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be
// included below, after the class definition.
QTEST_MAIN(TestOnboardingWindow)
#include "tst_onboardingwindow.moc"
