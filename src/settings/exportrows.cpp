/*
 * Connects the export rows to the stored settings in a loop: a user's action writes to Settings,
 * and follow() reads the stored values back and redraws the rows. The object keeps no copy of the
 * folder or the parts, so the widgets are not the source of truth. Changes made elsewhere in the
 * program reach the rows through the notifier of Defaults.
 */
#include "settings/exportrows.h"

#include "services/defaults.h"
#include "services/settings.h"
#include "settings/folderlabel.h"
#include "settings/settingscontrols.h"
#include "settings/settingsform.h"
#include "ui/buttonstyles.h"
#include "ui/checkbox.h"
#include "ui/themedlabel.h"
#include "ui/toggleswitch.h"

#include <QHBoxLayout>

ExportRows::ExportRows(SettingsSection &section, std::shared_ptr<FolderChooser> chooser, QWidget *dialogs,
                       QObject *parent)
    : QObject(parent)
    , m_chooser(chooser ? std::move(chooser) : FolderChooser::dialog())
    , m_dialogs(dialogs)
{
    m_toggle = new ToggleSwitch(tr("Сохранять заметки в папку"));
    SettingsRow *toggleRow = section.addRow(tr("Сохранять заметки в папку"), m_toggle);
    // Too long for one line beside the switch: it wraps rather than being cut.
    toggleRow->addContent(
        settingsFooter(tr("Готовые встречи ложатся туда Markdown-файлами — Obsidian или любой редактор откроет")));
    connect(m_toggle, &ToggleSwitch::toggleRequested, this, &ExportRows::setExporting);

    m_folderRow = section.addRow(QString());
    m_folder = new FolderLabel(tr("Заметки"), QString());
    m_folderRow->addContent(m_folder);
    m_change = new CapsuleButton(tr("Изменить…"), SecondaryButtonStyle{false});
    m_folderRow->setTrailing(m_change);
    connect(m_change, &QAbstractButton::clicked, this, &ExportRows::chooseExportFolder);

    auto *boxes = new QWidget;
    auto *row = new QHBoxLayout(boxes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // m_parts and m_bits are filled together in this order, and follow() pairs them by index.
    const QList<std::pair<QString, int>> parts{
        {tr("Резюме"), summaryPart}, {tr("Заметки"), notesPart}, {tr("Стенограмма"), transcriptPart}};
    for (const auto &[title, bit] : parts) {
        auto *box = new CheckBox(title, boxes);
        row->addWidget(box);
        m_parts << box;
        m_bits << bit;
        // The box shows what is stored, so a refused change (the last part) springs back.
        connect(box, &QAbstractButton::clicked, this, [this, bit](bool on) {
            setPart(bit, on);
            follow();
        });
    }
    m_partsRow = section.addRow(tr("Что класть в файл"), boxes);

    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String("exportFolder") || key == QLatin1String("exportParts"))
            follow();
    });
    follow();
}

bool ExportRows::exporting()
{
    return Settings::exportFolder().has_value();
}

void ExportRows::setExporting(bool on)
{
    // Switching on stores nothing by itself. If the dialog is cancelled, no folder is written and
    // follow() has nothing new to show.
    if (on)
        chooseExportFolder();
    else
        Settings::setExportFolder(QString());
}

void ExportRows::chooseExportFolder()
{
    const FolderRequest request{tr("Куда класть заметки о встречах"), tr("Выбрать"),
                                Settings::exportFolder().value_or(QString())};
    // The chooser may answer after the rows are gone. The folder is stored all the same; only the
    // redraw is skipped.
    QPointer<ExportRows> self(this);
    m_chooser->choose(m_dialogs, request, [self](std::optional<QString> folder) {
        if (!folder || folder->isEmpty())
            return;
        Settings::setExportFolder(*folder);
        if (self)
            self->follow();
    });
}

bool ExportRows::hasPart(int part)
{
    // With 5 stored (summary 1 and transcript 4), asking for 4 gives true, while asking for 3
    // gives 5 & 3 = 1, which is not 3, so false.
    return (Settings::exportParts() & part) == part;
}

void ExportRows::setPart(int part, bool on)
{
    int parts = Settings::exportParts();
    // Taking 4 from 5 leaves 1. Taking 1 from that leaves 0, and the line below stores 7, all
    // three parts, instead.
    parts = on ? (parts | part) : (parts & ~part);
    Settings::setExportParts(parts == 0 ? summaryPart | notesPart | transcriptPart : parts);
}

void ExportRows::follow()
{
    const std::optional<QString> folder = Settings::exportFolder();
    m_toggle->setOn(folder.has_value());
    m_folderRow->setVisible(folder.has_value());
    m_partsRow->setVisible(folder.has_value());
    // With no folder the label keeps its old path, unseen, because its row is hidden.
    if (folder && m_folder->path() != *folder)
        m_folder->setPath(*folder);
    // setChecked() does not emit clicked(), so this redraw does not lead back into setPart().
    for (qsizetype i = 0; i < m_parts.size(); ++i)
        m_parts.at(i)->setChecked(hasPart(m_bits.at(i)));
}
