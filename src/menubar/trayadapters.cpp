#include "menubar/trayadapters.h"

#include "permissions/permissions.h"

PermissionsTray::PermissionsTray(Permissions &permissions, QObject *parent)
    : TrayPermissions(parent), m_permissions(permissions)
{
    connect(&permissions, &Permissions::microphoneChanged, this, &TrayPermissions::changed);
    connect(&permissions, &Permissions::systemAudioChanged, this, &TrayPermissions::changed);
}

bool PermissionsTray::microphoneGranted() const
{
    return m_permissions.microphone().kind == PermissionStatus::Kind::Granted;
}

bool PermissionsTray::systemAudioGranted() const
{
    return m_permissions.systemAudio().kind == PermissionStatus::Kind::Granted;
}

QFuture<void> PermissionsTray::refresh()
{
    return m_permissions.refresh();
}

void PermissionsTray::openMicrophoneSettings()
{
    m_permissions.openPane(PermissionPane::Microphone);
}
