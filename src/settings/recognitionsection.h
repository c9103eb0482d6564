#pragma once
// The section "Распознавание" of the page "Расшифровка": where speech is recognised, the address
// of the user's own cloud service (while the cloud recognises speech or writes summaries), the
// language calls are held in, and the row that fetches the libraries of recognition on this
// computer ahead of time. Nothing is stored until the user picks: with no stored choice the
// picker shows where recognition would run now. The address is checked as it is typed and stored
// as "cloudURL" once it can be used (services/cloudaddress.h). GUI thread only.

#include "engine/recognition.h"
#include "settings/settingsform.h"

class LibrariesRow;
class QLineEdit;
class Paragraph;
class SettingsRow;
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
    SettingsRow *addressRow() const { return m_addressRow; }
    // What is wrong with the address typed, in full under the row's title; hidden when nothing is.
    Paragraph *addressProblem() const { return m_addressProblem; }
    QLineEdit *addressField() const { return m_address; }
    // The summaries are written by the cloud service: its address is asked for whatever the
    // recognition.
    void setCloudSummaries(bool cloud);
    SettingsCombo *languagePicker() const { return m_language; }
    LibrariesRow *librariesRow() const { return m_libraries; }
    QString footerText() const;

    // The line under the section while recognition is in the cloud: the server it goes to, or
    // that none is set.
    static QString cloudFooter();
    // The address row's subtitle for the text `typed`, and whether it names a problem.
    static std::pair<QString, bool> addressLine(const QString &typed);

Q_SIGNALS:
    // The recognition shown changed (the user's pick, or another window's).
    void recognitionChanged(Recognition recognition);

private:
    void follow();
    void showAddress();

    Setup &m_setup;
    Recognition m_fallback;
    Recognition m_shown;
    SettingsCombo *m_where;
    SettingsRow *m_addressRow;
    Paragraph *m_addressProblem;
    QLineEdit *m_address;
    bool m_cloudSummaries = false;
    SettingsCombo *m_language;
    LibrariesRow *m_libraries;
    ThemedLabel *m_footer;
};
