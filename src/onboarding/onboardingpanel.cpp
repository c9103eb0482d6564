#include "onboarding/onboardingpanel.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

OnboardingPanel::OnboardingPanel(qreal padding, QWidget *parent)
    : QWidget(parent)
{
    m_content = new QVBoxLayout(this);
    const int inset = int(std::lround(padding));
    m_content->setContentsMargins(inset, 0, inset, 0);
    m_content->setSpacing(0);
}

void OnboardingPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, Color::paper().current());
    // The border lies inside the shape: half a pixel in from its edge.
    painter.setPen(QPen(Color::rule().current(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}
