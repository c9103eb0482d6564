#include "settings/permissionssettings.h"

#include "permissions/views/permissionslist.h"

#include <QVBoxLayout>

PermissionsSettings::PermissionsSettings(Permissions &permissions, std::shared_ptr<Clock> clock, QWidget *parent)
    : SettingsPage(parent)
{
    m_section = addSection();
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(SettingsSection::rowInset, 12, SettingsSection::rowInset, 12);
    m_list = new PermissionsList(PermissionStyle::Native, permissions, std::move(clock));
    column->addWidget(m_list);
    m_section->addRow(holder);
    m_section->addFooter(tr("Статусы обновляются сами: включи доступ в настройках системы и возвращайся сюда."));
}
