/*
 * Works out where the header, text and colour bar of a speaker turn's row go, and paints all but
 * the text. Painting reads its state from a Look and keeps none, and it draws the name and time at
 * the same rectangles that callers get for pressing, so the two can't drift apart. TurnRowMotion
 * is the stateful half: it turns each change of word into a from/to pair with a progress of 0 to
 * 1, driven by springs, and emits changed() as that moves.
 */
#include "transcript/turnrow.h"

#include "services/reducemotion.h"
#include "ui/icon.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace TurnRow {

namespace {

// Member order matters: ascent and descent are computed from name and time, so the fonts must be
// declared first. Taking the larger of each lets both fonts share one baseline.
struct Metrics {
    QFontMetricsF name{nameFont()};
    QFontMetricsF time{timeFont()};
    qreal ascent = std::max(name.ascent(), time.ascent());
    qreal descent = std::max(name.descent(), time.descent());
};

const Metrics &metrics()
{
    // Measured once, on the first call, so a later change of font would not reach the geometry.
    static const Metrics m;
    return m;
}

constexpr qreal markerGap = 4;
constexpr qreal markerRoom = 12;

} // namespace

QFont nameFont()
{
    return Font::system(13, QFont::DemiBold);
}

QFont timeFont()
{
    // The desktop's UI faces have figures of one width already.
    return Font::system(12, QFont::Normal);
}

qreal headerHeight()
{
    return std::ceil(metrics().ascent + metrics().descent);
}

qreal textLeft()
{
    return padding + leading;
}

qreal textTop()
{
    return padding + headerHeight() + headerGap;
}

qreal textWidth(qreal rowWidth)
{
    // The margins take 29 + 12 = 41, so rows narrower than 81 get the floor of 40 and their text
    // runs into the right padding.
    return std::max<qreal>(40, rowWidth - textLeft() - padding);
}

qreal height(qreal textHeight)
{
    return textTop() + textHeight + padding;
}

QRectF timeRect(const Look &look, qreal rowWidth)
{
    // Room for the marker is counted even when none shows, so the rectangle keeps its width on
    // hover. nameRect() repeats this sum and the two must agree.
    const qreal width = metrics().time.horizontalAdvance(look.time) + markerGap + markerRoom;
    const QRectF name = nameRect(look, rowWidth);
    return {name.right() + headerSpacing, padding, width, headerHeight()};
}

QRectF nameRect(const Look &look, qreal rowWidth)
{
    const qreal time = metrics().time.horizontalAdvance(look.time) + markerGap + markerRoom;
    // The time is served first and the name gets the rest: with a row of 400 and a time 30 wide,
    // 400 - 29 - 12 - 10 - 46 = 303.
    const qreal room = std::max<qreal>(0, rowWidth - textLeft() - padding - headerSpacing - time);
    const qreal width = std::min(std::ceil(metrics().name.horizontalAdvance(look.name)), room);
    return {textLeft(), padding, width, headerHeight()};
}

void paint(QPainter &painter, const QRectF &row, const Look &look, qreal textHeight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor speaker = look.color.current();

    // The row being played carries its speaker's tint; the one under the pointer a trace of ink.
    QColor fill(Qt::transparent);
    if (look.current > 0) {
        fill = speaker;
        fill.setAlphaF(float(0.09 * std::clamp<qreal>(look.current, 0, 1)));
    }
    if (look.hovered && look.current < 1) {
        QColor ink = Color::ink().current();
        // The ink fades out as the tint comes in: at current 0.5 the ink has alpha 0.0125 and the
        // tint 0.045.
        ink.setAlphaF(float(0.025 * (1 - std::clamp<qreal>(look.current, 0, 1))));
        QPainterPath path;
        path.addRoundedRect(row, radius, radius);
        painter.fillPath(path, ink);
    }
    // alpha() counts in whole steps up to 255, so a tint too faint to reach the first one is
    // skipped.
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(row, radius, radius);
        painter.fillPath(path, fill);
    }

    // The colour bar, as tall as the header and the text.
    const qreal bar = 3 + std::clamp<qreal>(look.current, 0, 1);
    const QRectF capsule(row.left() + padding, row.top() + padding, bar, headerHeight() + headerGap + textHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(speaker);
    painter.drawRoundedRect(capsule, bar / 2, bar / 2);

    // The header on one baseline.
    const Metrics &m = metrics();
    const qreal baseline = row.top() + padding + m.ascent;
    const QRectF name = nameRect(look, row.width()).translated(row.topLeft());
    painter.setFont(nameFont());
    painter.setPen(look.hasSpeaker ? Color::ink().current() : Color::inkSoft().current());
    // The half unit of slack keeps rounding from eliding a name that fits exactly.
    painter.drawText(QPointF(name.left(), baseline), m.name.elidedText(look.name, Qt::ElideRight, name.width() + 0.5));

    const QRectF time = timeRect(look, row.width()).translated(row.topLeft());
    painter.setFont(timeFont());
    painter.setPen(look.hovered ? Color::ink().current() : Color::inkSoft().current());
    painter.drawText(QPointF(time.left(), baseline), look.time);
    const qreal markerLeft = time.left() + m.time.horizontalAdvance(look.time) + markerGap;
    // Roughly the middle of the digits: with ascent 12 and descent 4 it lies 5 above the baseline.
    const qreal middle = baseline - m.time.ascent() / 2 + m.time.descent() / 4;
    switch (marker(look)) {
    case Marker::Sounding:
        Icon::paint(painter, QRectF(markerLeft, middle - 6, 12, 12), QStringLiteral("volume-high"), speaker);
        break;
    case Marker::Play:
        Icon::paint(painter, QRectF(markerLeft, middle - 4, 8, 8), QStringLiteral("play-solid"),
                    Color::ink().current());
        break;
    case Marker::None:
        break;
    }
    painter.restore();
}

Marker marker(const Look &look)
{
    // Uses isCurrent, not the animated current. A paused current row falls through to the hover
    // case.
    if (look.isCurrent && look.playing)
        return Marker::Sounding;
    return look.hovered ? Marker::Play : Marker::None;
}

} // namespace TurnRow

TurnRowMotion::TurnRowMotion(std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock))
{
    m_glideMotion.setKeepsMovingUnderReduceMotion(true);
    connect(&m_glideMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_glide.progress = std::min(1.0, value.toDouble());
        Q_EMIT changed();
    });
    connect(&m_glideMotion, &QAbstractAnimation::finished, this, [this] {
        m_glide.progress = 1;
        // A pill that has faded out is gone.
        if (!m_glide.to)
            m_glide = {};
        Q_EMIT changed();
    });
    connect(&m_ghostMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_ghost.progress = std::min(1.0, value.toDouble());
        // Clears a faded ghost as soon as progress reaches 1, without waiting for the animation to
        // finish.
        if (m_ghost.progress >= 1 && !m_ghost.to)
            m_ghost = {};
        Q_EMIT changed();
    });
    connect(&m_ghostMotion, &QAbstractAnimation::finished, this, [this] {
        m_ghost.progress = 1;
        if (!m_ghost.to)
            m_ghost = {};
        Q_EMIT changed();
    });
}

void TurnRowMotion::follow(std::optional<SpokenGlow::Spot> target)
{
    if (m_glide.to == target)
        return;
    // Starts from the previous target even if the pill was still on its way there.
    m_glide = {m_glide.to, target, 0};
    m_glideMotion.reset(0.0);
    m_glideMotion.animate(0.0, 1.0);
    Q_EMIT changed();
}

void TurnRowMotion::setHoverWord(std::optional<SpokenGlow::Spot> word)
{
    if (word == m_hoverWord)
        return;
    m_hoverWord = word;
    // The new number outdates any wake-up still pending, even when showGhost() then returns early.
    showGhost(word, ++m_ghostTask, false);
}

void TurnRowMotion::showGhost(std::optional<SpokenGlow::Spot> spot, quint64 task, bool waited)
{
    // If the pointer moves from word A to B within 80 ms, A's wake-up carries the old number and
    // ends here; B waits its own 80 ms.
    if (task != m_ghostTask || m_ghost.to == spot)
        return;
    if (!m_ghost.to && !waited) {
        // Shows up only once the pointer has rested on a word.
        m_clock->wakeAt(m_clock->now() + ghostDelay, this, [this, spot, task] { showGhost(spot, task, true); });
        return;
    }
    // Under reduced motion the ghost has no starting word, so it doesn't travel; when leaving, the
    // start is kept for the fade.
    const std::optional<SpokenGlow::Spot> start =
        ReduceMotion::isOn() && spot ? std::nullopt : m_ghost.to;
    m_ghost = {start, spot, 0};
    m_ghostMotion.reset(0.0);
    Q_EMIT changed();
    m_ghostMotion.animate(0.0, 1.0);
}
