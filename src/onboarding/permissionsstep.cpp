#include "onboarding/permissionsstep.h"

#include "onboarding/steplayout.h"
#include "permissions/permissions.h"
#include "permissions/views/permissionslist.h"

#include <QVBoxLayout>

PermissionsStep::PermissionsStep(Permissions &permissions, std::shared_ptr<Clock> clock, QWidget *parent)
    : StepScreen(parent), m_permissions(permissions)
{
    m_list = new PermissionsList(PermissionStyle::Onboarding, permissions, std::move(clock));
    m_layout = new StepLayout(QStringLiteral("security-lock"), Color::brandBlue(), tr("Разрешения"),
                              tr("Микрофон\u00A0— это ты, системный звук\u00A0— твои собеседники. Без них запись не "
                                 "начнётся."),
                              note(allRequiredGranted(permissions)), m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);
    connect(&m_permissions, &Permissions::microphoneChanged, this, &PermissionsStep::refresh);
    connect(&m_permissions, &Permissions::systemAudioChanged, this, &PermissionsStep::refresh);
}

bool PermissionsStep::allRequiredGranted(const Permissions &permissions)
{
    return permissions.microphone().kind == PermissionStatus::Kind::Granted
        && permissions.systemAudio().kind == PermissionStatus::Kind::Granted;
}

Note PermissionsStep::note(bool granted)
{
    if (granted)
        return {QStringLiteral("checkmark-circle-02"), tr("Всё нужное разрешено\u00A0— можно дальше"), Color::success()};
    return {QStringLiteral("alert-02"), tr("Можно пропустить, но записывать Talvoren не сможет, пока не разрешишь"),
            Color::warning()};
}

void PermissionsStep::refresh()
{
    m_layout->setNote(note(allRequiredGranted(m_permissions)));
}
