#pragma once
// The row "Сочетание клавиш" of the recording tab: a picker of the record hot key ("Нет" and the
// three combinations). Only a change the user makes stores the choice and registers it with the
// record hot key; showing the stored choice or picking the same one again does neither. When the
// desktop refuses the combination the subtitle says so in the warning colour until the next
// accepted choice or the next build of the page; the refused choice stays picked and stored.
// The answer may come later (the desktop portal can ask the user first): only the answer to the
// latest choice counts. GUI thread only.

#include "recording/recordhotkey.h"
#include "settings/settingsform.h"

class SettingsCombo;

class HotKeyRow : public SettingsRow {
    Q_OBJECT
public:
    explicit HotKeyRow(RecordHotKey &hotKey, QWidget *parent = nullptr);

    enum class Warning { None, Taken, Unavailable };
    Warning warning() const { return m_warning; }

    SettingsCombo *picker() const { return m_picker; }
    // The choice shown.
    RecordShortcut shown() const { return m_shown; }

    static QString label(RecordShortcut shortcut);

Q_SIGNALS:
    // The answer to the latest choice has come.
    void answered(HotKeyAnswer answer);

private:
    void choose(RecordShortcut shortcut);
    void follow();
    void follow(quint64 choice, const QFuture<HotKeyAnswer> &answer);
    void setWarning(Warning warning);

    RecordHotKey &m_hotKey;
    SettingsCombo *m_picker;
    RecordShortcut m_shown;
    Warning m_warning = Warning::None;
    quint64 m_choice = 0;
};
