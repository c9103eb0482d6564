#pragma once
// The section "Экспорт" of the general tab: whether every processed meeting is also written as
// a Markdown file into a folder of the user's choice, which folder, and what goes into the file.
// The rows only store "exportFolder" and "exportParts"; the library writes the files. The
// folder row and the parts row show only while a folder is set. GUI thread only.

#include "settings/folderchooser.h"

#include <QObject>
#include <QList>
#include <QPointer>

#include <memory>

class CapsuleButton;
class FolderLabel;
class QCheckBox;
class SettingsRow;
class SettingsSection;
class ToggleSwitch;

class ExportRows : public QObject {
    Q_OBJECT
public:
    // The bits of "exportParts": the summary, the notes, the transcript.
    static constexpr int summaryPart = 1;
    static constexpr int notesPart = 2;
    static constexpr int transcriptPart = 4;

    ExportRows(SettingsSection &section, std::shared_ptr<FolderChooser> chooser, QWidget *dialogs,
               QObject *parent = nullptr);

    ToggleSwitch *toggle() const { return m_toggle; }
    SettingsRow *folderRow() const { return m_folderRow; }
    FolderLabel *folderLabel() const { return m_folder; }
    CapsuleButton *changeButton() const { return m_change; }
    SettingsRow *partsRow() const { return m_partsRow; }
    // "Резюме", "Заметки", "Стенограмма", in this order.
    const QList<QCheckBox *> &partBoxes() const { return m_parts; }

    // Whether a folder is set.
    static bool exporting();
    // On asks for a folder (and stays off when none is chosen); off forgets the folder and
    // keeps the parts.
    void setExporting(bool on);
    // Asks for the folder, starting in the current one.
    void chooseExportFolder();
    // Whether every bit of `part` is among the parts written (none stored reads as all).
    static bool hasPart(int part);
    // Adds or removes `part`; a change that would leave nothing stores all three.
    static void setPart(int part, bool on);

private:
    void follow();

    std::shared_ptr<FolderChooser> m_chooser;
    QPointer<QWidget> m_dialogs;
    ToggleSwitch *m_toggle;
    SettingsRow *m_folderRow;
    FolderLabel *m_folder;
    CapsuleButton *m_change;
    SettingsRow *m_partsRow;
    QList<QCheckBox *> m_parts;
    QList<int> m_bits;
};
