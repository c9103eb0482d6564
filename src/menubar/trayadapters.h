#pragma once
// The application's permission model as the tray sees it (traysources.h): the adapter
// forwards the reads, the operations and the change signals of the real object, which outlives
// it. The composition root makes it. GUI thread only.

#include "menubar/traysources.h"

class Permissions;

class PermissionsTray : public TrayPermissions {
    Q_OBJECT
public:
    explicit PermissionsTray(Permissions &permissions, QObject *parent = nullptr);

    bool microphoneGranted() const override;
    bool systemAudioGranted() const override;
    QFuture<void> refresh() override;
    void openMicrophoneSettings() override;

private:
    Permissions &m_permissions;
};
