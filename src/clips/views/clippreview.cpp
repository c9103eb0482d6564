/*
 * Renders a clip's frames and sound on worker pools and shows them in step with a clock. setClip
 * starts making a renderer; setFrame takes the result in, starts preparing the sound and asks for
 * a picture; play, tick and stop then ask draw for the frame of the moment. m_frameSerial marks
 * which clip a background result belongs to, so a late one is dropped, and m_playSerial does the
 * same for the timed stop. Workers get copies and never touch the widget.
 */
#include "clips/views/clippreview.h"

#include "services/futures.h"
#include "services/sound.h"
#include "services/workpools.h"
#include "ui/icon.h"
#include "ui/shadow.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

#include <chrono>

namespace {

// Both the painted shadow and the room kept for it use these values, so the two stay in step.
constexpr QPointF shadowOffset{0, 6};
constexpr qreal shadowBlur = 14;

// The round button over the picture: a dark disc with a white play or stop sign.
class PlayButton : public QAbstractButton {
public:
    explicit PlayButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(40, 40);
    }

    void setPlaying(bool playing)
    {
        m_playing = playing;
        const QString help = playing ? ClipPreview::stopHelp : ClipPreview::playHelp;
        setToolTip(help);
        setAccessibleName(help);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 107));
        painter.drawEllipse(disc);
        if (hasFocus()) {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
        }
        const qreal s = 13;
        Icon::paint(painter, QRectF(disc.center().x() - s / 2, disc.center().y() - s / 2, s, s),
                    m_playing ? QStringLiteral("stop-solid") : QStringLiteral("play-solid"), Qt::white);
    }

    // Only the round part takes clicks. The centre is (20, 20), so a press at (3, 3) is 17 off
    // both ways: 289 + 289 = 578, above 400, and misses, though it lies inside the square widget.
    bool hitButton(const QPoint &pos) const override
    {
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        return d.x() * d.x() + d.y() * d.y() <= 20.0 * 20.0;
    }

private:
    bool m_playing = false;
};

double seconds(Clock::Instant span)
{
    return std::chrono::duration<double>(span).count();
}

} // namespace

ClipPreview::ClipPreview(QWidget *parent) : QWidget(parent), m_clock(Clock::steady())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *button = new PlayButton(this);
    button->setPlaying(false);
    m_button = button;
    connect(m_button, &QAbstractButton::clicked, this, [this] { isPlaying() ? stop() : play(); });
    m_ticks.setTimerType(Qt::PreciseTimer);
    // Whole division gives 33 ms. Frame times come from the clock, so a late tick skips frames and
    // does not slow the video.
    m_ticks.setInterval(1000 / 30);
    connect(&m_ticks, &QTimer::timeout, this, &ClipPreview::tick);
    m_button->setEnabled(false);
    const QRect picture = pictureRect();
    // bottom() is the last row inside the picture, so 1 is added to get its edge; the button then
    // stands 12 pixels in from the left and the bottom.
    m_button->move(picture.left() + 12, picture.bottom() + 1 - 12 - m_button->height());
}

ClipPreview::~ClipPreview() = default;

QMargins ClipPreview::shadowRoom()
{
    return Shadow::margins(shadowBlur, shadowOffset);
}

QRect ClipPreview::pictureRect() const
{
    const QMargins room = shadowRoom();
    return QRect(QPoint(room.left(), room.top()), pictureSize);
}

QSize ClipPreview::sizeHint() const
{
    return QRect(QPoint(0, 0), pictureSize).marginsAdded(shadowRoom()).size();
}

// Stops first, because m_started is an instant of the old clock and can't be compared with the new
// one's.
void ClipPreview::setClock(std::shared_ptr<Clock> clock)
{
    stop();
    m_clock = clock ? std::move(clock) : Clock::steady();
}

// A null output set here means silence; m_outputSet tells it from no output having been set, when
// the installed one is used.
void ClipPreview::setSoundOutput(std::shared_ptr<SoundOutput> output)
{
    m_output = std::move(output);
    m_outputSet = true;
}

void ClipPreview::setClip(const Clip &clip, const std::optional<ClipArt> &art)
{
    stop();
    m_playWhenBuilt = false;
    if (!art) {
        setFrame(std::nullopt);
        Q_EMIT frameBuilt();
        return;
    }
    const quint64 serial = ++m_frameSerial;
    m_building = true;
    m_sound = {};
    QFuture<std::optional<ClipFrame>> making =
        QtConcurrent::run(WorkPools::bulk(), [clip, art = *art] { return ClipFrame::make(clip, art); });
    whenFinished(this, making, [this, serial](QFuture<std::optional<ClipFrame>> made) {
        if (serial != m_frameSerial)
            return;
        // Read before setFrame, whose stop() clears the request.
        const bool playNow = m_playWhenBuilt;
        setFrame(made.resultCount() > 0 ? made.result() : std::nullopt);
        Q_EMIT frameBuilt();
        if (playNow)
            play();
    });
}

void ClipPreview::setFrame(std::optional<ClipFrame> frame)
{
    stop();
    m_building = false;
    m_frame = std::move(frame);
    // Drops pictures and sounds still being made for the previous frame.
    ++m_frameSerial;
    m_sound = {};
    m_button->setEnabled(m_frame.has_value());
    if (!m_frame) {
        m_image = QImage();
        m_shownTime.reset();
        update();
        return;
    }
    prepareSound();
    draw(frameTime());
}

void ClipPreview::prepareSound()
{
    const quint64 serial = m_frameSerial;
    const Clip clip = m_frame->clip();
    QFuture<ClipExport::Sound> making = QtConcurrent::run(WorkPools::longWork(), [clip] {
        try {
            return ClipExport::sound(clip);
        } catch (...) {
            // A preview without sound is still a preview.
            return ClipExport::Sound();
        }
    });
    whenFinished(this, making, [this, serial](QFuture<ClipExport::Sound> made) {
        if (serial != m_frameSerial || made.resultCount() == 0)
            return;
        m_sound = made.result();
        // ▶ pressed while the clip was being made again plays already: the sound joins the
        // picture where it stands.
        if (isPlaying() && !m_voice)
            startVoice(frameTime());
    });
}

void ClipPreview::startVoice(double at)
{
    std::shared_ptr<SoundOutput> output = m_outputSet ? m_output : Sound::installedOutput();
    if (output && hasSound() && at < m_frame->clip().runningTime())
        m_voice = output->start(ClipExport::soundData(m_sound, at), 1.0f);
}

// With a running time of 12 s, 3.5 s after the start gives 3.5, and a tick arriving at 12.02 s
// gives 12.
double ClipPreview::frameTime() const
{
    const double running = m_frame ? m_frame->clip().runningTime() : 0;
    if (!m_started)
        return running;
    return std::min(seconds(m_clock->now() - *m_started), running);
}

// Puts a running preview back to the beginning. While a renderer is being made only the wish to
// play is kept, and isPlaying() stays false.
void ClipPreview::play()
{
    stop();
    if (m_building) {
        m_playWhenBuilt = true;
        return;
    }
    if (!m_frame)
        return;
    m_started = m_clock->now();
    startVoice(0);
    const quint64 serial = ++m_playSerial;
    const auto running = std::chrono::duration_cast<Clock::Instant>(
        std::chrono::duration<double>(m_frame->clip().runningTime()));
    // A wake of an earlier preview finds another serial and leaves the new one playing.
    m_clock->wakeAt(*m_started + running, this, [this, serial] {
        if (serial == m_playSerial && isPlaying())
            stop();
    });
    m_ticks.start();
    static_cast<PlayButton *>(m_button)->setPlaying(true);
    draw(0);
    Q_EMIT playingChanged(true);
}

void ClipPreview::stop()
{
    // Cleared before the early return, so stop() also withdraws a play that waits for the
    // renderer.
    m_playWhenBuilt = false;
    if (!m_started)
        return;
    ++m_playSerial;
    m_ticks.stop();
    m_voice.reset();
    // Must precede the draw below: with no start, frameTime() gives the running time, and so the
    // last frame.
    m_started.reset();
    static_cast<PlayButton *>(m_button)->setPlaying(false);
    if (m_frame)
        draw(frameTime());
    Q_EMIT playingChanged(false);
}

void ClipPreview::tick()
{
    if (m_frame)
        draw(frameTime());
}

// Keeps only the newest request while a frame is being drawn. If 1.00 s is in work and 1.03 and
// then 1.07 are asked for, 1.03 is never drawn.
void ClipPreview::draw(double t)
{
    m_wanted = t;
    if (!m_drawing)
        launch(t);
}

void ClipPreview::launch(double t)
{
    m_drawing = true;
    m_wanted.reset();
    const quint64 serial = m_frameSerial;
    const ClipFrame frame = *m_frame;
    QFuture<QImage> drawing = QtConcurrent::run(WorkPools::bulk(), [frame, t] {
        std::optional<ClipFrame::Canvas> canvas = ClipFrame::canvas(scale);
        if (!canvas)
            return QImage();
        frame.draw(*canvas, t);
        return canvas->image;
    });
    whenFinished(this, drawing, [this, serial, t](QFuture<QImage> drawn) {
        // Cleared for an outdated picture too, or no later frame would be drawn.
        m_drawing = false;
        if (serial == m_frameSerial) {
            m_image = drawn.resultCount() > 0 ? drawn.result() : QImage();
            m_shownTime = t;
            update(pictureRect());
        }
        // A request can outlive its frame, as setFrame(nullopt) leaves m_wanted set, hence the
        // check of m_frame.
        if (m_wanted && m_frame)
            launch(*m_wanted);
    });
}

void ClipPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture = pictureRect();
    QPainterPath shape;
    shape.addRoundedRect(picture, radius, radius);
    Shadow::paint(painter, shape, QColor(0, 0, 0, 41), shadowBlur, shadowOffset);
    if (m_frame && !m_image.isNull()) {
        painter.setClipPath(shape);
        painter.drawImage(picture, m_image);
    } else {
        painter.fillPath(shape, Color::well().current());
    }
}

// A hidden preview must not go on sounding.
void ClipPreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stop();
}
