#pragma once
// The sound behind the meeting's Player: one audio file opened, played at a speed that keeps
// the voice's pitch, paused, moved and asked where it stands. The program uses the FFmpeg +
// SoundTouch + Qt Multimedia implementation (player/tempo/tempoplayback.h), installed by the
// composition root; tests use a fake whose time they move (tests/support/fakeplayback.h).
//
// Every call is made on the GUI thread and returns at once: opening a file is the one slow
// step, so it answers later with opened(). Nothing here waits for the sound server.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PlaybackBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens `file` in place of any file open or opening; answers with opened() once, unless a
    // later open() or close() comes first, which drops this answer.
    virtual void open(const QString &file) = 0;
    // Stops and lets go of the file; a pending open is dropped.
    virtual void close() = 0;

    // Starts playing from the current position; false, with nothing changed, when there is no
    // open file or no sound output to play on.
    virtual bool play() = 0;
    virtual void pause() = 0;
    // False once playback has stopped by itself, at the end of the file or for a lost output.
    virtual bool isPlaying() const = 0;

    // Seconds into the file of the sound being heard now; never backwards while playing on.
    virtual double position() const = 0;
    // Moves to `seconds`, which the caller keeps within 0…duration(); playback goes on from
    // there when it was running.
    virtual void setPosition(double seconds) = 0;
    // Speed, 1 for the file's own; the pitch stays.
    virtual void setRate(double rate) = 0;
    // Length of the open file in seconds; 0 without one.
    virtual double duration() const = 0;

    // Makes the back end of every Player made after it; none (the start) makes players that
    // open nothing.
    using Factory = std::function<std::unique_ptr<PlaybackBackend>()>;
    static void install(Factory factory);
    static std::unique_ptr<PlaybackBackend> make();

Q_SIGNALS:
    // The answer to open(): whether the file could be read as audio.
    void opened(bool ok);
};
