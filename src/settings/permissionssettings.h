#pragma once
// The page of the tab "Разрешения": the permissions Talvoren needs, each with its status and the
// button that grants it or opens the desktop's settings for it (the permission list in its plain
// style), and the line that says the statuses update by themselves. The list reads the statuses
// again every second while it is shown and whenever the application becomes active. The page
// keeps and asks for nothing itself. GUI thread only.

#include "services/clock.h"
#include "settings/settingsform.h"

#include <memory>

class Permissions;
class PermissionsList;

class PermissionsSettings : public SettingsPage {
    Q_OBJECT
public:
    // `clock` times the list's reading again (none: the steady clock).
    explicit PermissionsSettings(Permissions &permissions, std::shared_ptr<Clock> clock = nullptr,
                                 QWidget *parent = nullptr);

    PermissionsList *list() const { return m_list; }
    SettingsSection *section() const { return m_section; }

private:
    SettingsSection *m_section;
    PermissionsList *m_list;
};
