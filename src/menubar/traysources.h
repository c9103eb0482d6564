#pragma once
// What the tray item and its panel read of the recorder and of the permission model, and the
// operations they call. The tray presents state only: these two faces are all it knows of the
// objects behind them, so the panel and the label are tested against small stand-ins and the
// composition root hands the real objects over through adapters. GUI thread only.

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class TrayRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The recent levels of the microphone and of the call's sound, oldest first, each 0 to 1.
    struct Levels {
        QList<float> mic;
        QList<float> call;
    };

    // Start of the running recording; none while idle and while a start is under way.
    virtual std::optional<QDateTime> startedAt() const = 0;
    // The meeting application of an automatic recording; none for a recording by hand.
    virtual std::optional<QString> app() const = 0;
    // The line about a failed recording; none when there is nothing to show.
    virtual std::optional<QString> error() const = 0;
    // Time of the latest level tick, in seconds since 2001-01-01 00:00 UTC.
    virtual double pulse() const = 0;
    // A date on the pulse's scale.
    static double sinceReference(const QDateTime &date)
    {
        return date.toMSecsSinceEpoch() / 1000.0 - referenceDate;
    }
    // 2001-01-01 00:00 UTC in seconds since the Unix epoch.
    static constexpr double referenceDate = 978307200;
    virtual Levels levels() const = 0;
    virtual bool starting() const = 0;
    // Finished recordings whose hand-over is under way.
    virtual int saving() const = 0;
    virtual bool autoRecord() const = 0;
    // Auto-record is on because a launch argument turned it on, not a switch since.
    virtual bool autoRecordByArgument() const = 0;
    // False when the settings file did not take the switch: nothing changed, not even for the run.
    virtual bool setAutoRecord(bool on) = 0;

    // Each returns at once; the recorder's state tells how it went.
    // A recording by hand.
    virtual void start() = 0;
    // A stop by hand: the recording is handed over for transcription.
    virtual void finish() = 0;
    // Ends an automatic recording and throws it away.
    virtual void discard() = 0;
    virtual void dismissError() = 0;

Q_SIGNALS:
    // Any of the values above but the tick's.
    void changed();
    // `pulse` and `levels`, every level tick while a recording runs.
    void ticked();
};

class TrayPermissions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool microphoneGranted() const = 0;
    virtual bool systemAudioGranted() const = 0;
    // Neither is there because no sound server answers at all: that is what to fix first.
    virtual bool soundServerMissing() const = 0;
    // Reads the permissions again; the future finishes once the new values are in.
    virtual QFuture<void> refresh() = 0;
    // Opens where the microphone is allowed: the desktop's sound settings.
    virtual void openMicrophoneSettings() = 0;

Q_SIGNALS:
    void changed();
};
