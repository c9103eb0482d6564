#include "ui/problemline.h"

#include "ui/icon.h"
#include "ui/themedlabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>

#include <cmath>

ProblemLine::ProblemLine(const QFont &font, QWidget *parent) : QWidget(parent)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_sign = new Icon(QStringLiteral("alert-02-solid"), signSize, this);
    m_sign->setColor(Color::warning());
    m_sign->setFixedSize(signSize, signSize);
    // The sign stands level with the first line, however many lines follow.
    const int lineHeight = int(std::ceil(QFontMetricsF(font).height()));
    auto *sign = new QVBoxLayout;
    sign->setContentsMargins(0, std::max(0, (lineHeight - signSize) / 2), 0, 0);
    sign->addWidget(m_sign);
    sign->addStretch(1);
    line->addLayout(sign);
    m_text = new ThemedLabel(QString(), Color::ink(), font, this);
    m_text->setWordWrap(true);
    line->addWidget(m_text, 1);
}

void ProblemLine::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

QString ProblemLine::text() const
{
    return m_text->text();
}
