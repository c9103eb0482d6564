#pragma once
// The global record hot key: the user's choice of combination (`RecordShortcut`, stored under
// "recordShortcut"), the desktop's key grab behind a small interface (`GlobalHotKeys`: X11 key
// grabs or the desktop portal, platform/linux/), and `RecordHotKey`, which registers one
// combination at a time and runs its action when the combination is pressed. What the action
// does is its user's business (the tray sets the recorder's start-or-stop toggle).
//
// The composition root installs the desktop's implementation into `RecordHotKey::shared()`;
// tests build their own RecordHotKey over a fake or a real implementation. GUI thread only.

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class RecordShortcut {
public:
    // In the order a picker lists them.
    enum Value { Off, ControlOptionCommandR, ControlOptionR, OptionShiftR };

    constexpr RecordShortcut(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static QList<RecordShortcut> allCases();
    // The case stored as exactly `raw`; none for any other text.
    static std::optional<RecordShortcut> fromRaw(const QString &raw);
    // The stored choice: `Off` when "recordShortcut" is unset or holds anything else.
    static RecordShortcut stored();

    QString rawValue() const;
    // The combination as the log and the settings picker name it ("Ctrl+Alt+R"); empty for
    // `Off`. The Command key of the original combinations is Super here: the combination
    // already holds Ctrl, which is what Command stands for elsewhere in the program.
    QString keys() const;

private:
    Value m_value;
};

// The desktop's global key grab, one combination at a time, always of the R key.
class GlobalHotKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The answer of a grab: 0 when the combination is held, else what the desktop answered
    // (an X error code, a portal response code), or -1 when there is no way to grab keys.
    using Done = std::function<void(int code)>;

    // Grabs `shortcut` (never `Off`) and answers once, possibly before returning. A grab that
    // failed holds nothing, not even part of the combination.
    virtual void grab(RecordShortcut shortcut, Done done) = 0;
    // Lets go of whatever is grabbed, a grab still waiting for its answer included; its answer
    // still comes, and whatever it would have held is let go.
    virtual void release() = 0;

Q_SIGNALS:
    // The grabbed combination was pressed; once per press, however long it is held.
    void pressed();
};

// What registering a combination came to.
enum class HotKeyAnswer {
    // The combination is held now; always so for `Off`.
    Registered,
    // The desktop refused it: another program holds it, or the user said no.
    Refused,
    // This desktop offers no global hot keys at all (no X11 connection, no portal for them):
    // every combination is refused.
    Unavailable,
    // A later registration came before this one was answered.
    Overtaken,
};

class RecordHotKey : public QObject {
    Q_OBJECT
public:
    explicit RecordHotKey(std::shared_ptr<GlobalHotKeys> keys = nullptr, QObject *parent = nullptr);
    ~RecordHotKey() override;

    // The program's one hot key, made on first use, with no way to grab keys until the
    // composition root installs one.
    static RecordHotKey &shared();
    // Replaces the key grab (none: registering anything but `Off` fails with -1); what the
    // old one held is let go.
    void setKeys(std::shared_ptr<GlobalHotKeys> keys);

    // What a press does; none until set. It runs on the GUI thread, queued after the press.
    void setAction(std::function<void()> action);

    // Lets go of whatever the previous call registered and registers `shortcut`. The answer
    // is `Registered` for `Off` and for a combination the desktop granted; a refusal is logged
    // as "сочетание записи <keys> не зарегистрировалось (код <n>)" and answers `Refused`, or
    // `Unavailable` when the desktop has no way to grab keys (code -1). The answer is ready at
    // once on X11; the desktop portal may first ask the user. A later call overtakes an earlier
    // one still waiting: that one answers `Overtaken`, without a log line.
    QFuture<HotKeyAnswer> registerShortcut(RecordShortcut shortcut);

    // The combination registered now; none while nothing is (also while a grab waits).
    std::optional<RecordShortcut> registered() const { return m_registered; }

private:
    void onPressed();

    std::shared_ptr<GlobalHotKeys> m_keys;
    std::function<void()> m_action;
    std::optional<RecordShortcut> m_registered;
    quint64 m_generation = 0;
    QMetaObject::Connection m_pressed;
};
