#pragma once
// The second half of the section "Резюме и чат": the language summaries are written in, how
// detailed they are, and the user's own instructions to the summariser, each stored the moment
// it changes, and the footer line saying that they hold for new meetings. No setup check follows
// a change here. GUI thread only.

#include <QObject>

class GrowingTextField;
class SegmentedPicker;
class SettingsCombo;
class SettingsRow;
class SettingsSection;

class StyleRows : public QObject {
    Q_OBJECT
public:
    // Adds the rows and the footer line to `section`.
    explicit StyleRows(SettingsSection &section, QObject *parent = nullptr);

    SettingsCombo *languagePicker() const { return m_language; }
    SegmentedPicker *detailPicker() const { return m_detail; }
    SettingsRow *detailRow() const { return m_detailRow; }
    GrowingTextField *notesField() const { return m_notes; }

    // The label of the option "app": the application's language by name.
    static QString appLanguageOption();

private:
    void follow();

    SettingsCombo *m_language;
    SegmentedPicker *m_detail;
    SettingsRow *m_detailRow;
    GrowingTextField *m_notes;
    // Set while the field is filled from the setting, which is no edit.
    bool m_loading = false;
};
