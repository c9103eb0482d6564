#include "ui/keycap.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal radius = 5;
constexpr qreal sidePadding = 5;

QFont capFont(const QString &key)
{
    // Letters and digits in a monospaced face; arrows and other symbols in the interface face,
    // whose symbols are drawn at the letters' height (a monospaced face draws them tiny).
    QFont font = Font::system(11, QFont::DemiBold);
    const bool symbols = std::none_of(key.cbegin(), key.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    if (!symbols) {
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
    }
    return font;
}

} // namespace

KeyCap::KeyCap(const QString &key, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(key);
}

QSize KeyCap::sizeHint() const
{
    const QFontMetricsF metrics(capFont(m_key));
    const qreal width = std::ceil(metrics.horizontalAdvance(m_key) + 2 * sidePadding);
    const qreal height = std::ceil(metrics.height() + 4);
    return QSize(qMax(minimumSide, int(width)), qMax(minimumSide, int(height)));
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Color::rule().current(), 1));
    painter.setBrush(Color::well().current());
    painter.drawRoundedRect(box, radius - 0.5, radius - 0.5);
    painter.setFont(capFont(m_key));
    painter.setPen(Color::inkSoft().current());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, m_key);
}
