#pragma once
// The section "Встречи" of the general tab: the library folder with its size ("Показать",
// "Перенести…"), the move under way, why the last move was refused or failed, and how long audio
// is kept. The logic lives in LibraryLocation and AudioRetention; these rows show their state
// and put up their two confirmations, window-modal over the settings. GUI thread only.

#include "settings/audioretention.h"
#include "settings/confirmationdialog.h"
#include "settings/librarylocation.h"

#include <QObject>
#include <QPointer>

class CapsuleButton;
class FolderLabel;

class SettingsCombo;
class SettingsRow;
class SettingsSection;
class ThemedLabel;

class LibraryRows : public QObject {
    Q_OBJECT
public:
    LibraryRows(SettingsSection &section, LibraryLocation &location, AudioRetention &retention, QWidget *dialogs,
                QObject *parent = nullptr);

    FolderLabel *folderLabel() const { return m_folder; }
    CapsuleButton *revealButton() const { return m_reveal; }
    CapsuleButton *moveButton() const { return m_move; }
    SettingsRow *movingRow() const { return m_movingRow; }
    SettingsRow *problemRow() const { return m_problemRow; }
    QString problemText() const;
    SettingsCombo *retentionPicker() const { return m_keep; }
    // The confirmations while they are up.
    ConfirmationDialog *moveConfirmation() const { return m_moveConfirmation; }
    ConfirmationDialog *retentionConfirmation() const { return m_retentionConfirmation; }

private:
    void followLocation();
    void followRetention();
    void confirmMove();
    void confirmRetention();

    LibraryLocation &m_location;
    AudioRetention &m_retention;
    QPointer<QWidget> m_dialogs;
    FolderLabel *m_folder;
    CapsuleButton *m_reveal;
    CapsuleButton *m_move;
    SettingsRow *m_movingRow;
    SettingsRow *m_problemRow;
    ThemedLabel *m_problem;
    SettingsCombo *m_keep;
    QPointer<ConfirmationDialog> m_moveConfirmation;
    QPointer<ConfirmationDialog> m_retentionConfirmation;
};
