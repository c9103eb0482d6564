#include "ui/tooltip.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace ToolTip {

QString plain(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QFontMetricsF metrics(QToolTip::font());
    qreal width = 0;
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        width = std::max(width, metrics.horizontalAdvance(line));
        lines.append(line.toHtmlEscaped());
    }
    const QString body = lines.join(QStringLiteral("<br>"));
    if (width <= widest)
        return QStringLiteral("<p style=\"white-space:nowrap\">%1</p>").arg(body);
    return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"%1\">%2</td></tr></table>").arg(QString::number(widest), body);
}

void set(QWidget *widget, const QString &text)
{
    widget->setToolTip(plain(text));
    // Each setting is told to assistive technology as a change, whatever it was before: a text
    // set anew on every refresh would be told on every refresh.
    if (widget->accessibleDescription() != text)
        widget->setAccessibleDescription(text);
}

} // namespace ToolTip
