#include "meeting/headerparts.h"

#include "player/timecode.h"
#include "services/outsidetext.h"
#include "ui/avatar.h"
#include "ui/icon.h"
#include "ui/weblink.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <cmath>

namespace {

QFont uiFont(qreal pixels, QFont::Weight weight)
{
    return Font::system(pixels, weight);
}

constexpr qreal chipHeight = 28;
constexpr qreal chipAvatar = 22;

} // namespace

void paintFocusRing(QPainter &painter, const QRectF &shape, qreal radius)
{
    QColor ring = Color::accent().current();
    ring.setAlphaF(0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.restore();
}

QString plainTooltip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(OutsideText::cut(text, 600), Qt::WhiteSpaceNormal);
}

// ---- the title ------------------------------------------------------------------------------

TitleButton::TitleButton(QWidget *parent) : QAbstractButton(parent)
{
    setFont(Font::meetingTitle());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Нажми, чтобы переименовать"));
    setAccessibleDescription(QStringLiteral("Переименовать встречу"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TitleButton::setTitle(const QString &title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    m_layout.reset();
    m_layoutWidth = -1;
    updateGeometry();
    update();
}

QTextLayout &TitleButton::layoutAt(qreal width) const
{
    width = std::max<qreal>(1, width);
    if (m_layout && m_layoutWidth == width)
        return *m_layout;
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_layout = std::make_unique<QTextLayout>(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
    m_layoutWidth = width;
    return *m_layout;
}

int TitleButton::heightForWidth(int width) const
{
    const QTextLayout &layout = layoutAt(width);
    const qreal line = QFontMetricsF(font()).height();
    return int(std::ceil(std::max(line, layout.lineCount() * line)));
}

QSize TitleButton::sizeHint() const
{
    const int width = std::min(680, int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2);
    return {width, heightForWidth(width)};
}

QSize TitleButton::minimumSizeHint() const
{
    return {60, int(std::ceil(QFontMetricsF(font()).height()))};
}

void TitleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor ink = Color::ink().current();
    if (isDown())
        ink.setAlphaF(0.7f);
    painter.setPen(ink);
    QTextLayout &layout = layoutAt(width());
    layout.draw(&painter, QPointF(0, 0));
    if (hasFocus()) {
        qreal widest = 0;
        for (int i = 0; i < layout.lineCount(); ++i)
            widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
        paintFocusRing(painter, QRectF(0, 0, std::min<qreal>(width(), widest + 6), height()), 6);
    }
}

void TitleButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layout.reset();
        m_layoutWidth = -1;
        updateGeometry();
    }
}

TitleField::TitleField(QWidget *parent) : QLineEdit(parent)
{
    setFont(Font::meetingTitle());
    setFrame(false);
    setPlaceholderText(QStringLiteral("Название — пусто, чтобы вернуть из резюме"));
    setAccessibleName(QStringLiteral("Название встречи"));
    recolor();
}

bool TitleField::event(QEvent *event)
{
    // Escape belongs to the editor while it is open, not to a shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void TitleField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelled();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TitleField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        // Repainting our own palette change would loop.
        if (event->type() == QEvent::ApplicationPaletteChange)
            recolor();
    }
}

void TitleField::recolor()
{
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, Color::ink().current());
    colors.setColor(QPalette::PlaceholderText, Color::inkFaint().current());
    setPalette(colors);
}

// ---- the byline -----------------------------------------------------------------------------

BylineFact::BylineFact(const QString &icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    setFont(uiFont(13, QFont::Normal));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_link.isEmpty())
            openWebLink(m_link);
    });
}

void BylineFact::setText(const QString &text)
{
    if (text == this->text())
        return;
    QAbstractButton::setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void BylineFact::setLink(const QUrl &url)
{
    m_link = url;
    const bool link = !url.isEmpty();
    setFocusPolicy(link ? Qt::StrongFocus : Qt::NoFocus);
    if (link)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

QSize BylineFact::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(14 + 5 + metrics.horizontalAdvance(text()))) + 2, int(std::ceil(std::max<qreal>(18, metrics.height())))};
}

void BylineFact::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal middle = height() / 2.0;
    Icon::paint(painter, QRectF(1, middle - 7, 14, 14), m_icon, Color::inkFaint().current());
    QColor ink = Color::inkSoft().current();
    if (!m_link.isEmpty() && (underMouse() || isDown()))
        ink = Color::ink().current();
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(1 + 14 + 5, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 4);
}

// ---- a participant --------------------------------------------------------------------------

ParticipantChip::ParticipantChip(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_hover.reset(0.0);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toDouble();
        update();
    });
}

void ParticipantChip::set(const QString &label, const QString &name, const QString &percent, double talk,
                          DynamicColor color)
{
    const bool resized = name != m_name || percent != m_percent;
    m_label = label;
    m_name = name;
    m_percent = percent;
    m_color = color;
    setToolTip(plainTooltip(name + QStringLiteral(" — ") + clock(talk) + QStringLiteral(" речи. Нажми, чтобы назвать")));
    setAccessibleName(name + QStringLiteral(", ") + percent + QStringLiteral(" речи"));
    if (resized)
        updateGeometry();
    update();
}

QSize ParticipantChip::sizeHint() const
{
    const qreal name = QFontMetricsF(uiFont(13, QFont::Medium)).horizontalAdvance(m_name);
    const qreal percent = QFontMetricsF(uiFont(12, QFont::Normal)).horizontalAdvance(m_percent);
    // A name of any length stays on one line, but no chip runs past a column.
    const qreal width = std::min<qreal>(3 + chipAvatar + 7 + name + 7 + percent + 11, 420);
    return {int(std::ceil(width)), int(chipHeight)};
}

void ParticipantChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(0, (height() - chipHeight) / 2, width(), chipHeight);
    const qreal radius = chipHeight / 2;
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    QColor well = Color::well().current();
    well.setAlphaF(float(0.55 + 0.45 * m_hoverAmount));
    painter.fillPath(shape, well);
    QColor rule = Color::rule().current();
    rule.setAlphaF(float(0.7 + 0.3 * m_hoverAmount));
    painter.setPen(QPen(rule, 1));
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QRectF disc(capsule.left() + 3, capsule.center().y() - chipAvatar / 2, chipAvatar, chipAvatar);
    Avatar::paint(painter, disc, m_name, m_color.current());

    const QFont percentFont = uiFont(12, QFont::Normal);
    const qreal percentWidth = std::ceil(QFontMetricsF(percentFont).horizontalAdvance(m_percent));
    const qreal nameLeft = disc.right() + 7;
    const qreal nameWidth = std::max<qreal>(0, capsule.right() - 11 - percentWidth - 7 - nameLeft);
    const QFont nameFont = uiFont(13, QFont::Medium);
    painter.setFont(nameFont);
    painter.setPen(Color::ink().current());
    const QString name = QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, nameWidth);
    painter.drawText(QRectF(nameLeft, capsule.top(), nameWidth, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter.setFont(percentFont);
    painter.setPen(Color::inkSoft().current());
    painter.drawText(QRectF(capsule.right() - 11 - percentWidth, capsule.top(), percentWidth + 1, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_percent);
    if (hasFocus())
        paintFocusRing(painter, capsule, radius);
}

void ParticipantChip::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover.retarget(1.0);
}

void ParticipantChip::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover.retarget(0.0);
}
