#pragma once
// Stand-ins for what the tray reads of the recorder and of the permission model: values a test
// sets, operations that take effect at once and are counted, and a refresh that finishes when
// the test says so.

#include "menubar/traysources.h"

#include <QFutureInterface>
#include <QList>
#include <QStringList>

class FakeTrayRecorder : public TrayRecorder {
    Q_OBJECT
public:
    using TrayRecorder::TrayRecorder;

    std::optional<QDateTime> startedAt() const override { return m_startedAt; }
    std::optional<QString> app() const override { return m_app; }
    std::optional<QString> error() const override { return m_error; }
    double pulse() const override { return m_pulse; }
    Levels levels() const override { return m_levels; }
    bool starting() const override { return m_starting; }
    int saving() const override { return m_saving; }
    bool autoRecord() const override { return m_autoRecord; }
    bool autoRecordByArgument() const override { return m_autoRecord && m_byArgument; }
    bool setAutoRecord(bool on) override
    {
        calls << QStringLiteral("autoRecord %1").arg(on);
        // As the recorder does when the settings file takes no write.
        if (refusesAutoRecord)
            return false;
        if (m_autoRecord != on)
            m_byArgument = false;
        m_autoRecord = on;
        Q_EMIT changed();
        return true;
    }

    // A start by hand takes effect at once, at the pulse's time; with `startsSlowly` it is under
    // way until the test ends it with started().
    void start() override
    {
        calls << QStringLiteral("start");
        if (m_startedAt || m_starting)
            return;
        if (startsSlowly) {
            m_starting = true;
        } else {
            m_startedAt = QDateTime::fromSecsSinceEpoch(978307200).addMSecs(qint64(m_pulse * 1000));
        }
        Q_EMIT changed();
    }
    // Ends a slow start: the recording runs, or it failed with `error`.
    void started(std::optional<QString> error = std::nullopt)
    {
        m_starting = false;
        if (error)
            m_error = error;
        else
            m_startedAt = QDateTime::fromSecsSinceEpoch(978307200).addMSecs(qint64(m_pulse * 1000));
        Q_EMIT changed();
    }
    void finish() override
    {
        calls << QStringLiteral("finish");
        m_startedAt.reset();
        m_app.reset();
        Q_EMIT changed();
    }
    void discard() override
    {
        calls << QStringLiteral("discard");
        m_startedAt.reset();
        m_app.reset();
        Q_EMIT changed();
    }
    void dismissError() override
    {
        calls << QStringLiteral("dismissError");
        m_error.reset();
        Q_EMIT changed();
    }

    // Setting values: each tells the observers.
    void setStartedAt(std::optional<QDateTime> value) { m_startedAt = value; Q_EMIT changed(); }
    void setApp(std::optional<QString> value) { m_app = value; Q_EMIT changed(); }
    void setError(std::optional<QString> value) { m_error = value; Q_EMIT changed(); }
    void setStarting(bool value) { m_starting = value; Q_EMIT changed(); }
    void setSaving(int value) { m_saving = value; Q_EMIT changed(); }
    void setAuto(bool value) { m_autoRecord = value; Q_EMIT changed(); }
    // Auto-record as a launch argument leaves it.
    void setAutoByArgument(bool value)
    {
        m_autoRecord = m_byArgument = value;
        Q_EMIT changed();
    }
    void tick(double pulse, Levels levels)
    {
        m_pulse = pulse;
        m_levels = std::move(levels);
        Q_EMIT ticked();
    }
    void tick(double pulse) { tick(pulse, m_levels); }

    QStringList calls;
    bool refusesAutoRecord = false;
    bool startsSlowly = false;

private:
    std::optional<QDateTime> m_startedAt;
    std::optional<QString> m_app;
    std::optional<QString> m_error;
    double m_pulse = 0;
    Levels m_levels;
    bool m_starting = false;
    int m_saving = 0;
    bool m_autoRecord = false;
    bool m_byArgument = false;
};

class FakeTrayPermissions : public TrayPermissions {
    Q_OBJECT
public:
    using TrayPermissions::TrayPermissions;

    bool microphoneGranted() const override { return m_microphone; }
    bool systemAudioGranted() const override { return m_systemAudio; }
    bool soundServerMissing() const override { return m_noServer; }
    // Each refresh waits for finishRefresh(), which writes the values set before it.
    QFuture<void> refresh() override
    {
        ++refreshes;
        m_pending.append(QFutureInterface<void>());
        m_pending.last().reportStarted();
        return m_pending.last().future();
    }
    void openMicrophoneSettings() override { ++settingsOpened; }

    void set(bool microphone, bool systemAudio)
    {
        m_microphone = microphone;
        m_systemAudio = systemAudio;
        m_noServer = false;
        Q_EMIT changed();
    }
    // Neither is there: no sound server answers.
    void setNoServer()
    {
        m_microphone = m_systemAudio = false;
        m_noServer = true;
        Q_EMIT changed();
    }
    // Finishes the oldest refresh under way; false when none is.
    bool finishRefresh()
    {
        if (m_pending.isEmpty())
            return false;
        QFutureInterface<void> done = m_pending.takeFirst();
        done.reportFinished();
        return true;
    }
    int waiting() const { return m_pending.size(); }

    int refreshes = 0;
    int settingsOpened = 0;

private:
    bool m_microphone = true;
    bool m_systemAudio = true;
    bool m_noServer = false;
    QList<QFutureInterface<void>> m_pending;
};
