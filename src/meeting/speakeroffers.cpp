/*
 * Draws two offers about who a speaker is: a card that proposes merging two speakers and a chip
 * that proposes a name. The card holds a pair of avatars, a sentence naming the twin and a button
 * wired to merge. Showing the card calls join, which slides the avatars together by moving one
 * amount from 0 to 1; that amount feeds the spacing, and through it both the size hint and the
 * painting. The chip is itself the button, and its capsule rectangle serves both painting and hit
 * testing.
 */
#include "meeting/speakeroffers.h"

#include "services/outsidetext.h"
#include "services/reducemotion.h"
#include "ui/avatar.h"
#include "ui/buttonstyles.h"
#include "ui/icon.h"
#include "ui/tooltip.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The accent is looked up on each call, so a colour made during painting belongs to the current
// scheme.
QColor accentAt(float alpha)
{
    QColor color = Color::accent().current();
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// ---- the avatars ------------------------------------------------------------------------------

MergeAvatars::MergeAvatars(const QString &name, ThemeColor color, const QString &twinName, ThemeColor twinColor,
                           QWidget *parent)
    : QWidget(parent), m_name(name), m_color(color), m_twinName(twinName), m_twinColor(twinColor)
{
    // With a fixed policy the layout gives exactly the size hint, so a change of the hint is what
    // narrows the widget during the slide.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_motion.reset(0.0);
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_amount = value.toDouble();
        // The text beside them follows as they slide together.
        updateGeometry();
        update();
    });
    m_delay.setSingleShot(true);
    m_delay.setInterval(80);
    // The slide starts from the current amount rather than from 0, so a further join does not
    // throw avatars that have already met apart again.
    connect(&m_delay, &QTimer::timeout, this, [this] { m_motion.animate(m_amount, 1.0); });
}

void MergeAvatars::setName(const QString &name)
{
    m_name = name;
    // A repaint is enough: the size hint does not depend on the name.
    update();
}

void MergeAvatars::join()
{
    m_together = true;
    if (ReduceMotion::isOn()) {
        m_motion.stop();
        // The amount is set here as well as in the animation, so the final layout does not wait
        // for a valueChanged.
        m_amount = 1;
        m_motion.reset(1.0);
        updateGeometry();
        update();
        return;
    }
    m_delay.start();
}

qreal MergeAvatars::spacing() const
{
    // Runs from a gap of 4 at amount 0 to an overlap of 10 at amount 1; halfway it is 4 - 14 * 0.5
    // = -3, already an overlap.
    return 4 + (-10 - 4) * m_amount;
}

QSize MergeAvatars::sizeHint() const
{
    // The 2 extra pixels of width are one on each side of the pair; painting starts the first disc
    // at x = 1 to match.
    return {int(std::ceil(2 * size + spacing() + 2)), int(std::ceil(size + 4))};
}

void MergeAvatars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal top = (height() - size) / 2;
    const QRectF first(1, top, size, size);
    const QRectF second(first.right() + spacing(), top, size, size);
    Avatar::paint(painter, first, m_name, m_color.resolve());
    // The ring in paper sets the second disc apart where it lies over the first.
    QPainterPath ring;
    ring.addEllipse(second.adjusted(-1.5, -1.5, 1.5, 1.5));
    painter.fillPath(ring, Color::paper().current());
    Avatar::paint(painter, second, m_twinName, m_twinColor.resolve());
}

// ---- the card ---------------------------------------------------------------------------------

MergeCard::MergeCard(const QString &shown, ThemeColor color, const QString &twinName, ThemeColor twinColor,
                     QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_avatars = new MergeAvatars(shown, color, twinName, twinColor, this);
    row->addWidget(m_avatars, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setText(sentence(twinName));
    m_text->setFont(Font::system(12));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, Color::ink().current());
    m_text->setPalette(palette);
    column->addWidget(m_text);
    m_button = new CapsuleButton(QStringLiteral("Склеить"), PrimaryButtonStyle{}, this);
    m_button->setAutoDefault(true);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    connect(m_button, &QAbstractButton::clicked, this, &MergeCard::merge);
}

QString MergeCard::sentence(const QString &twinName)
{
    return QStringLiteral("Такое имя у ") + twinName + QStringLiteral(" — склеим их в одного спикера");
}

QString MergeCard::text() const
{
    return m_text->text();
}

void MergeCard::setShown(const QString &shown)
{
    // Only the avatar changes, since the sentence names the twin and not this speaker.
    m_avatars->setName(shown);
}

void MergeCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_avatars->join();
}

void MergeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel outline on the pixels, keeping it sharp and
    // inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, accentAt(0.07f));
    painter.setPen(QPen(accentAt(0.15f), 1));
    painter.drawPath(shape);
    // The label follows the scheme too.
    if (m_text->palette().color(QPalette::WindowText) != Color::ink().current()) {
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, Color::ink().current());
        m_text->setPalette(palette);
    }
}

// ---- the guess --------------------------------------------------------------------------------

GuessChip::GuessChip(const QString &guessed, const QString &evidence, QWidget *parent) : QAbstractButton(parent)
{
    setText(title(guessed));
    setFont(Font::system(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Maximum lets a narrow layout squeeze the chip below its hint, and the painting then elides
    // the text. The accessible name keeps it whole.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(text());
    // Whatever the summary wrote, shown as written: QToolTip would take markup as rich text.
    if (!evidence.isEmpty())
        ToolTip::set(this, OutsideText::cut(evidence));
}

QString GuessChip::title(const QString &guessed)
{
    return QStringLiteral("Похоже, это ") + guessed;
}

QSize GuessChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Margin, icon, gap, text, margin and 2 spare pixels. For a text 100 wide that is 139; the
    // capsule takes 138 and leaves the label 138 - 37 = 101, so the text fits without eliding.
    return {int(std::ceil(10 + 12 + 5 + metrics.horizontalAdvance(text()) + 10 + 2)), int(height)};
}

QRectF GuessChip::capsule() const
{
    // Keeps the capsule at its own height, centred, when the widget is taller: 8 extra pixels take
    // 4 + 0.5 off the top and the bottom.
    return QRectF(rect()).adjusted(0.5, (rect().height() - height) / 2 + 0.5, -0.5,
                                   -(rect().height() - height) / 2 - 0.5);
}

bool GuessChip::hitButton(const QPoint &pos) const
{
    // Clicks count only inside the rounded shape, not in the corners or in spare room above and
    // below.
    QPainterPath shape;
    shape.addRoundedRect(capsule(), height / 2, height / 2);
    return shape.contains(pos);
}

void GuessChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF c = capsule();
    QPainterPath shape;
    shape.addRoundedRect(c, c.height() / 2, c.height() / 2);
    painter.fillPath(shape, accentAt(isDown() ? 0.18f : 0.1f));
    // Keyboard focus shows as a stronger, thicker outline in place of a separate ring.
    painter.setPen(QPen(accentAt(hasFocus() ? 0.6f : 0.18f), hasFocus() ? 1.5 : 1));
    painter.drawPath(shape);
    const QColor accent = Color::accent().current();
    const QRectF icon(c.left() + 10, c.center().y() - 6, 12, 12);
    Icon::paint(painter, icon, QStringLiteral("ai-magic"), accent);
    painter.setFont(font());
    painter.setPen(accent);
    const QRectF label(icon.right() + 5, c.top(), c.right() - 10 - icon.right() - 5, c.height());
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}
