/*
 * Draws where one speaker talks along the recording and, while that speaker's sample plays, a
 * playhead over it. The player's signals lead to follow(), which feeds two animations, one for the
 * head's time and one for its opacity; each step stores a value and asks for a repaint. Painting
 * turns seconds into pixels by dividing by m_duration, which the constructor keeps at 1 or more.
 */
#include "meeting/speakerstrip.h"

#include "player/player.h"
#include "ui/shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

SpeakerStrip::SpeakerStrip(QList<std::pair<double, double>> spans, double duration, ThemeColor color,
                           const QString &label, Player *player, QWidget *parent)
    : QWidget(parent), m_spans(std::move(spans)), m_duration(std::max(1.0, duration)), m_color(color),
      m_label(label), m_player(player)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    m_head.setDuration(100);
    connect(&m_head, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_headTime = value.toDouble();
        update();
    });
    m_fade.setDuration(150);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_headOpacity = value.toDouble();
        update();
    });
    if (m_player) {
        connect(m_player, &Player::sampleChanged, this, &SpeakerStrip::follow);
        connect(m_player, &Player::timeChanged, this, &SpeakerStrip::follow);
        m_headTime = m_player->time();
    }
    follow();
}

void SpeakerStrip::follow()
{
    const bool playing = m_player && m_player->sample() == m_label;
    if (playing != m_playing) {
        m_playing = playing;
        m_fade.stop();
        // Starts from the present opacity: a sample stopped when the head is at 0.4 fades from
        // 0.4, without a flash.
        m_fade.setStartValue(m_headOpacity);
        m_fade.setEndValue(playing ? 1.0 : 0.0);
        m_fade.start();
        if (playing) {
            // It shows up where the sample starts, then runs.
            m_head.stop();
            m_headTime = m_player->time();
        }
    }
    // A signal that repeats the current target does not restart the run. A new run begins where
    // the head is drawn now, so an early or late tick makes no jump.
    if (playing && m_player->time() != m_head.endValue().toDouble()) {
        // A straight run over the tenth of a second between the player's ticks.
        m_head.stop();
        m_head.setStartValue(m_headTime);
        m_head.setEndValue(m_player->time());
        m_head.start();
    }
}

QSize SpeakerStrip::sizeHint() const
{
    return {120, int(headHeight)};
}

QRectF SpeakerStrip::bar() const
{
    return {0, (height() - barHeight) / 2, qreal(width()), barHeight};
}

QList<QRectF> SpeakerStrip::spanRects() const
{
    const QRectF b = bar();
    QList<QRectF> rects;
    rects.reserve(m_spans.size());
    // On a strip 200 pixels wide for 100 seconds, a span from 10 to 10.2 starts at 20 and would be
    // 0.4 wide, so it is drawn 1 wide.
    for (const auto &[start, end] : m_spans)
        rects.append(QRectF(b.left() + start / m_duration * b.width(), b.top(),
                            std::max((end - start) / m_duration * b.width(), 1.0), b.height()));
    return rects;
}

bool SpeakerStrip::headShown() const
{
    return m_headOpacity > 0.01;
}

qreal SpeakerStrip::headX() const
{
    return m_headTime / m_duration * width();
}

void SpeakerStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF b = bar();
    QPainterPath clip;
    clip.addRoundedRect(b, 3, 3);
    painter.save();
    painter.setClipPath(clip);
    QColor track = Color::ink().current();
    track.setAlphaF(0.08f);
    painter.fillRect(b, track);
    const QColor color = m_color.resolve();
    for (const QRectF &span : spanRects())
        painter.fillRect(span, color);
    // Drops the rounded clip, which would cut the head: it is 16 high and the bar only 10.
    painter.restore();

    if (headShown()) {
        painter.setOpacity(std::clamp<qreal>(m_headOpacity, 0, 1));
        const QRectF head(headX() - 1, (height() - headHeight) / 2, 2, headHeight);
        QPainterPath capsule;
        capsule.addRoundedRect(head, 1, 1);
        Shadow::paint(painter, capsule, QColor(0, 0, 0, int(0.35 * 255)), 1.5, {0, 0});
        painter.fillPath(capsule, Qt::white);
    }
}
