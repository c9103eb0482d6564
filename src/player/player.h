#pragma once
// player/: the audio player of the meeting shown on the meeting page. The page owns one Player
// for as long as it lives and lends it by pointer to the transcript, the player bar, the chat
// and notes panels and the speaker popover. The Player knows only a folder, the start times of
// the meeting's turns and the stored speed; the sound itself comes from its PlaybackBackend
// (playbackbackend.h). GUI thread only: its ticker runs there too, ten times a second while
// playing and never while paused.
//
// Its six observed fields tell their observers only when their value really changes.

#include "player/playbackbackend.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class Player : public QObject {
    Q_OBJECT
public:
    // The speeds offered, and the only ones taken from the stored setting.
    static const QList<double> speeds;

    // With the installed back end (PlaybackBackend::install).
    explicit Player(QObject *parent = nullptr);
    Player(std::unique_ptr<PlaybackBackend> backend, QObject *parent = nullptr);
    ~Player() override;

    // Playback position in seconds, as last read from the back end.
    double time() const { return m_time; }
    // Length of the loaded audio; 0 while nothing is loaded.
    double duration() const { return m_duration; }
    bool isPlaying() const { return m_playing; }
    // The index in the cues (the turn id) of the turn being played.
    std::optional<qsizetype> cue() const { return m_cue; }
    // The speaker label whose voice sample is playing.
    const std::optional<QString> &sample() const { return m_sample; }
    double rate() const { return m_rate; }
    // Whether an audio file is open.
    bool hasAudio() const { return m_audio; }

    // Replaces the cues (each turn's start, in turn order). Opens "audio.m4a" of `folder` only
    // while no audio is open or opening; a file that cannot be read leaves the player empty
    // with duration 0, and the next load tries again. A seek or play asked while the file
    // opens is kept and done once it is open.
    void load(const QString &folder, const QList<double> &cues);
    void play();
    // Pauses, ends a voice sample and reads the position once more; also without audio.
    void pause();
    // Moves to `seconds` held within 0…duration and ends a voice sample; plays when `play`
    // says so, and never pauses.
    void seek(double seconds, bool play);
    // Moves by `seconds` from where playback stands; a voice sample and playing stay as they are.
    void skip(double seconds);
    // Plays at most ten seconds of `label`'s voice from `from` to `to`.
    void playSample(const QString &label, double from, double to);
    // Pauses and lets go of the audio; time, duration and cues stay.
    void unload();
    // Sets the speed and stores it for the next player.
    void setRate(double rate);
    // Plays from the start of the turn `delta` turns away from the current one.
    void jump(int delta);
    bool canJump(int delta) const;

    // Reads the position from the back end and follows it: the current turn, the end of a
    // voice sample, the end of the file. The ticker runs it while playing.
    void tick();

    // The last index whose start is at or before `t` (the later one of equal starts).
    static std::optional<qsizetype> cue(double t, const QList<double> &starts);
    // "1,25×": the speed with up to two fraction digits in the application's locale.
    static QString speedLabel(double speed);
    // The stored speed when it is one of `speeds`, else 1.
    static double storedRate();

Q_SIGNALS:
    void timeChanged(double time);
    void durationChanged(double duration);
    void playingChanged(bool playing);
    void cueChanged(std::optional<qsizetype> cue);
    void sampleChanged();
    void rateChanged(double rate);
    // The turns' starts were replaced: which jumps can be made may differ.
    void cuesChanged();

private:
    void opened(bool ok);
    void setTime(double value);
    void setDuration(double value);
    void setPlaying(bool value);
    void setCue(std::optional<qsizetype> value);
    void setSample(std::optional<QString> value);

    std::unique_ptr<PlaybackBackend> m_backend;
    QTimer m_ticker;

    double m_time = 0;
    double m_duration = 0;
    bool m_playing = false;
    std::optional<qsizetype> m_cue;
    std::optional<QString> m_sample;
    double m_rate = 1;

    bool m_audio = false;
    bool m_opening = false;
    QList<double> m_cues;
    std::optional<double> m_sampleEnd;
    // Asked for while the file was opening.
    std::optional<double> m_pendingSeek;
    bool m_pendingPlay = false;
};
