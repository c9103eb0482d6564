// The record hot key on the session's X server: xdotool plays the user's keyboard, a second X
// connection plays another program that holds a combination first.
#include "platform/linux/x11hotkeys.h"
#include "recording/recordhotkey.h"
#include "services/defaults.h"
#include "services/log.h"
#include "services/settings.h"
#include "testenv.h"
#include "testmain.h"

#include <QAbstractNativeEventFilter>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <memory>

Q_DECLARE_METATYPE(RecordShortcut)

namespace {

// Types keys as the user would, through the X server's test extension.
void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

QString combination(RecordShortcut shortcut)
{
    switch (shortcut) {
    case RecordShortcut::ControlOptionCommandR: return QStringLiteral("ctrl+alt+super+r");
    case RecordShortcut::ControlOptionR: return QStringLiteral("ctrl+alt+r");
    case RecordShortcut::OptionShiftR: return QStringLiteral("alt+shift+r");
    case RecordShortcut::Off: break;
    }
    return {};
}

// Lets every event the server has sent so far reach the filters, and every action queued by
// them run. The round trip makes the server send what it holds for us before its reply.
void settle()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
    QTest::qWait(150);
}

// Counts the raw presses of the R key that reach this program, auto-repeats included.
class RawPresses : public QAbstractNativeEventFilter {
public:
    int count = 0;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) == XCB_KEY_PRESS) {
            auto *display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
            if (reinterpret_cast<xcb_key_press_event_t *>(event)->detail == XKeysymToKeycode(display, 'r'))
                ++count;
        }
        return false;
    }
};

// Another program on the same display, holding R with `modifiers` while it lives.
class OtherClient {
public:
    explicit OtherClient(uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        Display *display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_key = XKeysymToKeycode(display, 'r');
        xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, m_root, modifiers, m_key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        m_ok = xcb_request_check(m_connection, cookie) == nullptr;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    bool ok() const { return m_ok && !xcb_connection_has_error(m_connection); }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_key = 0;
    bool m_ok = false;
};

// Makes held keys repeat quickly while it lives, and puts the old settings back after. The
// keys xdotool types come from the server's test keyboard, which repeats only with the repeat
// control switched on; the devices are asked by number, and numbers that name no keyboard are
// refused harmlessly.
class QuickRepeat {
public:
    QuickRepeat() : m_display(XOpenDisplay(nullptr)), m_oldHandler(XSetErrorHandler(ignore))
    {
        for (unsigned device = 2; device < 16; ++device) {
            XkbDescPtr keyboard = XkbGetMap(m_display, 0, device);
            if (!keyboard)
                continue;
            if (XkbGetControls(m_display, XkbAllControlsMask, keyboard) == Success && keyboard->ctrls) {
                m_saved.append({device, unsigned(keyboard->ctrls->enabled_ctrls & XkbRepeatKeysMask), keyboard->ctrls->repeat_delay,
                                keyboard->ctrls->repeat_interval});
                XkbChangeEnabledControls(m_display, device, XkbRepeatKeysMask, XkbRepeatKeysMask);
                XkbSetAutoRepeatRate(m_display, device, 60, 20);
            }
            XkbFreeKeyboard(keyboard, 0, True);
        }
        XSync(m_display, False);
    }

    ~QuickRepeat()
    {
        for (const Saved &saved : m_saved) {
            XkbChangeEnabledControls(m_display, saved.device, XkbRepeatKeysMask, saved.enabled);
            XkbSetAutoRepeatRate(m_display, saved.device, saved.delay, saved.interval);
        }
        XSync(m_display, False);
        XCloseDisplay(m_display);
        XSetErrorHandler(m_oldHandler);
    }

private:
    static int ignore(Display *, XErrorEvent *) { return 0; }

    struct Saved {
        unsigned device;
        unsigned enabled;
        unsigned delay;
        unsigned interval;
    };
    Display *m_display;
    XErrorHandler m_oldHandler;
    QList<Saved> m_saved;
};

} // namespace

class TestRecordHotKey : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_log;
    std::unique_ptr<RecordHotKey> m_hotKey;
    int m_fired = 0;

    QString log() const
    {
        Log::flush();
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool registerNow(RecordShortcut shortcut)
    {
        const QFuture<HotKeyAnswer> answer = m_hotKey->registerShortcut(shortcut);
        // An X grab answers at once.
        return answer.isFinished() && answer.result() == HotKeyAnswer::Registered;
    }

    // Presses the combination once and answers how many times the action ran for it.
    int press(const QString &keys)
    {
        const int before = m_fired;
        xdotool({QStringLiteral("key"), keys});
        settle();
        return m_fired - before;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay() && QGuiApplication::platformName() == QLatin1String("xcb"),
                        "the session's X server");
        QVERIFY(X11HotKeys::usable());
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_log = m_home->file(QStringLiteral("Talvoren.log"));
        Log::setFile(m_log);
        m_hotKey = std::make_unique<RecordHotKey>(std::make_shared<X11HotKeys>());
        m_fired = 0;
        m_hotKey->setAction([this] { ++m_fired; });
    }

    void cleanup()
    {
        m_hotKey.reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void storedTextReadsAsItsCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<RecordShortcut>("shortcut");
        QTest::addColumn<QString>("keys");
        QTest::newRow("off") << "off" << RecordShortcut(RecordShortcut::Off) << "";
        QTest::newRow("Ctrl+Alt+Super+R") << "controlOptionCommandR" << RecordShortcut(RecordShortcut::ControlOptionCommandR)
                                          << "Ctrl+Alt+Super+R";
        QTest::newRow("Ctrl+Alt+R") << "controlOptionR" << RecordShortcut(RecordShortcut::ControlOptionR) << "Ctrl+Alt+R";
        QTest::newRow("Alt+Shift+R") << "optionShiftR" << RecordShortcut(RecordShortcut::OptionShiftR) << "Alt+Shift+R";
        QTest::newRow("another case") << "ControlOptionR" << RecordShortcut(RecordShortcut::Off) << "";
        QTest::newRow("anything else") << "cmdR" << RecordShortcut(RecordShortcut::Off) << "";
        QTest::newRow("unset") << QString() << RecordShortcut(RecordShortcut::Off) << "";
    }

    void storedTextReadsAsItsCase()
    {
        QFETCH(QString, stored);
        QFETCH(RecordShortcut, shortcut);
        QFETCH(QString, keys);
        if (!stored.isNull())
            Settings::setRecordShortcut(stored);
        QCOMPARE(RecordShortcut::stored(), shortcut);
        QCOMPARE(RecordShortcut::stored().keys(), keys);
    }

    void eachCombinationFiresOnce_data()
    {
        QTest::addColumn<RecordShortcut>("shortcut");
        QTest::addColumn<bool>("numLock");
        for (RecordShortcut s : {RecordShortcut::ControlOptionCommandR, RecordShortcut::ControlOptionR,
                                 RecordShortcut::OptionShiftR}) {
            QTest::addRow("%s", qPrintable(s.keys())) << s << false;
            QTest::addRow("%s, NumLock on", qPrintable(s.keys())) << s << true;
        }
    }

    void eachCombinationFiresOnce()
    {
        QFETCH(RecordShortcut, shortcut);
        QFETCH(bool, numLock);
        QVERIFY(registerNow(shortcut));
        QCOMPARE(m_hotKey->registered(), std::optional<RecordShortcut>(shortcut));
        if (numLock)
            xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        const int fired = press(combination(shortcut));
        // Plain R, and R with other modifiers, belong to whoever has the focus.
        const int others = press(QStringLiteral("r")) + press(QStringLiteral("ctrl+r"));
        if (numLock)
            xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        QCOMPARE(fired, 1);
        QCOMPARE(others, 0);
    }

    void aHeldCombinationFiresOnce()
    {
        QVERIFY(registerNow(RecordShortcut::ControlOptionR));
        // Filters installed last see events first.
        RawPresses raw;
        qGuiApp->installNativeEventFilter(&raw);
        {
            QuickRepeat repeat;
            xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+r")});
            QTest::qWait(400);
            xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+r")});
            settle();
        }
        qGuiApp->removeNativeEventFilter(&raw);

        QVERIFY2(raw.count > 3, qPrintable(QStringLiteral("the key was pressed %1 times").arg(raw.count)));
        QCOMPARE(m_fired, 1);
        // Released, it fires again at the next press.
        QCOMPARE(press(QStringLiteral("ctrl+alt+r")), 1);
    }

    void aCombinationHeldByAnotherProgramIsRefused()
    {
        QVERIFY(registerNow(RecordShortcut::OptionShiftR));
        OtherClient other;
        QVERIFY(other.ok());

        const QFuture<HotKeyAnswer> refused = m_hotKey->registerShortcut(RecordShortcut::ControlOptionR);
        QVERIFY(refused.isFinished());
        QCOMPARE(refused.result(), HotKeyAnswer::Refused);
        QVERIFY(!m_hotKey->registered());
        QVERIFY2(log().contains(QStringLiteral("сочетание записи Ctrl+Alt+R не зарегистрировалось (код 10)")), qPrintable(log()));
        // The combination registered before is gone too, and nothing of the refused one stays:
        // with NumLock on (a variant the other program does not hold) it does not fire either.
        QCOMPARE(press(QStringLiteral("alt+shift+r")), 0);
        xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        const int withNumLock = press(QStringLiteral("ctrl+alt+r"));
        xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        QCOMPARE(withNumLock, 0);
    }

    void registeringAnotherReleasesTheFirst()
    {
        QVERIFY(registerNow(RecordShortcut::ControlOptionCommandR));
        QVERIFY(registerNow(RecordShortcut::ControlOptionR));
        QCOMPARE(press(QStringLiteral("ctrl+alt+super+r")), 0);
        QCOMPARE(press(QStringLiteral("ctrl+alt+r")), 1);
        // Another program can now take what was let go.
        OtherClient other(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        QVERIFY(other.ok());
    }

    void offRegistersNothing()
    {
        QVERIFY(registerNow(RecordShortcut::ControlOptionR));
        QVERIFY(registerNow(RecordShortcut::Off));
        QVERIFY(!m_hotKey->registered());
        QCOMPARE(press(QStringLiteral("ctrl+alt+r")), 0);
        OtherClient other;
        QVERIFY(other.ok());
        QVERIFY(!log().contains(QStringLiteral("не зарегистрировалось")));
    }

    void aPressBeforeTheActionIsSetDoesNothing()
    {
        m_hotKey->setAction(nullptr);
        QVERIFY(registerNow(RecordShortcut::ControlOptionR));
        QCOMPARE(press(QStringLiteral("ctrl+alt+r")), 0);
        m_hotKey->setAction([this] { ++m_fired; });
        QCoreApplication::processEvents();
        QCOMPARE(m_fired, 0);
        QCOMPARE(press(QStringLiteral("ctrl+alt+r")), 1);
    }

    void withoutAKeyGrabNothingRegisters()
    {
        RecordHotKey none;
        const QFuture<HotKeyAnswer> answer = none.registerShortcut(RecordShortcut::ControlOptionR);
        QVERIFY(answer.isFinished());
        QCOMPARE(answer.result(), HotKeyAnswer::Unavailable);
        QCOMPARE(none.registerShortcut(RecordShortcut::Off).result(), HotKeyAnswer::Registered);
        QVERIFY(log().contains(QStringLiteral("сочетание записи Ctrl+Alt+R не зарегистрировалось (код -1)")));
    }
};

QTEST_MAIN(TestRecordHotKey)
#include "tst_recordhotkey.moc"
