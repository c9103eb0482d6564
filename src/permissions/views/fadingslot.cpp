#include "permissions/views/fadingslot.h"

#include "ui/retire.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QtMath>

namespace {

// The size at `progress` of a control that grows from `from` of its size to all of it.
qreal grown(qreal from, qreal progress)
{
    return from + (1 - from) * progress;
}

// Draws a picture scaled about the centre of `area`, at `opacity`.
void drawScaled(QPainter &painter, const QPixmap &picture, const QRectF &area, qreal opacity, qreal scale)
{
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(area.center());
    painter.scale(scale, scale);
    painter.translate(-area.center());
    painter.drawPixmap(area.topLeft(), picture);
    painter.restore();
}

} // namespace

// The coming control's own drawing, faded and scaled about its centre.
class FadingSlotEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setLook(FadingSlot::Look look)
    {
        m_look = look;
        update();
    }
    FadingSlot::Look look() const { return m_look; }

protected:
    void draw(QPainter *painter) override
    {
        if (m_look.opacity <= 0)
            return;
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (!picture.isNull())
            drawScaled(*painter, picture, QRectF(offset, picture.deviceIndependentSize()), m_look.opacity, m_look.scale);
    }

private:
    FadingSlot::Look m_look;
};

FadingSlot::FadingSlot(QWidget *parent)
    : QWidget(parent)
    , m_fade(permissionStatusSpring)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    m_fade.reset(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The spring passes its end a little before it rests there: held at full until then.
        const qreal progress = qBound(0.0, value.toReal(), 1.0);
        if (m_effect)
            m_effect->setLook({progress, grown(m_growFrom, progress)});
        update();
    });
    connect(&m_fade, &QAbstractAnimation::finished, this, &FadingSlot::settle);
}

void FadingSlot::settle()
{
    if (m_effect)
        m_effect->setEnabled(false);
    m_leaving = QPixmap();
    setMinimumWidth(0);
    update();
}

FadingSlot::~FadingSlot() = default;

void FadingSlot::setControl(QWidget *control, bool animate, qreal growFrom)
{
    m_fade.stop();
    m_leaving = QPixmap();
    if (m_control) {
        m_leavingGrowFrom = m_growFrom;
        if (animate && m_control->isVisible()) {
            // Taken without the effect of its own coming, which may still be under way.
            if (m_effect)
                m_effect->setEnabled(false);
            m_leaving = m_control->grab();
        }
        // The control may be the button whose click changed the status.
        Retire::widget(m_control);
        m_control = nullptr;
        m_effect = nullptr;
    }
    // While the one that goes is still drawn, the slot keeps room for it.
    setMinimumWidth(m_leaving.isNull() ? 0 : qCeil(m_leaving.deviceIndependentSize().width()));
    m_control = control;
    m_growFrom = growFrom;
    if (!control)
        return;
    layout()->addWidget(control);
    static_cast<QHBoxLayout *>(layout())->setAlignment(control, Qt::AlignRight | Qt::AlignVCenter);
    if (!animate) {
        update();
        return;
    }
    m_effect = new FadingSlotEffect(control);
    m_effect->setLook({0, grown(growFrom, 0)});
    control->setGraphicsEffect(m_effect);
    m_fade.animate(0.0, 1.0);
    // Under reduced motion the end came at once, with no run to finish.
    if (!changing())
        settle();
}

FadingSlot::Look FadingSlot::coming() const
{
    if (!m_control || !m_effect || !m_effect->isEnabled())
        return {};
    return m_effect->look();
}

FadingSlot::Look FadingSlot::going() const
{
    if (m_leaving.isNull())
        return {0, grown(m_leavingGrowFrom, 0)};
    const qreal progress = qBound(0.0, m_fade.value().toReal(), 1.0);
    return {1 - progress, grown(m_leavingGrowFrom, 1 - progress)};
}

void FadingSlot::paintEvent(QPaintEvent *)
{
    if (m_leaving.isNull())
        return;
    QPainter painter(this);
    const QSizeF size = m_leaving.deviceIndependentSize();
    const Look look = going();
    drawScaled(painter, m_leaving, QRectF(QPointF(width() - size.width(), (height() - size.height()) / 2), size),
               look.opacity, look.scale);
}
