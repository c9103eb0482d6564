#pragma once
// The section "Встречи" of the general tab: the library folder with its size ("Показать",
// "Перенести…"), the room at another disk being measured, the move under way, why the last move
// was refused or failed (announced as it comes), and how long audio is kept. The logic lives in
// LibraryLocation and AudioRetention; these rows show their state and put up their two
// confirmations, window-modal over the settings. GUI thread only.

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
    // Shows while the room at a target on another disk is measured.
    SettingsRow *checkingRow() const { return m_checkingRow; }
    SettingsRow *problemRow() const { return m_problemRow; }
    // The refusal's line, a notice named by what it says.
    QWidget *problemLine() const { return m_problemLine; }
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
    SettingsRow *m_checkingRow;
    SettingsRow *m_problemRow;
    QWidget *m_problemLine;
    ThemedLabel *m_problem;
    // Where the keyboard went when "Перенести…" began to wait with it.
    QPointer<QWidget> m_handedOn;
    SettingsCombo *m_keep;
    QPointer<ConfirmationDialog> m_moveConfirmation;
    QPointer<ConfirmationDialog> m_retentionConfirmation;
};
