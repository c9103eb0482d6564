/*
 * Puts the application's recorder and permission model behind the tray's two interfaces. Nothing
 * is cached: a read asks the referenced object at the moment of the call, so a listener that gets
 * a signal reads the values again to see what is new. Slow state and the fast level tick travel on
 * separate signals, which lets the tray tell a redraw of levels from a change of state.
 */
#include "menubar/trayadapters.h"

#include "permissions/permissions.h"
#include "recording/recorder.h"

RecorderTray::RecorderTray(Recorder &recorder, QObject *parent)
    : TrayRecorder(parent), m_recorder(recorder)
{
    // The six notifications collapse into one changed() without arguments, so the receiver cannot
    // tell which value moved. The braced list compiles only while all six signals share one
    // signature.
    for (auto signal : {&Recorder::startedAtChanged, &Recorder::appChanged, &Recorder::errorChanged,
                        &Recorder::startingChanged, &Recorder::savingChanged, &Recorder::autoRecordChanged})
        connect(&recorder, signal, this, &TrayRecorder::changed);
    // The level tick renews the pulse, then the levels: one redraw per tick.
    connect(&recorder, &Recorder::levelsChanged, this, &TrayRecorder::ticked);
}

std::optional<QDateTime> RecorderTray::startedAt() const
{
    return m_recorder.startedAt();
}

std::optional<QString> RecorderTray::app() const
{
    return m_recorder.app();
}

std::optional<QString> RecorderTray::error() const
{
    return m_recorder.error();
}

double RecorderTray::pulse() const
{
    return m_recorder.pulse();
}

TrayRecorder::Levels RecorderTray::levels() const
{
    const LevelHistory &history = m_recorder.levels();
    // The result holds its own two lists, so a caller's levels stay as they were when the next
    // tick arrives.
    return {history.mic, history.call};
}

bool RecorderTray::starting() const
{
    return m_recorder.starting();
}

int RecorderTray::saving() const
{
    return m_recorder.saving();
}

bool RecorderTray::autoRecord() const
{
    return m_recorder.autoRecord();
}

bool RecorderTray::autoRecordByArgument() const
{
    return m_recorder.autoRecordByArgument();
}

bool RecorderTray::setAutoRecord(bool on)
{
    return m_recorder.setAutoRecord(on);
}

void RecorderTray::start()
{
    m_recorder.start();
}

void RecorderTray::finish()
{
    m_recorder.finish(false);
}

void RecorderTray::discard()
{
    m_recorder.discard();
}

void RecorderTray::dismissError()
{
    m_recorder.dismissError();
}

PermissionsTray::PermissionsTray(Permissions &permissions, QObject *parent)
    : TrayPermissions(parent), m_permissions(permissions)
{
    connect(&permissions, &Permissions::microphoneChanged, this, &TrayPermissions::changed);
    connect(&permissions, &Permissions::systemAudioChanged, this, &TrayPermissions::changed);
}

bool PermissionsTray::microphoneGranted() const
{
    // Only Granted counts; a status of any other kind reads as not granted.
    return m_permissions.microphone().kind == PermissionStatus::Kind::Granted;
}

bool PermissionsTray::systemAudioGranted() const
{
    return m_permissions.systemAudio().kind == PermissionStatus::Kind::Granted;
}

bool PermissionsTray::soundServerMissing() const
{
    return m_permissions.soundServerMissing();
}

QFuture<void> PermissionsTray::refresh()
{
    return m_permissions.refresh();
}

void PermissionsTray::openMicrophoneSettings()
{
    m_permissions.openPane(PermissionPane::Microphone);
}
