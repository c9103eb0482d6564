#include "ui/crossfade.h"

#include "services/reducemotion.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QWidget>

// Draws the old picture at the remaining share and the widget's own drawing at the come share.
class CrossFadeEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setLeaving(const QPixmap &picture) { m_leaving = picture; }
    void setProgress(qreal progress)
    {
        m_progress = qBound(0.0, progress, 1.0);
        update();
    }

protected:
    QRectF boundingRectFor(const QRectF &source) const override
    {
        // The old drawing may reach past a widget that shrank.
        return source.united(QRectF(QPointF(0, 0), m_leaving.deviceIndependentSize()));
    }

    void draw(QPainter *painter) override
    {
        const qreal base = painter->opacity();
        if (!m_leaving.isNull() && m_progress < 1) {
            painter->setOpacity(base * (1 - m_progress));
            painter->drawPixmap(QPointF(0, 0), m_leaving);
        }
        if (m_progress > 0) {
            QPoint offset;
            const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
            painter->setOpacity(base * m_progress);
            painter->drawPixmap(offset, picture);
        }
        painter->setOpacity(base);
    }

private:
    QPixmap m_leaving;
    qreal m_progress = 1;
};

CrossFade::CrossFade(QWidget *target, Spring spring) : QObject(target), m_target(target), m_motion(spring)
{
    m_motion.reset(1.0);
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_effect)
            m_effect->setProgress(value.toReal());
    });
    connect(&m_motion, &QAbstractAnimation::finished, this, &CrossFade::finish);
}

CrossFade::~CrossFade() = default;

void CrossFade::begin()
{
    if (!m_target)
        return;
    m_motion.stop();
    if (ReduceMotion::isOn() || !m_target->isVisible() || m_target->size().isEmpty()) {
        finish();
        return;
    }
    // The old drawing as it stands, without the ground behind the widget and without the fade
    // that may still be under way.
    if (m_effect)
        m_effect->setEnabled(false);
    const qreal ratio = m_target->devicePixelRatioF();
    QPixmap leaving(m_target->size() * ratio);
    leaving.setDevicePixelRatio(ratio);
    leaving.fill(Qt::transparent);
    m_target->render(&leaving, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!m_effect) {
        m_effect = new CrossFadeEffect(m_target);
        m_target->setGraphicsEffect(m_effect);
    }
    m_effect->setLeaving(leaving);
    m_effect->setProgress(0);
    m_effect->setEnabled(true);
    m_motion.animate(0.0, 1.0);
}

bool CrossFade::running() const
{
    return m_motion.state() == QAbstractAnimation::Running;
}

qreal CrossFade::progress() const
{
    return running() ? qBound(0.0, m_motion.value().toReal(), 1.0) : 1.0;
}

void CrossFade::finish()
{
    // Settled: the widget draws itself again with nothing in between.
    if (m_effect) {
        m_effect->setLeaving(QPixmap());
        m_effect->setProgress(1);
        m_effect->setEnabled(false);
    }
}
