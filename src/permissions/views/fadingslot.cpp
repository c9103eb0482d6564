#include "permissions/views/fadingslot.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

FadingSlot::FadingSlot(QWidget *parent)
    : QWidget(parent)
    , m_fade(200, QEasingCurve::InOutQuad)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal progress = value.toReal();
        if (m_effect) {
            m_effect->setOpacity(progress);
            m_effect->setEnabled(progress < 1);
        }
        if (progress >= 1)
            m_leaving = QPixmap();
        update();
    });
}

void FadingSlot::setControl(QWidget *control, bool animate)
{
    m_fade.stop();
    m_leaving = QPixmap();
    if (m_control) {
        if (animate && m_control->isVisible())
            m_leaving = m_control->grab();
        delete m_control;
    }
    m_control = control;
    if (!control)
        return;
    layout()->addWidget(control);
    static_cast<QHBoxLayout *>(layout())->setAlignment(control, Qt::AlignRight | Qt::AlignVCenter);
    if (!animate) {
        update();
        return;
    }
    m_effect = new QGraphicsOpacityEffect(control);
    m_effect->setOpacity(0);
    control->setGraphicsEffect(m_effect);
    m_fade.animate(0.0, 1.0);
}

void FadingSlot::paintEvent(QPaintEvent *)
{
    if (m_leaving.isNull())
        return;
    QPainter painter(this);
    painter.setOpacity(1 - m_fade.value().toReal());
    const QSizeF size = m_leaving.deviceIndependentSize();
    painter.drawPixmap(QPointF(width() - size.width(), (height() - size.height()) / 2), m_leaving);
}
