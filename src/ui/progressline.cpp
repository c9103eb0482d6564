#include "ui/progressline.h"

#include "services/dynamiccolor.h"
#include "ui/pacedtelling.h"
#include "ui/theme.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

class ProgressFace : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressFace(ProgressLine *line) : QAccessibleWidget(line, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(line()->toldPercent()) + QStringLiteral("\u00A0%");
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return line()->toldPercent(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    ProgressLine *line() const { return static_cast<ProgressLine *>(widget()); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ProgressLine") && object && object->isWidgetType())
        return new ProgressFace(static_cast<ProgressLine *>(object));
    return nullptr;
}

} // namespace

ProgressLine::ProgressLine(const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_telling(new PacedTelling(
          [this](const QString &said) {
              QAccessibleValueChangeEvent event(this, said.toInt());
              QAccessible::updateAccessibility(&event);
          },
          tellingInterval, Clock::steady(), this))
{
    static const bool described = (QAccessible::installFactory(factory), true);
    Q_UNUSED(described);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ProgressLine::percent(double done)
{
    return QString::number(int(std::floor(done * 100)));
}

int ProgressLine::toldPercent() const
{
    return m_telling->told().toInt();
}

void ProgressLine::setValue(double done)
{
    done = std::clamp(done, 0.0, 1.0);
    if (done == m_value)
        return;
    m_value = done;
    update();
    if (isVisible())
        m_telling->set(percent(done));
}

void ProgressLine::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A run that starts is told where it stands, whatever was told of the one before.
    m_telling->setNow(percent(m_value));
}

void ProgressLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    painter.setBrush(Color::well().current());
    painter.drawRoundedRect(track, radius, radius);
    if (m_value <= 0)
        return;
    QRectF done = track;
    done.setWidth(std::max(track.height(), track.width() * m_value));
    painter.setBrush(Color::accent().current());
    painter.drawRoundedRect(done, radius, radius);
}
