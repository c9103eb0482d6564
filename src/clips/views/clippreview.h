#pragma once
// The clip sheet's preview: the clip's frames at three quarters, fitted into 400 × 500 with
// rounded corners and a shadow, and a round play button over its bottom-left corner. Idle it
// shows the clip's last frame; playing it follows the clock at up to 30 frames a second with the
// clip's own sound and stops by itself after the running time. The renderer of a clip is made
// and its frames are drawn on the bulk pool, one at a time, so neither holds up the window;
// the sound is prepared on the long-work pool whenever the clip changes and played from memory;
// a preview that started before its sound was ready hears it from where the picture stands.
// No sound output, or no sound, gives a silent preview and no message.

#include "clips/clipexport.h"
#include "clips/clipframe.h"
#include "services/clock.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class PlayingSound;
class SoundOutput;

class ClipPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize pictureSize{400, 500};
    static constexpr double scale = 0.75;
    static constexpr qreal radius = 18;
    static inline const QString playHelp = QStringLiteral("Посмотреть со звуком");
    static inline const QString stopHelp = QStringLiteral("Остановить");

    explicit ClipPreview(QWidget *parent = nullptr);
    ~ClipPreview() override;

    // Shows `clip`, drawn with `art`: stops playing and makes its renderer off the GUI thread;
    // until it is made the last picture stays. Without art, or when no renderer can be made for
    // the clip, a plain field shows and the play button is off.
    void setClip(const Clip &clip, const std::optional<ClipArt> &art);
    // The renderer of the clip last given; none while it is being made or when there is none.
    std::optional<ClipFrame> frame() const { return m_building ? std::nullopt : m_frame; }
    bool isBuilding() const { return m_building; }
    // What the preview runs on; the steady clock and the installed sound output by default.
    void setClock(std::shared_ptr<Clock> clock);
    void setSoundOutput(std::shared_ptr<SoundOutput> output);

    bool isPlaying() const { return m_started.has_value(); }
    void play();
    void stop();

    // The video time of the frame to show now: the running time while idle, else the time
    // since the start, never past the running time.
    double frameTime() const;
    // The picture shown and the video time it was drawn at (none before the first).
    const QImage &image() const { return m_image; }
    std::optional<double> shownTime() const { return m_shownTime; }
    // The preview's sound is ready to play with the picture.
    bool hasSound() const { return !m_sound.samples.empty(); }
    QAbstractButton *playButton() const { return m_button; }
    // Where the picture stands in the widget, which keeps room around it for the shadow.
    QRect pictureRect() const;
    static QMargins shadowRoom();

    QSize sizeHint() const override;

    // Draws the frame of now; the 30 fps timer calls it while playing.
    void tick();

Q_SIGNALS:
    void playingChanged(bool playing);
    // The renderer of the clip last given is made (or none could be).
    void frameBuilt();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setFrame(std::optional<ClipFrame> frame);
    void draw(double t);
    void launch(double t);
    void prepareSound();
    // Starts the sound `at` seconds into the clip, when there is sound and somewhere to play it.
    void startVoice(double at);

    std::optional<ClipFrame> m_frame;
    quint64 m_frameSerial = 0;
    bool m_building = false;
    bool m_playWhenBuilt = false;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<SoundOutput> m_output;
    bool m_outputSet = false;
    std::optional<Clock::Instant> m_started;
    quint64 m_playSerial = 0;
    QTimer m_ticks;
    std::unique_ptr<PlayingSound> m_voice;
    ClipExport::Sound m_sound;

    QImage m_image;
    std::optional<double> m_shownTime;
    bool m_drawing = false;
    std::optional<double> m_wanted;

    QAbstractButton *m_button;
};
