#include "onboarding/stepstage.h"

#include "services/reducemotion.h"
#include "ui/spring.h"

#include <QPainter>

namespace {

constexpr qreal slide = 44;
constexpr qreal fullBlur = 10;

// A blur of about `radius` pixels: the picture shrunk and drawn back at its size, smoothly.
QPixmap blurred(const QPixmap &source, qreal radius)
{
    const qreal factor = 1.0 / (1.0 + radius * source.devicePixelRatio() / 3.0);
    const QSize small = (QSizeF(source.size()) * factor).toSize().expandedTo(QSize(1, 1));
    QPixmap result = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

// The leaving screen as it last looked: it takes no clicks and has no life of its own.
class Snapshot : public QWidget {
public:
    Snapshot(const QPixmap &picture, QWidget *parent) : QWidget(parent), m_picture(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

StepShift::StepShift(QObject *parent) : QGraphicsEffect(parent)
{
}

void StepShift::set(qreal x, qreal blur, qreal opacity)
{
    if (m_x == x && m_blur == blur && m_opacity == opacity)
        return;
    m_x = x;
    m_blur = blur;
    m_opacity = opacity;
    updateBoundingRect();
    update();
}

StepShift::State StepShift::at(qreal progress, bool entering, bool forward, bool reduceMotion)
{
    // How far the screen is from its place: 1 at the start of an entry and at the end of a leave.
    const qreal away = entering ? 1 - progress : progress;
    const qreal opacity = qBound(0.0, 1 - away, 1.0);
    if (reduceMotion)
        return {0, 0, opacity};
    const qreal side = (entering == forward) ? 1 : -1;
    return {side * slide * away, fullBlur * qBound(0.0, away, 1.0), opacity};
}

QRectF StepShift::boundingRectFor(const QRectF &rect) const
{
    const qreal reach = std::abs(m_x) + m_blur;
    return rect.adjusted(-reach, -m_blur, reach, m_blur);
}

void StepShift::draw(QPainter *painter)
{
    if (m_opacity <= 0)
        return;
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    const QTransform world = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * m_opacity);
    const QPixmap shown = m_blur > 0.5 ? blurred(source, m_blur) : source;
    painter->drawPixmap(QPointF(offset) + QPointF(m_x * source.devicePixelRatio(), 0), shown);
    painter->setWorldTransform(world);
}

StepStage::StepStage(QWidget *parent) : QWidget(parent), m_spring(new SpringAnimation(Spring{0.55, 0.88}, this))
{
    // A cross-fade is no motion: it runs while motion is reduced.
    m_spring->setKeepsMovingUnderReduceMotion(true);
    m_spring->reset(1.0);
    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toReal()); });
    connect(m_spring, &QAbstractAnimation::finished, this, &StepStage::finish);
}

bool StepStage::isMoving() const
{
    return bool(m_leaving) || m_in;
}

void StepStage::show(QWidget *screen, bool forward, bool animate)
{
    settle();
    QPointer<QWidget> old = m_screen;
    m_screen = screen;
    m_forward = forward;
    screen->setParent(this);
    screen->setGeometry(rect());
    if (old) {
        if (animate && isVisible()) {
            auto *snapshot = new Snapshot(old->grab(), this);
            snapshot->setGeometry(rect());
            m_out = new StepShift(snapshot);
            snapshot->setGraphicsEffect(m_out);
            snapshot->show();
            m_leaving = snapshot;
        }
        // The old screen goes at once: whatever it was doing (a key test, a timer) ends with it.
        delete old;
    }
    if (m_leaving) {
        m_in = new StepShift(screen);
        screen->setGraphicsEffect(m_in);
        apply(0);
    }
    screen->show();
    screen->raise();
    if (m_leaving)
        m_spring->animate(0.0, 1.0);
}

void StepStage::apply(qreal progress)
{
    const bool reduce = ReduceMotion::isOn();
    if (m_in) {
        const auto s = StepShift::at(progress, true, m_forward, reduce);
        m_in->set(s.x, s.blur, s.opacity);
    }
    if (m_out) {
        const auto s = StepShift::at(progress, false, m_forward, reduce);
        m_out->set(s.x, s.blur, s.opacity);
    }
}

void StepStage::settle()
{
    m_spring->stop();
    finish();
}

void StepStage::finish()
{
    if (m_leaving)
        delete m_leaving.data();
    m_out = nullptr;
    if (m_in && m_screen) {
        // At rest the screen draws directly again.
        m_screen->setGraphicsEffect(nullptr);
    }
    m_in = nullptr;
}

void StepStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_screen)
        m_screen->setGeometry(rect());
    if (m_leaving)
        m_leaving->setGeometry(rect());
}
