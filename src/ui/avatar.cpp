/*
 * Reduces a name to a short label and paints it centred on a gradient disc. The widget keeps the
 * name and an unresolved theme colour, and resolves the colour at each paint. The label and the
 * drawing are static functions that use no widget state.
 */
#include "ui/avatar.h"

#include <QPainter>
#include <QRegularExpression>

#include <cmath>

Avatar::Avatar(const QString &name, ThemeColor color, qreal size, QWidget *parent)
    : QWidget(parent), m_name(name), m_color(color), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void Avatar::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void Avatar::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

QString Avatar::initials(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[\\s_]+"), QRegularExpression::UseUnicodePropertiesOption);
    // Skipping empty parts leaves no empty word, so the digit test has something to check and
    // at(0) below is valid.
    const QStringList words = name.split(separators, Qt::SkipEmptyParts);
    if (words.size() == 2) {
        const QString &second = words.at(1);
        bool digits = true;
        // Unicode scalars, so that a number outside the basic plane counts as one.
        for (const char32_t c : second.toUcs4())
            digits = digits && QChar::isNumber(c);
        // Only for exactly two words: "Room 12" gives "12", but "Room 12 B" gives "R1" and "Room
        // 3a" gives "R3".
        if (digits)
            return second;
    }
    QString out;
    for (qsizetype i = 0; i < qMin<qsizetype>(2, words.size()); ++i) {
        const QString &word = words.at(i);
        // The first character whole: a letter outside the basic plane takes two code units.
        const qsizetype length = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        out += word.left(length).toUpper();
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

void Avatar::paint(QPainter &painter, const QRectF &disc, const QString &name, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::gradient(color, disc));
    painter.drawEllipse(disc);
    const QString text = initials(name);
    // Counted in characters, not code units, so a lone letter outside the basic plane still gets
    // the larger font. On a disc 40 high that is 19.2 against 16.
    const bool single = text.toUcs4().size() == 1;
    QFont font = Font::system(disc.height() * (single ? 0.48 : 0.4), QFont::DemiBold);
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);
    painter.setPen(Color::isLight(color) ? QColor(0, 0, 0, int(std::round(0.7 * 255))) : QColor(Qt::white));
    painter.drawText(disc, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QSize Avatar::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Uses the exact size, not the rounded-up hint: 22.5 in a widget 23 wide leaves 0.25 at each
    // side.
    const QRectF disc((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paint(painter, disc, m_name, m_color.resolve());
}
