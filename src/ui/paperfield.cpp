#include "ui/paperfield.h"

#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

PaperField::PaperField(QWidget *parent) : PaperField(QString(), parent) {}

PaperField::PaperField(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(10, 7, 10, 7);
    m_motion.reset(0.0);
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_focus = value.toDouble();
        update();
    });
    follow();
}

void PaperField::follow()
{
    // The box is drawn here; the style draws only the text.
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Color::ink().current());
    QColor placeholder = Color::inkFaint().current();
    p.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(p);
}

void PaperField::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, Color::paper().current());
        QColor accent = Color::accent().current();
        accent.setAlphaF(0.55f);
        const QColor rule = Color::rule().current();
        const qreal t = std::clamp<qreal>(m_focus, 0, 1);
        const QColor border = QColor::fromRgbF(rule.redF() + (accent.redF() - rule.redF()) * t,
                                               rule.greenF() + (accent.greenF() - rule.greenF()) * t,
                                               rule.blueF() + (accent.blueF() - rule.blueF()) * t,
                                               rule.alphaF() + (accent.alphaF() - rule.alphaF()) * t);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
    }
    QLineEdit::paintEvent(event);
}

void PaperField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_motion.animate(m_focus, 1.0);
}

void PaperField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    m_motion.animate(m_focus, 0.0);
}

void PaperField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Our own palette change comes back here: only a scheme's change needs new colours.
        if (palette().color(QPalette::Text) != Color::ink().current())
            follow();
    }
}
