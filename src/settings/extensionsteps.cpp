/*
 * Builds the rows that lead the user through loading the extension, and puts them into a settings
 * section handed in by the caller. The constructor first makes the controls that steps 1 and 3
 * carry, then the ExtensionStep widgets around them, and last gives those widgets to the section.
 * The rows stand in the section while ExtensionSteps itself is a plain QObject, so they are shown
 * and hidden through the list of pointers kept here.
 */
#include "settings/extensionsteps.h"

#include "services/filemanager.h"
#include "settings/settingscontrols.h"
#include "settings/settingsform.h"
#include "ui/buttonstyles.h"
#include "ui/numberbadge.h"
#include "ui/copybutton.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ExtensionStep::ExtensionStep(int number, const QString &title, const QString &detail, QWidget *action, QWidget *parent)
    : QWidget(parent)
    , m_number(number)
    , m_title(title)
    , m_detail(detail)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(SettingsSection::rowInset, 8, SettingsSection::rowInset, 8);
    row->setSpacing(12);
    row->addWidget(new NumberBadge(number, Color::accent(), Color::accent(), 0.14), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    auto *titleLabel = new ThemedLabel(title, Color::ink(), Font::system(13));
    texts->addWidget(titleLabel);
    auto *detailLabel = new ThemedLabel(detail, Color::inkSoft(), Font::system(11.5));
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    // The texts alone have a stretch, so they take the width left by the badge and the control,
    // and the detail wraps within it.
    row->addLayout(texts, 1);
    if (action) {
        // The spacer is 8 - 12 = -4: together with the row's own spacing of 12 it leaves a gap of
        // 8 before the control.
        row->addSpacing(8 - row->spacing());
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    // Read out as one phrase, for step 2 "2. " and its title, since the number is otherwise only
    // in the badge.
    setAccessibleName(QString::number(number) + QStringLiteral(". ") + title);
    setAccessibleDescription(detail);
}

ExtensionSteps::ExtensionSteps(SettingsSection &section, const std::optional<QString> &folder,
                               std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
{
    // The address is both the button's label and the text it copies.
    m_address = settingsCopyButton(extensionsPage, extensionsPage, clock);
    m_address->setToolTip(tr("Скопировать адрес — вставь его в строку адреса браузера"));
    m_address->setAccessibleDescription(m_address->toolTip());

    // Made without a parent: the layout of step 3 adopts it below, together with both buttons.
    auto *folderActions = new QWidget;
    auto *actions = new QHBoxLayout(folderActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    m_path = settingsCopyButton(tr("Скопировать путь"), folder.value_or(QString()), clock);
    m_path->setToolTip(tr("Скопировать путь к папке расширения"));
    m_path->setAccessibleDescription(m_path->toolTip());
    actions->addWidget(m_path);
    // The button has an icon and no text, so its accessible name is taken from the tool tip.
    m_reveal = new CapsuleButton(QString(), SecondaryButtonStyle{false});
    m_reveal->setIconName(QStringLiteral("folder-open"), 13);
    m_reveal->setToolTip(tr("Показать папку расширения в файловом менеджере"));
    m_reveal->setAccessibleName(m_reveal->toolTip());
    actions->addWidget(m_reveal);
    // Without a folder there is nothing to copy or show; the other steps work as ever.
    m_path->setEnabled(folder.has_value());
    m_reveal->setEnabled(folder.has_value());
    // The handler keeps its own copy of the path, because `folder` refers to the caller's
    // argument, which may be gone when the button is clicked.
    if (folder)
        connect(m_reveal, &QAbstractButton::clicked, this, [path = *folder] { FileManager::show(path); });

    m_steps = {
        new ExtensionStep(1, tr("Открой страницу расширений"), tr("Chrome, Chromium, Edge и другие"), m_address),
        new ExtensionStep(2, tr("Включи «Режим разработчика»"), tr("Переключатель в правом верхнем углу страницы")),
        new ExtensionStep(3, tr("Нажми «Загрузить распакованное»"),
                          tr("Нажми Ctrl+L, вставь путь к папке расширения и нажми «Выбрать»"), folderActions),
        new ExtensionStep(4, tr("Зайди на созвон"), tr("Здесь появится «На связи» — значит, имена спикеров будут")),
    };
    for (ExtensionStep *step : std::as_const(m_steps))
        section.addRow(step);
}

void ExtensionSteps::setVisible(bool visible)
{
    for (ExtensionStep *step : std::as_const(m_steps))
        step->setVisible(visible);
}
