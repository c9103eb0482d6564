#include "chat/panel/chatparts.h"

#include "ui/accessibility.h"
#include "ui/icon.h"
#include "ui/menuaccessible.h"
#include "ui/theme.h"
#include "ui/thinscrollbar.h"
#include "ui/tooltip.h"

#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <cmath>

namespace {

QColor withAlpha(const QColor &color, qreal alpha)
{
    QColor out = color;
    out.setAlphaF(float(alpha));
    return out;
}

void focusRing(QPainter &painter, const QPainterPath &shape)
{
    painter.setPen(QPen(Color::accent().current(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// The accent from a little lighter at the top to itself at the bottom.
QLinearGradient accentGradient(const QRectF &area)
{
    const QColor accent = Color::accent().current();
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, accent.lighter(112));
    gradient.setColorAt(1, accent);
    return gradient;
}

} // namespace

// ---- ScopeMenu ----

ScopeMenu::ScopeMenu(QWidget *parent) : QAbstractButton(parent), m_menu(new QMenu(this))
{
    setFont(Font::system(12, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Спросить об этой встрече или обо всех"));
    setAccessibleName(QStringLiteral("О чём"));
    auto *group = new QActionGroup(m_menu);
    for (const bool all : {false, true}) {
        QAction *action = m_menu->addAction(name(all));
        action->setCheckable(true);
        action->setData(all);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, all] {
            setAll(all);
            Q_EMIT chosen(all);
        });
    }
    connect(this, &QAbstractButton::clicked, this, &ScopeMenu::showMenu);
    MenuAccessible::markMenuButton(this);
    MenuAccessible::hangFrom(m_menu, this);
    setAll(false);
}

QString ScopeMenu::name(bool all)
{
    return all ? QStringLiteral("Все встречи") : QStringLiteral("Эта встреча");
}

void ScopeMenu::setAll(bool all)
{
    m_all = all;
    for (QAction *action : m_menu->actions())
        action->setChecked(action->data().toBool() == all);
    setText(name(all));
    setAccessibleDescription(name(all));
    updateGeometry();
    update();
}

void ScopeMenu::showMenu()
{
    m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

QSize ScopeMenu::sizeHint() const
{
    return {int(std::ceil(9 + QFontMetricsF(font()).horizontalAdvance(text()) + 4 + 11 + 7)), 24};
}

void ScopeMenu::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ScopeMenu::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ScopeMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Color::ink().current();
    const QRectF capsule = QRectF(rect()).adjusted(0, (height() - 24) / 2.0, 0, -(height() - 24) / 2.0);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, withAlpha(ink, m_hovered ? 0.08 : 0.05));
    if (hasFocus())
        focusRing(painter, path);
    const QColor foreground = m_hovered ? ink : Color::inkSoft().current();
    painter.setPen(foreground);
    painter.setFont(font());
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    painter.drawText(QRectF(9, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     text());
    Icon::paint(painter, QRectF(9 + textWidth + 4, (height() - 11) / 2.0, 11, 11), QStringLiteral("arrow-down-01"),
                foreground);
}

// ---- SuggestionChip ----

SuggestionChip::SuggestionChip(const QString &text, const QString &iconName, QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName)
{
    setText(text);
    setFont(Font::system(13));
    setFocusPolicy(Qt::StrongFocus);
    ToolTip::set(this, QStringLiteral("Спросить: «") + text + QStringLiteral("»"));
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    m_hover.reset(0.0);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toReal();
        update();
    });
}

QColor SuggestionChip::borderColor() const
{
    return Color::mix(Color::rule().current(), withAlpha(Color::accent().current(), 0.5), m_hoverAmount);
}

QSize SuggestionChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(11 + 14 + 7 + metrics.horizontalAdvance(text()) + 14)) + 2,
            std::max(30, int(std::ceil(metrics.height())) + 12)};
}

void SuggestionChip::enterEvent(QEnterEvent *event)
{
    m_hover.retarget(1.0);
    QAbstractButton::enterEvent(event);
}

void SuggestionChip::leaveEvent(QEvent *event)
{
    m_hover.retarget(0.0);
    QAbstractButton::leaveEvent(event);
}

void SuggestionChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 15, 15);
    painter.fillPath(path, Color::paper().current());
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(path);
    if (hasFocus())
        focusRing(painter, path);
    Icon::paint(painter, QRectF(11, (height() - 14) / 2.0, 14, 14), m_iconName, Color::accent().current());
    painter.setPen(Color::ink().current());
    painter.setFont(font());
    const qreal room = width() - 11 - 14 - 7 - 14 + 2;
    painter.drawText(QRectF(11 + 14 + 7, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, room));
}

// ---- SendButton ----

SendButton::SendButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Спросить (↩ или Ctrl+↩; новая строка — Alt+↩)"));
    setAccessibleName(QStringLiteral("Спросить"));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
}

QSize SendButton::sizeHint() const
{
    return {28, 28};
}

bool SendButton::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 14 * 14;
}

void SendButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(QRectF(rect()).center() - QPointF(14, 14), QSizeF(28, 28));
    painter.setPen(Qt::NoPen);
    if (isEnabled())
        painter.setBrush(accentGradient(circle));
    else
        painter.setBrush(withAlpha(Color::inkFaint().current(), 0.6));
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setPen(QPen(Color::ink().current(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(-2, -2, 2, 2).intersected(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }
    Icon::paint(painter, QRectF(circle.center() - QPointF(7.5, 7.5), QSizeF(15, 15)), QStringLiteral("arrow-up-02"),
                Qt::white);
}

// ---- ComposerField ----

ComposerField::ComposerField(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setFont(Font::system(13.5));
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ThinScrollBar::install(this);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerField::fit);
    fit();
}

int ComposerField::heightFor(int lines) const
{
    // Measured as the field lays its own lines out.
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(font());
    probe.setPlainText(QString(std::max(lines, 1) - 1, QLatin1Char('\n')));
    return int(std::ceil(probe.size().height())) + 2;
}

void ComposerField::fit()
{
    document()->setTextWidth(viewport()->width());
    const int content = int(std::ceil(document()->size().height())) + 2;
    setFixedHeight(std::clamp(content, heightFor(1), heightFor(6)));
}

void ComposerField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fit();
}

void ComposerField::keyPressEvent(QKeyEvent *event)
{
    const bool lineEnd = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!lineEnd) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers & (Qt::AltModifier | Qt::ShiftModifier)) {
        // A plain line feed: Qt's own Shift+Return would put a line separator into the question.
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    if (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier) {
        Q_EMIT submitted();
        return;
    }
    event->ignore();
}

void ComposerField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void ComposerField::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

// ---- ComposerBox ----

ComposerBox::ComposerBox(QWidget *parent) : QWidget(parent)
{
    m_focus.reset(0.0);
    connect(&m_focus, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_focusAmount = value.toReal();
        update();
    });
}

void ComposerBox::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    m_focus.retarget(focused ? 1.0 : 0.0);
}

QColor ComposerBox::borderColor() const
{
    return Color::mix(Color::rule().current(), withAlpha(Color::accent().current(), 0.55), m_focusAmount);
}

void ComposerBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    painter.fillPath(path, Color::paper().current());
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(path);
}

// ---- AnswerCopyButton ----

AnswerCopyButton::AnswerCopyButton(const QString &text, std::shared_ptr<Clock> clock, QWidget *parent)
    : QAbstractButton(parent), m_copied(text), m_confirmation(new CopyConfirmation(showFor, std::move(clock), this))
{
    setFont(Font::system(11.5, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Скопировать ответ"));
    setAccessibleName(QStringLiteral("Скопировать ответ"));
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &AnswerCopyButton::copy);
    m_copiedMotion.reset(0.0);
    connect(&m_copiedMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_copiedAmount = value.toReal();
        update();
    });
    connect(m_confirmation, &CopyConfirmation::changed, this, [this](bool on) {
        setAccessibleName(on ? label() : QStringLiteral("Скопировать ответ"));
        m_copiedMotion.retarget(on ? 1.0 : 0.0);
    });
}

QColor AnswerCopyButton::labelColor() const
{
    const QColor rest = m_hovered ? Color::ink().current() : Color::inkSoft().current();
    return Color::mix(rest, Color::success().current(), m_copiedAmount);
}

bool AnswerCopyButton::isCopied() const
{
    return m_confirmation->isOn();
}

QString AnswerCopyButton::label() const
{
    return isCopied() ? QStringLiteral("Скопировано") : QStringLiteral("Скопировать");
}

QSize AnswerCopyButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int widest = std::max(metrics.horizontalAdvance(QStringLiteral("Скопировать")),
                                metrics.horizontalAdvance(QStringLiteral("Скопировано")));
    return {2 + 13 + 4 + widest + 2, std::max(20, metrics.height() + 4)};
}

void AnswerCopyButton::copy()
{
    QGuiApplication::clipboard()->setText(m_copied);
    m_confirmation->confirm();
    Accessibility::say(this, QStringLiteral("Скопировано"));
}

void AnswerCopyButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AnswerCopyButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AnswerCopyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = labelColor();
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        focusRing(painter, ring);
    }
    painter.setFont(font());
    // Both labels while the change moves: the one that goes fades out as the other comes in.
    const qreal copied = qBound(0.0, m_copiedAmount, 1.0);
    const auto drawLabel = [&](bool isCopied, qreal opacity) {
        if (opacity <= 0)
            return;
        painter.setOpacity(opacity);
        Icon::paint(painter, QRectF(2, (height() - 13) / 2.0, 13, 13),
                    isCopied ? QStringLiteral("tick-02") : QStringLiteral("copy-01"), color);
        painter.setPen(color);
        painter.drawText(QRectF(2 + 13 + 4, 0, width() - 19, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         isCopied ? QStringLiteral("Скопировано") : QStringLiteral("Скопировать"));
    };
    drawLabel(false, 1 - copied);
    drawLabel(true, copied);
}
