#pragma once
// The section "Распознавание" of the page "Расшифровка": where speech is recognised, the language
// calls are held in, and the row that fetches the libraries of recognition on this computer
// ahead of time. Nothing is stored until the user picks: with no stored choice the picker shows
// where recognition would run now. GUI thread only.

#include "engine/recognition.h"
#include "settings/settingsform.h"

class LibrariesRow;
class SettingsCombo;
class Setup;
class ThemedLabel;

class RecognitionSection : public SettingsSection {
    Q_OBJECT
public:
    explicit RecognitionSection(Setup &setup, QWidget *parent = nullptr);

    // The choice shown: the stored one, else where recognition runs now.
    Recognition recognition() const;

    SettingsCombo *wherePicker() const { return m_where; }
    SettingsCombo *languagePicker() const { return m_language; }
    LibrariesRow *librariesRow() const { return m_libraries; }
    QString footerText() const;

    // The line under the section while recognition is in the cloud: the server it goes to, or
    // that none is set.
    static QString cloudFooter();

Q_SIGNALS:
    // The recognition shown changed (the user's pick, or another window's).
    void recognitionChanged(Recognition recognition);

private:
    void follow();

    Setup &m_setup;
    Recognition m_fallback;
    Recognition m_shown;
    SettingsCombo *m_where;
    SettingsCombo *m_language;
    LibrariesRow *m_libraries;
    ThemedLabel *m_footer;
};
