#include "mainwindow/dropzone.h"

#include "ui/icon.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal sideMargin = 20;
constexpr qreal topMargin = 16;
constexpr qreal fileIconSize = 22;
constexpr qreal iconGap = 14;
constexpr qreal lineGap = 2;
constexpr qreal radius = 14;

QFont titleFont()
{
    return Font::system(13, QFont::DemiBold);
}

QFont textFont()
{
    return Font::system(12);
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    t = qBound(0.0, t, 1.0);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

constexpr int wrapFlags = Qt::AlignLeft | Qt::TextWordWrap;

} // namespace

DropZone::DropZone(QWidget *parent)
    : QAbstractButton(parent)
    , m_target(Spring{0.2, 0.85})
    , m_hover(Spring{0.15, 0.85})
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(QStringLiteral("Открыть запись (Ctrl+O)"));
    setAccessibleName(title());
    setAccessibleDescription(formats);
    m_target.reset(0.0);
    m_hover.reset(0.0);
    connect(&m_target, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_targetAmount = v.toReal();
        update();
    });
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverAmount = v.toReal();
        update();
    });
}

QString DropZone::title() const
{
    return m_targeted ? QStringLiteral("Отпускай") : QStringLiteral("Или перетащи запись сюда");
}

void DropZone::setTargeted(bool targeted)
{
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    setAccessibleName(title());
    m_target.retarget(targeted ? 1.0 : 0.0);
    update();
}

DropZone::Look DropZone::look() const
{
    const QColor accent = Color::accent().current();
    const QColor resting = mix(withAlpha(Color::well().current(), 0), withAlpha(Color::well().current(), 0.5), m_hoverAmount);
    Look look;
    look.icon = mix(Color::inkSoft().current(), accent, m_targetAmount);
    look.fill = mix(resting, withAlpha(accent, 0.08), m_targetAmount);
    look.border = mix(Color::inkFaint().current(), accent, m_targetAmount);
    return look;
}

qreal DropZone::textWidth(qreal width) const
{
    return qMax<qreal>(1, width - 2 * sideMargin - fileIconSize - iconGap);
}

int DropZone::heightForWidth(int width) const
{
    const qreal column = textWidth(width);
    const qreal title = QFontMetricsF(titleFont()).boundingRect(QRectF(0, 0, column, 1e6), wrapFlags, this->title()).height();
    const qreal text = QFontMetricsF(textFont()).boundingRect(QRectF(0, 0, column, 1e6), wrapFlags, formats).height();
    return int(std::ceil(2 * topMargin + qMax(fileIconSize, title + lineGap + text)));
}

QSize DropZone::sizeHint() const
{
    const qreal text = qMax(QFontMetricsF(textFont()).horizontalAdvance(formats),
                            QFontMetricsF(titleFont()).horizontalAdvance(QStringLiteral("Или перетащи запись сюда")));
    const int width = int(std::ceil(2 * sideMargin + fileIconSize + iconGap + text));
    return QSize(width, heightForWidth(width));
}

QSize DropZone::minimumSizeHint() const
{
    const int width = int(2 * sideMargin + fileIconSize + iconGap + 120);
    return QSize(width, sizeHint().height());
}

void DropZone::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look colours = look();
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, colours.fill);
    // The border lies inside the shape; dashes are counted in line widths.
    QPen pen(colours.border, lineWidth);
    pen.setDashPattern({dash / lineWidth, gap / lineWidth});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal half = lineWidth / 2;
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);

    const qreal column = textWidth(width());
    const QString heading = title();
    const QRectF titleBox = QFontMetricsF(titleFont()).boundingRect(QRectF(0, 0, column, 1e6), wrapFlags, heading);
    const QRectF textBox = QFontMetricsF(textFont()).boundingRect(QRectF(0, 0, column, 1e6), wrapFlags, formats);
    const qreal block = titleBox.height() + lineGap + textBox.height();
    const qreal middle = height() / 2.0;
    Icon::paint(painter, QRectF(sideMargin, middle - fileIconSize / 2, fileIconSize, fileIconSize), QStringLiteral("file-audio"),
                colours.icon);
    const qreal left = sideMargin + fileIconSize + iconGap;
    qreal y = middle - block / 2;
    painter.setFont(titleFont());
    painter.setPen(Color::ink().current());
    painter.drawText(QRectF(left, y, column, titleBox.height()), wrapFlags, heading);
    y += titleBox.height() + lineGap;
    painter.setFont(textFont());
    painter.setPen(Color::inkSoft().current());
    painter.drawText(QRectF(left, y, column, textBox.height()), wrapFlags, formats);

    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

void DropZone::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    m_hover.retarget(1.0);
}

void DropZone::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    m_hover.retarget(0.0);
}

void DropZone::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
