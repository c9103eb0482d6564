// The permission rows and the permissions list offscreen, over a permission model of stand-ins:
// the control each status shows, nothing shown before the first reading, the granted sound,
// which rows each style builds, refused rows whole at the onboarding window's size, the browser
// chips and login switch, and the refresh loop timed by a hand-moved clock.
#include "manualclock.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/onboardingwindow.h"
#include "onboardingbench.h"
#include "permissions/views/browsersrow.h"
#include "permissions/views/fadingslot.h"
#include "permissions/views/grantedmark.h"
#include "permissions/views/launchatloginrow.h"
#include "permissions/views/permissionrow.h"
#include "permissions/views/permissionslist.h"
#include "permissionsbench.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/sound.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/assets.h"
#include "ui/buttonstyles.h"
#include "ui/paragraph.h"
#include "ui/statuspill.h"
#include "ui/toggleswitch.h"
#include "windowmouse.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

// QFETCH and QVariant::value() need these types known to the meta-type system: PermissionStatus is
// a data column, and SettingsTab is read back from the recorded arguments of settingsRequested.
Q_DECLARE_METATYPE(PermissionStatus)
Q_DECLARE_METATYPE(SettingsTab)

namespace {

// Takes the place of the sound output and keeps the volume of each sound started. The tests use
// the length of the list as the number of sounds, and returning no playing sound means nothing is
// heard.
class CountingOutput : public SoundOutput {
public:
    std::unique_ptr<PlayingSound> start(const QByteArray &, float volume) override
    {
        volumes.append(volume);
        return nullptr;
    }
    QList<float> volumes;
};

// The row most tests build on its own, with the same title as the first row of the lists. Only
// `required` varies, which decides whether the row may carry the pill.
PermissionRowSpec microphoneSpec(bool required = true)
{
    return {QStringLiteral("mic-01"), Color::brandBlue(), QStringLiteral("Микрофон"),
            QStringLiteral("Твой голос на созвоне"), required, PermissionPane::Microphone};
}

// Gives an empty string for a null widget and for one that is not a capsule button, so comparing
// with an empty string checks that there is no button.
QString buttonText(QWidget *widget)
{
    auto *button = qobject_cast<CapsuleButton *>(widget);
    return button ? button->text() : QString();
}

QStringList titles(const QList<PermissionRow *> &rows)
{
    QStringList list;
    for (PermissionRow *row : rows)
        list.append(row->title()->text());
    return list;
}

} // namespace

// Every test runs against its own bench and its own sound counter. Most drive a row with
// setStatus() directly; the others change the bench, refresh the model and watch how the widgets
// follow.
class TestPermissionViews : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<PermissionsBench> m_bench;
    // Shared with Sound, which plays through the same object whose list the tests read.
    std::shared_ptr<CountingOutput> m_sound;

    Permissions &model() { return m_bench->permissions(); }

private Q_SLOTS:
    void initTestCase()
    {
        Assets::init();
        // Changes are immediate by default, so tests can check a control right after a status
        // change. A test that turns motion on puts this back.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        // The standard defaults are reset after the temporary home is in place and again before it
        // is removed, so both resets fall within its life.
        Defaults::resetStandard();
        m_bench = std::make_unique<PermissionsBench>(m_home->path());
        m_sound = std::make_shared<CountingOutput>();
        Sound::setOutput(m_sound);
    }

    void cleanup()
    {
        // The output is detached before the bench goes, undoing init() in the reverse order.
        Sound::setOutput(nullptr);
        m_bench.reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void controlFollowsTheStatus_data()
    {
        QTest::addColumn<PermissionStatus>("status");
        QTest::addColumn<bool>("soundSettings");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("hint"); // empty: hidden
        const QString openSettings = QStringLiteral("Подключи микрофон или включи его в настройках звука");
        QTest::newRow("not determined") << PermissionStatus::notDetermined() << true << "Разрешить" << false << ""
                                        << "";
        QTest::newRow("denied") << PermissionStatus::denied() << true << "Открыть настройки" << false << ""
                                << openSettings;
        // The button would only lead back to the permissions tab: the line says what to install.
        QTest::newRow("denied, no sound settings program")
            << PermissionStatus::denied() << false << "" << false << ""
            << "Подключи микрофон или выбери его в pavucontrol — поставь пакет pavucontrol";
        QTest::newRow("granted") << PermissionStatus::granted() << true << "" << true << "" << "";
        QTest::newRow("no sound server")
            << PermissionStatus::unavailable(QStringLiteral("Звуковой сервер не запущен")) << true << "" << false
            << "Звуковой сервер не запущен"
            << "Запусти его: systemctl --user start pipewire-pulse (или pulseaudio --start)";
    }

    // The status is given to the row directly, whatever the bench's microphone says. The model
    // still decides two things: whether controls are shown at all, and whether there is a settings
    // program to open.
    void controlFollowsTheStatus()
    {
        QFETCH(PermissionStatus, status);
        QFETCH(bool, soundSettings);
        QFETCH(QString, button);
        QFETCH(bool, mark);
        QFETCH(QString, reason);
        QFETCH(QString, hint);
        QVERIFY(m_bench->setSoundSettings(soundSettings));
        // Without a finished reading the row would hold its control back, and the check of
        // trailingShown() would fail.
        QVERIFY(m_bench->refresh());
        PermissionRow row(microphoneSpec(), PermissionStyle::Native, model(), {});
        row.setStatus(status);
        row.show();
        QVERIFY(row.trailingShown());
        QCOMPARE(buttonText(row.trailing()), button);
        // The trailing widget is recognised by type: a capsule button, a mark or a paragraph. A
        // refused row with no settings program matches none of them, and all three expectations
        // are then empty.
        auto *granted = qobject_cast<GrantedMark *>(row.trailing());
        QCOMPARE(granted != nullptr, mark);
        if (granted) // first shown granted: complete, no celebration
            QVERIFY(!granted->celebrate());
        auto *label = qobject_cast<Paragraph *>(row.trailing());
        QCOMPARE(label ? label->text() : QString(), reason);
        QCOMPARE(row.hint()->isVisible(), !hint.isEmpty());
        if (!hint.isEmpty())
            QCOMPARE(row.hint()->text(), hint);
        // The title is added so that equal buttons in different rows can be told apart by a screen
        // reader, as in "Разрешить: Микрофон".
        if (!button.isEmpty())
            QCOMPARE(row.trailing()->accessibleName(), button + QStringLiteral(": Микрофон"));
    }

    // A settings program installed while the row is refused brings the button back.
    void aSoundSettingsProgramInstalledLaterBringsTheButton()
    {
        QVERIFY(m_bench->setSoundSettings(false));
        m_bench->setMicrophone(false);
        QVERIFY(m_bench->refresh());
        PermissionRow row(microphoneSpec(), PermissionStyle::Native, model(), {});
        row.setStatus(model().microphone());
        row.show();
        QCOMPARE(buttonText(row.trailing()), QString());
        QVERIFY(m_bench->setSoundSettings(true));
        // The row is not given its status again here: the refreshed model alone has to make it
        // rebuild its control and its hint.
        QVERIFY(m_bench->refresh());
        QCOMPARE(buttonText(row.trailing()), PermissionRow::openText());
        QCOMPARE(row.hint()->text(), QStringLiteral("Подключи микрофон или включи его в настройках звука"));
    }

    void controlsWaitForTheFirstReadingButKeepTheirPlace()
    {
        m_bench->installBrowsers({QStringLiteral("google-chrome")});
        PermissionsList list(PermissionStyle::Onboarding, model(), std::make_shared<ManualClock>());
        list.resize(520, 700);
        // Not shown: nothing reads the model yet.
        list.ensurePolished();
        PermissionRow *row = list.rows().first();
        // Taken while the control is still hidden. After the reading this row may carry another
        // control of another width, so the comparison is made with a second row that visibly asks.
        const int before = row->sizeHint().width();
        QVERIFY(!row->trailingShown());
        QVERIFY(!list.launchAtLoginRow()->controlShown());

        QVERIFY(m_bench->refresh());
        QVERIFY(row->trailingShown());
        // The hidden "Разрешить" took as much room as a shown one does.
        PermissionRow loaded(microphoneSpec(), PermissionStyle::Onboarding, model(), {});
        loaded.setStatus(PermissionStatus::notDetermined());
        QCOMPARE(loaded.sizeHint().width(), before);
        QVERIFY(list.launchAtLoginRow()->controlShown());
        // This row exists only when a browser was found, so the pointer is checked before it is
        // used.
        QVERIFY(list.browsersRow());
        QVERIFY(list.browsersRow()->chipsShown());
    }

    void requiredOnlyInTheNativeStyle_data()
    {
        // The style travels as an int because PermissionStyle is not declared as a meta-type here;
        // it is cast back when the row is made.
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("pill");
        QTest::newRow("native required") << int(PermissionStyle::Native) << true << true;
        QTest::newRow("native optional") << int(PermissionStyle::Native) << false << false;
        QTest::newRow("onboarding required") << int(PermissionStyle::Onboarding) << true << false;
    }

    void requiredOnlyInTheNativeStyle()
    {
        QFETCH(int, style);
        QFETCH(bool, required);
        QFETCH(bool, pill);
        PermissionRow row(microphoneSpec(required), PermissionStyle(style), model(), {});
        const QList<StatusPill *> pills = row.findChildren<StatusPill *>();
        QCOMPARE(pills.size(), pill ? 1 : 0);
        if (!pill)
            return;
        QCOMPARE(pills.first()->text(), QStringLiteral("Нужно"));
        // Right after the title on its line, however wide the row.
        row.resize(720, row.heightForWidth(720));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const QRect title(row.title()->mapTo(&row, QPoint()), row.title()->size());
        const QWidget *shownPill = pills.first();
        const QRect badge(shownPill->mapTo(&row, QPoint()), shownPill->size());
        QVERIFY(badge.left() > title.right());
        // QRect::right() is the last pixel inside the rectangle, so a difference of 8 leaves 7
        // empty pixels. A title ending at pixel 99 allows the pill to start at 107 at the latest.
        QVERIFY2(badge.left() - title.right() <= 8, qPrintable(QString::number(badge.left() - title.right())));
    }

    void grantedSoundOnceAfterAsking_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    // The row is walked through the whole path: ask, wait, granted. Asking alone is silent; the
    // change to granted after it plays one sound and gives a mark that celebrates.
    void grantedSoundOnceAfterAsking()
    {
        QFETCH(bool, reduceMotion);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(reduceMotion));
        QVERIFY(m_bench->refresh());
        int requests = 0;
        // The callback stands in for the real request, so the click only counts and the statuses
        // that follow are set by hand.
        PermissionRow row(microphoneSpec(), PermissionStyle::Native, model(), [&] { ++requests; });
        row.setStatus(PermissionStatus::notDetermined());
        row.show();
        static_cast<QAbstractButton *>(row.trailing())->click();
        QCOMPARE(requests, 1);
        QVERIFY(row.asked());
        QVERIFY(m_sound->volumes.isEmpty());

        row.setStatus(PermissionStatus::granted());
        QCOMPARE(m_sound->volumes.size(), 1);
        auto *mark = qobject_cast<GrantedMark *>(row.trailing());
        QVERIFY(mark);
        QVERIFY(mark->celebrate());
        // Complete at once with reduced motion; otherwise it draws itself from nothing.
        QTRY_VERIFY(mark->isVisible());
        QCOMPARE(mark->drawn(), reduceMotion ? 1.0 : 0.0);
        QTRY_COMPARE(mark->drawn(), 1.0);
        // Each refresh can report the same status again, so a repeated "granted" must not sound a
        // second time.
        row.setStatus(PermissionStatus::granted());
        QCOMPARE(m_sound->volumes.size(), 1);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void aGrantedMarkGrowsAsItFadesIn_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    // The mark that takes the button's place grows from 0.6 of its size about its centre while it
    // fades in, and leaves the same way; the button only fades. Asked to reduce motion, the
    // change is at once.
    void aGrantedMarkGrowsAsItFadesIn()
    {
        QFETCH(bool, reduceMotion);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(reduceMotion));
        // A guard, because a failing check returns from the test at once and motion would
        // otherwise stay on for the tests after it.
        const auto restore = qScopeGuard([] { ReduceMotion::install(std::make_shared<FixedReduceMotion>(true)); });
        QVERIFY(m_bench->refresh());
        PermissionRow row(microphoneSpec(), PermissionStyle::Native, model(), {});
        row.setStatus(PermissionStatus::denied());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // The slot that fades one control into another is the parent of the current control. It is
        // fetched before any change, as row.trailing() will soon be another widget while the slot
        // stays.
        auto *slot = qobject_cast<FadingSlot *>(row.trailing()->parentWidget());
        QVERIFY(slot);

        // What was seen during one change: the look of the arriving and of the leaving control at
        // each sample, and whether the change came to its end before the wait ran out.
        struct Seen {
            QList<FadingSlot::Look> coming, going;
            bool settled = false;
        };
        // Changes the status and samples the slot every 5 ms until the new control is fully there
        // and the old one fully gone. The timer is declared after `seen`, so it is destroyed first
        // and cannot fire into a dead object.
        const auto change = [&](const PermissionStatus &status) -> Seen {
            Seen seen;
            QTimer sampler;
            connect(&sampler, &QTimer::timeout, this, [&] {
                seen.coming << slot->coming();
                seen.going << slot->going();
            });
            row.setStatus(status);
            // One sample is taken by hand straight after the change. A change made at once ends
            // the wait before the timer fires, and the checks with all_of would pass on an empty
            // list without having looked at anything.
            seen.coming << slot->coming();
            seen.going << slot->going();
            sampler.start(5);
            seen.settled = QTest::qWaitFor([&] { return slot->coming().opacity == 1 && slot->going().opacity == 0; });
            sampler.stop();
            return seen;
        };
        // True if some sample caught a real fade. The margins of 0.05 leave out samples that are
        // as good as finished, and with reduced motion no sample may lie between them.
        const auto midway = [](const QList<FadingSlot::Look> &looks) {
            return std::any_of(looks.cbegin(), looks.cend(), [](FadingSlot::Look l) { return l.opacity > 0.05 && l.opacity < 0.95; });
        };
        // Size is tied to opacity: 0.6 when invisible, 0.8 at half opacity, and 1 when fully
        // shown. The small tolerance only absorbs floating-point rounding.
        const auto growing = [](const QList<FadingSlot::Look> &looks) {
            return std::all_of(looks.cbegin(), looks.cend(),
                               [](FadingSlot::Look l) { return qAbs(l.scale - (0.6 + 0.4 * l.opacity)) < 1e-6; });
        };
        const auto still = [](const QList<FadingSlot::Look> &looks) {
            return std::all_of(looks.cbegin(), looks.cend(), [](FadingSlot::Look l) { return l.scale == 1; });
        };

        const Seen in = change(PermissionStatus::granted());
        QVERIFY(in.settled);
        QVERIFY(qobject_cast<GrantedMark *>(row.trailing()));
        QCOMPARE(midway(in.coming), !reduceMotion);
        QVERIFY(growing(in.coming));
        QVERIFY(still(in.going));

        // The way back checks the same rule on the leaving side. Even when the change is at once,
        // a mark that is gone must read scale 0.6 at opacity 0.
        const Seen out = change(PermissionStatus::denied());
        QVERIFY(out.settled);
        QVERIFY(!qobject_cast<GrantedMark *>(row.trailing()));
        QCOMPARE(midway(out.going), !reduceMotion);
        QVERIFY(growing(out.going));
        QVERIFY(still(out.coming));
    }

    // Two ways to be granted without a click: from the very first status, and by turning from
    // denied on its own. Neither may make a sound, as the person has not just done anything in the
    // row.
    void noSoundWithoutAskingOrWhenGrantedFromTheStart()
    {
        QVERIFY(m_bench->refresh());
        PermissionRow fresh(microphoneSpec(), PermissionStyle::Native, model(), {});
        fresh.setStatus(PermissionStatus::granted());
        PermissionRow unasked(microphoneSpec(), PermissionStyle::Native, model(), {});
        unasked.setStatus(PermissionStatus::denied());
        unasked.setStatus(PermissionStatus::granted());
        QVERIFY(m_sound->volumes.isEmpty());
        QVERIFY(!qobject_cast<GrantedMark *>(unasked.trailing())->celebrate());
    }

    void openingTheSettingsCountsAsAsked()
    {
        QVERIFY(m_bench->refresh());
        // The spy is attached before the click, since a signal emitted earlier would not be
        // recorded.
        QSignalSpy tabs(&model(), &Permissions::settingsRequested);
        PermissionRow row(microphoneSpec(), PermissionStyle::Native, model(), {});
        row.setStatus(PermissionStatus::denied());
        static_cast<QAbstractButton *>(row.trailing())->click();
        // The bench's settings program does not start: the program's own permissions tab.
        QVERIFY(tabs.wait(5000));
        QCOMPARE(tabs.first().first().value<SettingsTab>(), SettingsTab::Permissions);
        // Leaving for the settings marks the row as asked just as a request does, so the grant
        // that follows plays its sound.
        row.setStatus(PermissionStatus::granted());
        QCOMPARE(m_sound->volumes.size(), 1);
    }

    void nativeRowsInOrder_data()
    {
        QTest::addColumn<QStringList>("launchers");
        QTest::addColumn<QStringList>("titles");
        const QStringList fixed = {QStringLiteral("Микрофон"), QStringLiteral("Запись системного звука"),
                                   QStringLiteral("Уведомления")};
        QTest::newRow("no browser") << QStringList() << fixed;
        // The launchers are given in the opposite order to the expected titles, which shows that
        // the rows do not follow the order of installation. The chromium launcher appears under
        // the name "Chrome".
        QTest::newRow("two browsers")
            << QStringList{QStringLiteral("yandex-browser"), QStringLiteral("chromium")}
            << fixed + QStringList{QStringLiteral("Сайт созвона в «Chrome»"),
                                   QStringLiteral("Сайт созвона в «Яндекс Браузер»")};
    }

    void nativeRowsInOrder()
    {
        QFETCH(QStringList, launchers);
        QFETCH(QStringList, titles);
        QVERIFY(m_bench->installBrowsers(launchers));
        // The list is made before the first reading, so the browser rows have to be added when the
        // model learns of the browsers.
        PermissionsList list(PermissionStyle::Native, model(), std::make_shared<ManualClock>());
        QVERIFY(m_bench->refresh());
        // The fetched column hides the helper of the same name, hence the leading colons.
        QCOMPARE(::titles(list.rows()), titles);
        QVERIFY(!list.browsersRow());
        QVERIFY(!list.launchAtLoginRow());
        // A button is there exactly when the row has something to ask: it is missing if the status
        // carries a reason or is granted, and present otherwise.
        for (PermissionRow *row : list.rows())
            QCOMPARE(buttonText(row->trailing()).isEmpty(), !row->status().reason.isEmpty()
                                                                  || row->status().kind == PermissionStatus::Kind::Granted);
    }

    void browserRowAsksForItsBrowserOnly()
    {
        m_bench->installBrowsers({QStringLiteral("google-chrome"), QStringLiteral("microsoft-edge")});
        PermissionsList list(PermissionStyle::Native, model(), std::make_shared<ManualClock>());
        QVERIFY(m_bench->refresh());
        QSignalSpy tabs(&model(), &Permissions::settingsRequested);
        QSignalSpy automation(&model(), &Permissions::automationChanged);
        // The three fixed rows take places 0 to 2, so 3 is the first browser.
        PermissionRow *chrome = list.rows().at(3);
        static_cast<QAbstractButton *>(chrome->trailing())->click();
        // No waiting is needed here: the request for the extension tab is emitted within the
        // click. A single signal also shows that the second browser was left alone.
        QCOMPARE(tabs.size(), 1);
        QCOMPARE(tabs.first().first().value<SettingsTab>(), SettingsTab::Extension);
        QCOMPARE(automation.size(), 1);
        QCOMPARE(chrome->hint()->text(),
                 QStringLiteral("Поставь расширение Talvoren в этот браузер"));
    }

    // The extension made contact after the last reading: "Разрешить", clicked with the mouse,
    // finds the browser granted, and the row turns to its mark under that very click. The button
    // leaves the row at once and goes once the click is over.
    void aButtonThatItsOwnClickReplacesGoesAfterTheClick()
    {
        m_bench->installBrowsers({QStringLiteral("google-chrome")});
        QVERIFY(m_bench->refresh());
        PermissionsList list(PermissionStyle::Native, model(), std::make_shared<ManualClock>());
        list.resize(651, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Active, and the reading that coming forward starts is over.
        QApplication::setActiveWindow(&list);
        QVERIFY(QTest::qWaitForWindowActive(&list));
        // A reading still under way could pick up the extension's contact set below and replace
        // the button before it is clicked.
        QTRY_VERIFY(!list.refreshing());
        PermissionRow *chrome = list.rows().at(3);
        // A QPointer turns null when the widget is deleted, which makes both halves testable:
        // still alive during the click, gone after it.
        const QPointer<QWidget> ask = chrome->trailing();
        QCOMPARE(buttonText(ask), QStringLiteral("Разрешить"));
        // The model is not refreshed after this, so the row still shows the old status and it is
        // the click itself that discovers the grant.
        m_bench->extensionSeen();
        QSignalSpy tabs(&model(), &Permissions::settingsRequested);
        // Connected after the row's own slot: reached only while the button is still there.
        bool clickedThrough = false;
        // Slots run in the order they were connected, so by now the row has already swapped its
        // control. Had it deleted the button outright, this one would not be reached and
        // clickedThrough would stay false.
        connect(static_cast<QAbstractButton *>(ask.data()), &QAbstractButton::clicked, this, [&] {
            clickedThrough = true;
            QVERIFY(ask->isHidden());
            QVERIFY(qobject_cast<GrantedMark *>(chrome->trailing()));
        });

        // The point is taken in the list's coordinates, because the mouse is played on the window
        // and the event has to find its own way to the button.
        const QPoint at = ask->mapTo(&list, ask->rect().center());
        WindowMouse mouse(&list);
        mouse.move(at);
        mouse.press(at);
        mouse.release(at);
        QVERIFY(clickedThrough);
        QCOMPARE(tabs.size(), 1);
        QVERIFY(qobject_cast<GrantedMark *>(chrome->trailing()));
        // Objects released with deleteLater() wait for the event loop; sending those events by
        // hand completes the deletion now, after the click has fully returned.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!ask);
    }

    void onboardingRows_data()
    {
        QTest::addColumn<QStringList>("launchers");
        QTest::addColumn<int>("chips");
        QTest::newRow("no browser") << QStringList() << 0;
        QTest::newRow("two browsers") << QStringList{QStringLiteral("chromium"), QStringLiteral("yandex-browser")} << 2;
    }

    void onboardingRows()
    {
        QFETCH(QStringList, launchers);
        QFETCH(int, chips);
        QVERIFY(m_bench->installBrowsers(launchers));
        PermissionsList list(PermissionStyle::Onboarding, model(), std::make_shared<ManualClock>());
        QVERIFY(m_bench->refresh());
        QCOMPARE(list.rows().size(), 3);
        QVERIFY(list.launchAtLoginRow());
        // With no browser the row is absent altogether, not present and empty.
        QCOMPARE(list.browsersRow() != nullptr, chips > 0);
        if (chips > 0) {
            QCOMPARE(list.browsersRow()->chips().size(), chips);
            QCOMPARE(list.browsersRow()->chips().first()->browser().name, QStringLiteral("Chrome"));
            QCOMPARE(list.browsersRow()->note(), QStringLiteral("Поставь расширение Talvoren в этот браузер"));
        }
    }

    // With no sound server, or with neither a microphone nor an output, both required
    // permissions are refused, and that is when a person reads these rows: at the onboarding
    // window's own size every refused row shows its whole title beside its control (the button,
    // or the reason when there is no server) and grows to its whole hint; no text is cut or runs
    // under the control or into the next row.
    void refusedRowsShowTheirWholeTexts_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("output");
        // The device columns are true here, yet both rows are refused: with no server to ask,
        // neither device can be reported.
        QTest::newRow("no sound server") << false << true << true;
        QTest::newRow("neither a microphone nor an output") << true << false << false;
        QTest::newRow("no microphone") << true << false << true;
        QTest::newRow("nothing to record the call's sound from") << true << true << false;
    }
    void refusedRowsShowTheirWholeTexts()
    {
        QFETCH(bool, server);
        QFETCH(bool, microphone);
        QFETCH(bool, output);
        // Declared before the bench, so the folder is removed only after the bench that works in
        // it is gone.
        QTemporaryDir dir;
        OnboardingBench bench(dir.path());
        bench.permissions().setSoundServer(server);
        bench.permissions().setMicrophone(microphone);
        bench.permissions().setSystemAudio(output);
        OnboardingWindow &window = bench.window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The size is checked first because wrapping depends on it: in a wider window the texts
        // could fit and the rest of the test would prove nothing.
        QCOMPARE(window.size(), QSize(OnboardingWindow::contentWidth, OnboardingWindow::contentHeight));
        bench.model().go(OnboardingModel::Step::Permissions);
        QTRY_COMPARE(bench.model().step(), OnboardingModel::Step::Permissions);
        window.settle();
        PermissionsList *list = nullptr;
        // The window may hold more than one list, so the visible one is picked.
        for (PermissionsList *shown : window.findChildren<PermissionsList *>())
            if (shown->isVisible())
                list = shown;
        QVERIFY(list);
        const auto refused = [](const PermissionRow *row) {
            return row->status().kind == PermissionStatus::Kind::Denied
                || row->status().kind == PermissionStatus::Kind::Unavailable;
        };
        // These wait for the reading to reach the rows; the geometry below would otherwise be that
        // of rows not yet refused.
        QTRY_COMPARE(refused(list->rows().at(0)), !server || !microphone);
        QTRY_COMPARE(refused(list->rows().at(1)), !server || !output);
        // Showing the hints posts layout requests. They are handled here so that the rows have
        // their final heights before being measured.
        QCoreApplication::processEvents();

        // Puts every widget into the list's coordinates, so that rectangles from different parents
        // can be compared.
        const auto inList = [list](const QWidget *w) { return QRect(w->mapTo(list, QPoint()), w->size()); };
        int refusedRows = 0;
        // Only the microphone and the system sound are looked at; the notifications row does not
        // depend on the sound server.
        for (PermissionRow *row : list->rows().mid(0, 2)) {
            if (!refused(row))
                continue;
            ++refusedRows;
            if (server) {
                QCOMPARE(buttonText(row->trailing()), PermissionRow::openText());
            } else {
                auto *reason = qobject_cast<Paragraph *>(row->trailing());
                QVERIFY(reason);
                QCOMPARE(reason->text(), QStringLiteral("Звуковой сервер не запущен"));
            }
            QVERIFY(row->hint()->isVisible());
            const QRect rowRect = inList(row);
            const QRect control = inList(row->trailing());
            QVERIFY(rowRect.contains(control));
            for (Paragraph *text : row->findChildren<Paragraph *>()) {
                // Without a server the control is itself a paragraph, and it must not be compared
                // against its own left edge.
                if (!text->isVisible() || text == row->trailing())
                    continue;
                const QRect place = inList(text);
                const QString what = text->text() + QStringLiteral(" at ") + QString::number(place.width());
                // A paragraph lower than the height its text needs at its width has lines cut off.
                // The text and its width are printed on failure to show which one.
                QVERIFY2(text->height() >= text->heightForWidth(text->width()), qPrintable(what));
                QVERIFY2(rowRect.contains(place), qPrintable(what));
                // This covers the hint as well as the title, so a long hint has to wrap before the
                // control and not run beneath it.
                QVERIFY2(place.right() < control.left(), qPrintable(what));
            }
        }
        // Guards against a loop that skipped its rows: with neither device it expects 1 + 1 = 2,
        // with only the microphone missing 1 + 0 = 1, and without a server always 2.
        QCOMPARE(refusedRows, server ? int(!microphone) + int(!output) : 2);
        // The rows follow one another without overlapping.
        QVERIFY(inList(list->rows().at(0)).bottom() < inList(list->rows().at(1)).top());
    }

    void chipsByStatus()
    {
        m_bench->installBrowsers({QStringLiteral("google-chrome")});
        BrowsersRow row(model());
        QVERIFY(m_bench->refresh());
        // value(0) gives null for an empty list where at(0) would assert, so a missing chip
        // becomes an ordinary test failure.
        BrowserChip *chip = row.chips().value(0);
        QVERIFY(chip);
        QVERIFY(chip->clickable());
        QCOMPARE(chip->help(), QStringLiteral("Поставить расширение — покажем как"));
        QCOMPARE(chip->accessibleName(), QStringLiteral("Chrome: Поставить расширение — покажем как"));

        QSignalSpy tabs(&model(), &Permissions::settingsRequested);
        chip->click();
        QCOMPARE(tabs.size(), 1);
        QVERIFY(chip->asked());

        // The extension reports in: granted, the chip takes no clicks and makes no note.
        m_bench->extensionSeen();
        // The chip pointer is used again after this refresh, so the row has to update the chip it
        // has and not build a new one.
        QVERIFY(m_bench->refresh());
        QCOMPARE(chip->status(), PermissionStatus::granted());
        // The one sound comes from the earlier click: the chip was asked and then turned granted.
        QCOMPARE(m_sound->volumes.size(), 1);
        QVERIFY(!chip->clickable());
        QCOMPARE(chip->help(), QStringLiteral("Разрешено"));
        QCOMPARE(row.note(), QString());
        // A real mouse event is used here, unlike the click() above, to check that the granted
        // chip ignores the pointer itself.
        QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(tabs.size(), 1);
        QVERIFY(qAbs(chip->border().alphaF() - 0.1) < 0.01);
    }

    void loginSwitchShowsTheStoredStatus()
    {
        LaunchAtLoginRow row(model());
        QVERIFY(m_bench->refresh());
        ToggleSwitch *toggle = row.toggle();
        QVERIFY(toggle);
        QVERIFY(!toggle->isOn());
        toggle->click();
        // Not moved by the gesture: only by the entry read back.
        QVERIFY(!toggle->isOn());
        // Writing the entry and reading it back goes through the event loop, so the switch follows
        // a little later.
        QTRY_VERIFY(toggle->isOn());
        QVERIFY(QFile::exists(m_bench->autostartFile()));
        QCOMPARE(row.detail(), QStringLiteral("Ждать созвоны с самого включения компьютера"));
    }

    void loginSwitchedOffInTheSession()
    {
        QFile file(m_bench->autostartFile());
        // The home is fresh, so the folder for the entry has to be made first.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // By the desktop entry standard Hidden=true means the entry counts as deleted. The file is
        // there but switched off, which the model reports as denied.
        file.write("[Desktop Entry]\nType=Application\nName=Talvoren\nExec=talvoren --autostart\nHidden=true\n");
        // Closing writes out the buffer, so the refresh finds the whole entry on disk.
        file.close();
        LaunchAtLoginRow row(model());
        QVERIFY(m_bench->refresh());
        QCOMPARE(model().launchAtLogin(), PermissionStatus::denied());
        // A refused login row has a button in place of the switch, so toggle() is null and
        // control() is the button.
        QVERIFY(!row.toggle());
        QCOMPARE(buttonText(row.control()), QStringLiteral("Открыть настройки"));
        QCOMPARE(row.control()->toolTip(), QStringLiteral("Автозапуск Talvoren выключен в настройках сеанса"));
        QCOMPARE(row.detail(), QStringLiteral("В автозапуске сеанса включи Talvoren"));
        QSignalSpy tabs(&model(), &Permissions::settingsRequested);
        static_cast<QAbstractButton *>(row.control())->click();
        QVERIFY(tabs.wait(5000));
        QCOMPARE(tabs.first().first().value<SettingsTab>(), SettingsTab::General);
    }

    // Each refresh asks the notification center once, so its request count is the number of
    // refreshes started. Time moves only when the test advances the clock, which makes the pause
    // between refreshes exact.
    void refreshLoopWhileShown()
    {
        auto clock = std::make_shared<ManualClock>();
        FakeNotificationCenter &server = m_bench->notifications();
        // Requests now stay open until answer() is called, which lets the test hold a refresh
        // under way for as long as it needs.
        server.answerAtOnce = false;
        PermissionsList list(PermissionStyle::Native, model(), clock);
        QCOMPARE(server.authorizationRequests, 0);

        list.show();
        QCOMPARE(server.authorizationRequests, 1);
        // The refresh is still under way: time passing starts no second one.
        clock->advance(std::chrono::seconds(5));
        QCOMPARE(server.authorizationRequests, 1);
        server.answer();
        QTRY_VERIFY(model().isLoaded());
        // The list hears of the end a moment after the model; the pause counts from then.
        QTRY_VERIFY(!list.refreshing());
        QCOMPARE(server.authorizationRequests, 1);
        // The pause is one second: 900 ms start nothing, and the next 100 ms complete it. The 5
        // seconds that passed during the refresh are not counted.
        clock->advance(std::chrono::milliseconds(900));
        QCOMPARE(server.authorizationRequests, 1);
        clock->advance(std::chrono::milliseconds(100));
        QCOMPARE(server.authorizationRequests, 2);

        // Hidden during a refresh: that one ends, no further one starts.
        list.hide();
        server.answer();
        // Real time is given for the end of the refresh to be delivered, so that a loop wrongly
        // kept alive would have the chance to set its next pause before the clock moves.
        QTest::qWait(50);
        clock->advance(std::chrono::seconds(10));
        QCOMPARE(server.authorizationRequests, 2);

        // Shown again: the loop starts once more, one refresh at a time.
        list.show();
        QCOMPARE(server.authorizationRequests, 3);
        list.hide();
        // Hiding and showing while a refresh is open must not start another beside it; the loop
        // goes on from the one already running.
        list.show();
        QCOMPARE(server.authorizationRequests, 3);
        server.answer();
        QTRY_COMPARE(server.pending.size(), 0);
        QTRY_VERIFY(!list.refreshing());
        clock->advance(std::chrono::seconds(1));
        QCOMPARE(server.authorizationRequests, 4);
    }

    void refreshWhenTheApplicationBecomesActive()
    {
        FakeNotificationCenter &server = m_bench->notifications();
        PermissionsList list(PermissionStyle::Onboarding, model(), std::make_shared<ManualClock>());
        list.show();
        // The refresh that showing the list started has to be over, or the activation below could
        // fall into it and not be counted.
        QTRY_VERIFY(model().isLoaded());
        const int before = server.authorizationRequests;
        // The signal is emitted by hand, so the test does not depend on a window really gaining
        // focus. The clock stands still throughout, so a new request can only come from the
        // signal.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(server.authorizationRequests, before + 1);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(server.authorizationRequests, before + 1);
        // A hidden list must ignore the same signal, as nobody is looking at its rows.
        list.hide();
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(server.authorizationRequests, before + 1);
    }
};

QTEST_MAIN(TestPermissionViews)
#include "tst_permissionviews.moc"
