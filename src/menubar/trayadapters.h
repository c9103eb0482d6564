#pragma once
// The application's recorder and permission model as the tray sees them (traysources.h): each
// adapter forwards the reads, the operations and the change signals of one real object, which
// outlives it. The composition root makes them. GUI thread only.

#include "menubar/traysources.h"

class Permissions;
class Recorder;

class RecorderTray : public TrayRecorder {
    Q_OBJECT
public:
    explicit RecorderTray(Recorder &recorder, QObject *parent = nullptr);

    std::optional<QDateTime> startedAt() const override;
    std::optional<QString> app() const override;
    std::optional<QString> error() const override;
    double pulse() const override;
    Levels levels() const override;
    bool starting() const override;
    int saving() const override;
    bool autoRecord() const override;
    bool autoRecordByArgument() const override;
    bool setAutoRecord(bool on) override;
    void start() override;
    void finish() override;
    void discard() override;
    void dismissError() override;

private:
    Recorder &m_recorder;
};

class PermissionsTray : public TrayPermissions {
    Q_OBJECT
public:
    explicit PermissionsTray(Permissions &permissions, QObject *parent = nullptr);

    bool microphoneGranted() const override;
    bool systemAudioGranted() const override;
    bool soundServerMissing() const override;
    QFuture<void> refresh() override;
    void openMicrophoneSettings() override;

private:
    Permissions &m_permissions;
};
