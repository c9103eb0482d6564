#pragma once
// The third screen: the permissions that recording needs, as the permission list draws them in
// its onboarding panels, and a note that says whether recording can work yet. The list asks for
// each permission itself; this screen stores nothing.

#include "onboarding/stepscreen.h"

#include <optional>

class Permissions;
class PermissionsList;
class StepLayout;
struct Note;

class PermissionsStep : public StepScreen {
    Q_OBJECT
public:
    // `clock` times the list's refreshes.
    PermissionsStep(Permissions &permissions, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    // The note for the statuses of the microphone and the system sound.
    static Note note(bool allRequiredGranted);
    static bool allRequiredGranted(const Permissions &permissions);

    StepLayout *layout() const { return m_layout; }
    PermissionsList *list() const { return m_list; }

private:
    void refresh();

    Permissions &m_permissions;
    StepLayout *m_layout;
    PermissionsList *m_list;
};
