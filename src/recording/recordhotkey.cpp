/*
 * Keeps at most one key combination grabbed through a replaceable implementation and runs a stored
 * action on each press. Registering releases the old grab, asks for the new one and returns a
 * future that the grab's answer completes, at once or later. A generation number, raised by each
 * registration and each change of implementation, ties an answer to its request, so a late one
 * cannot overwrite newer state. The user's choice is read from the settings as text and matched
 * against the stored form of each case.
 */
#include "recording/recordhotkey.h"

#include "services/log.h"
#include "services/settings.h"

#include <QPointer>
#include <QPromise>

namespace {

// The code of a grab that had no way to grab keys at all.
constexpr int unavailable = -1;

} // namespace

QList<RecordShortcut> RecordShortcut::allCases()
{
    return {Off, ControlOptionCommandR, ControlOptionR, OptionShiftR};
}

std::optional<RecordShortcut> RecordShortcut::fromRaw(const QString &raw)
{
    for (RecordShortcut shortcut : allCases()) {
        if (shortcut.rawValue() == raw)
            return shortcut;
    }
    return std::nullopt;
}

RecordShortcut RecordShortcut::stored()
{
    const std::optional<QString> raw = Settings::recordShortcut();
    return fromRaw(raw.value_or(QString())).value_or(Off);
}

// The stored setting is compared with these texts exactly, so changing one makes a choice saved
// under it read back as `Off`.
QString RecordShortcut::rawValue() const
{
    switch (m_value) {
    case Off: return QStringLiteral("off");
    case ControlOptionCommandR: return QStringLiteral("controlOptionCommandR");
    case ControlOptionR: return QStringLiteral("controlOptionR");
    case OptionShiftR: return QStringLiteral("optionShiftR");
    }
    return {};
}

QString RecordShortcut::keys() const
{
    switch (m_value) {
    case Off: return {};
    case ControlOptionCommandR: return QStringLiteral("Ctrl+Alt+Super+R");
    case ControlOptionR: return QStringLiteral("Ctrl+Alt+R");
    case OptionShiftR: return QStringLiteral("Alt+Shift+R");
    }
    return {};
}

RecordHotKey::RecordHotKey(std::shared_ptr<GlobalHotKeys> keys, QObject *parent)
    : QObject(parent)
{
    setKeys(std::move(keys));
}

RecordHotKey::~RecordHotKey()
{
    if (m_keys)
        m_keys->release();
}

RecordHotKey &RecordHotKey::shared()
{
    static RecordHotKey *hotKey = new RecordHotKey;
    return *hotKey;
}

void RecordHotKey::setKeys(std::shared_ptr<GlobalHotKeys> keys)
{
    if (m_keys) {
        disconnect(m_pressed);
        m_keys->release();
    }
    // An answer still due from the old implementation now carries an outdated number and ends as
    // `Overtaken`.
    ++m_generation;
    m_registered.reset();
    m_keys = std::move(keys);
    if (m_keys)
        m_pressed = connect(m_keys.get(), &GlobalHotKeys::pressed, this, &RecordHotKey::onPressed);
}

void RecordHotKey::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

QFuture<HotKeyAnswer> RecordHotKey::registerShortcut(RecordShortcut shortcut)
{
    // Raised before the release, so that even an answer arriving during it counts as overtaken.
    const quint64 generation = ++m_generation;
    if (m_keys)
        m_keys->release();
    m_registered.reset();

    // Shared, because std::function needs a copyable callable and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<HotKeyAnswer>>();
    QFuture<HotKeyAnswer> answer = promise->future();
    promise->start();
    const auto finish = [promise](HotKeyAnswer result) {
        promise->addResult(result);
        promise->finish();
    };
    if (shortcut == RecordShortcut::Off) {
        finish(HotKeyAnswer::Registered);
        return answer;
    }
    const auto refused = [shortcut, finish](int code) {
        Log::write(QStringLiteral("сочетание записи %1 не зарегистрировалось (код %2)").arg(shortcut.keys()).arg(code));
        finish(code == unavailable ? HotKeyAnswer::Unavailable : HotKeyAnswer::Refused);
    };
    if (!m_keys) {
        refused(unavailable);
        return answer;
    }
    m_keys->grab(shortcut, [self = QPointer<RecordHotKey>(this), generation, shortcut, finish, refused](int code) {
        // The grab may answer after this object is gone, hence the guarded pointer; the promise is
        // finished even then, so the future does not stay open.
        if (!self || generation != self->m_generation) {
            finish(HotKeyAnswer::Overtaken);
            return;
        }
        if (code != 0) {
            refused(code);
            return;
        }
        self->m_registered = shortcut;
        finish(HotKeyAnswer::Registered);
    });
    return answer;
}

void RecordHotKey::onPressed()
{
    // The action runs after the desktop's event has been handled, never inside it.
    QMetaObject::invokeMethod(this, [this] {
        // Read when the queued call runs, so an action replaced since the press is the one that
        // runs.
        if (m_action)
            m_action();
    }, Qt::QueuedConnection);
}
