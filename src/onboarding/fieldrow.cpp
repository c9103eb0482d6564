/*
 * Draws the surroundings of a text field and the one-line status below it. Focus changes reach the
 * row through an event filter on the field; they recolour the icon and send a spring towards 1 or
 * 0, and its value drives the border at the next paint. The status line swaps mark, colour and
 * text together under a cross-fade, and keeps the full text and the theme colour so that a resize
 * or a palette change can work them out again.
 */
#include "onboarding/fieldrow.h"

#include "ui/crossfade.h"
#include "ui/icon.h"
#include "ui/themedlabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

FieldRow::FieldRow(const QString &icon, QLineEdit *field, const QFont &font, QWidget *parent)
    : QWidget(parent), m_field(field), m_icon(new Icon(icon, 15)), m_focus(Spring{0.2, 0.85})
{
    setFixedHeight(rowHeight);
    field->setFrame(false);
    field->setFont(font);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, Color::inkFaint().current());
    palette.setColor(QPalette::Text, Color::ink().current());
    field->setPalette(palette);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    row->addWidget(m_icon);
    row->addWidget(field, 1);
    field->installEventFilter(this);
    // The spring is set to rest before the connection is made; follow() at the end then takes up
    // the focus the field may already have.
    m_focus.reset(0.0);
    connect(&m_focus, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_amount = v.toReal();
        update();
    });
    follow();
}

bool FieldRow::focused() const
{
    return m_field->hasFocus();
}

bool FieldRow::eventFilter(QObject *watched, QEvent *event)
{
    // Qt moves the focus before it sends these events, so hasFocus() in follow() already gives the
    // new state. The false below lets the field handle the event too.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        follow();
    return false;
}

void FieldRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half the widest pen, 1.5, so the focused border ends exactly at the widget's
    // edge; 10 - 0.75 gives the matching radius of 9.25.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor well = Color::well().current();
    well.setAlphaF(0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(well);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    QColor quiet = Color::ink().current();
    quiet.setAlphaF(0.12);
    // Clamped because the colour mix and alpha must stay within 0 to 1. Halfway, at 0.5, the alpha
    // is 0.12 + 0.88 * 0.5 = 0.56 and the pen 1.25 wide.
    const qreal amount = qBound(0.0, m_amount, 1.0);
    const QColor accent = Color::accent().current();
    const QColor border = QColor::fromRgbF(quiet.redF() + (accent.redF() - quiet.redF()) * amount,
                                           quiet.greenF() + (accent.greenF() - quiet.greenF()) * amount,
                                           quiet.blueF() + (accent.blueF() - quiet.blueF()) * amount,
                                           quiet.alphaF() + (1 - quiet.alphaF()) * amount);
    painter.setPen(QPen(border, 1 + 0.5 * amount));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, 9.25, 9.25);
}

void FieldRow::follow()
{
    m_icon->setColor(m_field->hasFocus() ? ThemeColor(Color::ink()) : ThemeColor(Color::inkSoft()));
    m_focus.retarget(m_field->hasFocus() ? 1.0 : 0.0);
}

FieldStatusLine::FieldStatusLine(QWidget *parent)
    : QWidget(parent)
    , m_spinner(new Spinner(12))
    , m_icon(new Icon(QString(), 14))
    , m_text(new QLabel)
    , m_fade(new CrossFade(this, Spring{0.2, 0.85}))
{
    setFixedHeight(lineHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_spinner);
    row->addWidget(m_icon);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(Font::system(12, QFont::Medium));
    // With the width hint ignored, a long text can't widen the line, and the label's width is the
    // room cut() has to fill.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
}

void FieldStatusLine::setStatus(const FieldStatus &status)
{
    using Mark = FieldStatus::Mark;
    if (m_shown && *m_shown == status)
        return;
    // The fade has to begin while the old status is still on show. The first status has nothing to
    // fade from.
    if (m_shown)
        m_fade->begin();
    m_shown = status;
    m_spinner->setVisible(status.mark == Mark::Spinner);
    m_icon->setVisible(status.mark == Mark::Ok || status.mark == Mark::Problem);
    ThemeColor color = Color::inkSoft();
    if (status.mark == Mark::Ok) {
        m_icon->setName(QStringLiteral("checkmark-circle-02-solid"));
        color = Color::success();
    } else if (status.mark == Mark::Problem) {
        m_icon->setName(QStringLiteral("alert-02-solid"));
        color = Color::warning();
    }
    m_color = color;
    m_icon->setColor(color);
    m_full = status.text;
    setToolTip(status.help);
    setAccessibleName(status.text);
    recolor();
    cut();
}

void FieldStatusLine::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    cut();
}

void FieldStatusLine::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        recolor();
}

void FieldStatusLine::recolor()
{
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, m_color.resolve());
    m_text->setPalette(p);
}

// Cuts from m_full, not from the label's own text, so a line that grows wider gets its words back.
// Before the first layout the width may be 0; the text then goes in whole, and resizeEvent() cuts
// it.
void FieldStatusLine::cut()
{
    const int room = qMax(0, m_text->width());
    m_text->setText(room > 0 ? QFontMetricsF(m_text->font()).elidedText(m_full, Qt::ElideRight, room) : m_full);
}
