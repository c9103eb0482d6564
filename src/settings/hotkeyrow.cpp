#include "settings/hotkeyrow.h"

#include "services/defaults.h"
#include "services/futures.h"
#include "services/settings.h"
#include "settings/settingscontrols.h"

#include <QPointer>

HotKeyRow::HotKeyRow(RecordHotKey &hotKey, QWidget *parent)
    : SettingsRow(tr("Сочетание клавиш"), nullptr, parent)
    , m_hotKey(hotKey)
    , m_shown(RecordShortcut::stored())
{
    m_picker = new SettingsCombo(tr("Сочетание клавиш"));
    for (RecordShortcut shortcut : RecordShortcut::allCases())
        m_picker->addOption(label(shortcut), shortcut.rawValue());
    setTrailing(m_picker);
    connect(m_picker, &SettingsCombo::picked, this, [this](const QString &raw) {
        if (const std::optional<RecordShortcut> shortcut = RecordShortcut::fromRaw(raw))
            choose(*shortcut);
    });
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String("recordShortcut"))
            follow();
    });
    m_picker->setValue(m_shown.rawValue());
    setWarning(Warning::None);
}

QString HotKeyRow::label(RecordShortcut shortcut)
{
    return shortcut == RecordShortcut::Off ? tr("Нет") : shortcut.keys();
}

void HotKeyRow::choose(RecordShortcut shortcut)
{
    if (shortcut == m_shown)
        return;
    m_shown = shortcut;
    Settings::setRecordShortcut(shortcut.rawValue());
    const quint64 choice = ++m_choice;
    const QFuture<HotKeyAnswer> answer = m_hotKey.registerShortcut(shortcut);
    // An X11 grab answers at once, and the row says so at once; the portal's answer comes later.
    if (answer.isFinished())
        follow(choice, answer);
    else
        whenFinished(this, answer, [this, choice](const QFuture<HotKeyAnswer> &later) { follow(choice, later); });
}

void HotKeyRow::follow(quint64 choice, const QFuture<HotKeyAnswer> &answer)
{
    if (choice != m_choice || answer.resultCount() == 0)
        return;
    const HotKeyAnswer result = answer.result();
    switch (result) {
    case HotKeyAnswer::Registered: setWarning(Warning::None); break;
    case HotKeyAnswer::Refused: setWarning(Warning::Taken); break;
    case HotKeyAnswer::Unavailable: setWarning(Warning::Unavailable); break;
    case HotKeyAnswer::Overtaken: return;
    }
    Q_EMIT answered(result);
}

void HotKeyRow::follow()
{
    // Another window stored a choice: it is shown, not registered again here.
    m_shown = RecordShortcut::stored();
    m_picker->setValue(m_shown.rawValue());
}

void HotKeyRow::setWarning(Warning warning)
{
    m_warning = warning;
    switch (warning) {
    case Warning::None:
        setSubtitle(tr("Начать и остановить запись из любого приложения"));
        subtitleLabel()->setColor(Color::inkSoft());
        break;
    case Warning::Taken:
        setSubtitle(tr("Это сочетание уже занято другой программой — выбери другое"));
        subtitleLabel()->setColor(Color::warning());
        break;
    case Warning::Unavailable:
        setSubtitle(tr("На этом рабочем столе глобальные сочетания клавиш недоступны"));
        subtitleLabel()->setColor(Color::warning());
        break;
    }
}
