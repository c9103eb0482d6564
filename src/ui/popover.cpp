#include "ui/popover.h"

#include "ui/shadow.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal shadowBlur = 16;
const QPointF shadowOffset(0, 5);

} // namespace

// The popover's shadow, laid in the window right under it at the same place. Presses go through
// it to whatever is below.
class Popover::ShadowLayer : public QWidget {
public:
    ShadowLayer(Popover *popover, QWidget *window) : QWidget(window), m_popover(popover)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_popover)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor shadow(Qt::black);
        shadow.setAlphaF(Theme::isDark() ? 0.45f : 0.18f);
        Shadow::paint(painter, m_popover->shape(), shadow, shadowBlur, shadowOffset);
    }

private:
    QPointer<Popover> m_popover;
};

Popover *Popover::open(QWidget *content, QWidget *host, Anchor anchor, Side preferred)
{
    if (!content || !host || !host->window())
        return nullptr;
    auto *popover = new Popover(content, host, std::move(anchor), preferred);
    popover->m_previousFocus = QApplication::focusWidget();
    popover->show();
    popover->reposition();
    if (!popover->m_closed) {
        popover->raise();
        popover->m_shadow->stackUnder(popover);
        content->setFocus(Qt::PopupFocusReason);
    }
    return popover;
}

Popover *Popover::open(QWidget *content, QWidget *host, const QRect &anchor, Side preferred)
{
    return open(content, host, [anchor] { return std::optional<QRect>(anchor); }, preferred);
}

Popover::Popover(QWidget *content, QWidget *host, Anchor anchor, Side preferred)
    : QWidget(host->window())
    , m_content(content)
    , m_shadow(new ShadowLayer(this, host->window()))
    , m_host(host)
    , m_anchor(std::move(anchor))
    , m_preferred(preferred)
    , m_above(preferred == Side::Above)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    content->setParent(this);
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->installEventFilter(this);
    host->installEventFilter(this);
    connect(host, &QObject::destroyed, this, &Popover::dismiss);
    if (host->window() != host)
        host->window()->installEventFilter(this);
    qApp->installEventFilter(this);
}

Popover::~Popover()
{
    delete m_shadow;
}

QMargins Popover::room() const
{
    const QMargins shadow = Shadow::margins(shadowBlur, shadowOffset);
    const int arrow = int(std::ceil(arrowHeight));
    return m_above ? shadow + QMargins(0, 0, 0, arrow) : shadow + QMargins(0, arrow, 0, 0);
}

QRectF Popover::panel() const
{
    return QRectF(rect()).marginsRemoved(room());
}

QPointF Popover::arrowTip() const
{
    const QRectF p = panel();
    return mapTo(parentWidget(), QPointF(m_arrowX, m_above ? p.bottom() + arrowHeight : p.top() - arrowHeight));
}

void Popover::reposition()
{
    m_pending = false;
    if (m_closed)
        return;
    QWidget *window = parentWidget();
    const std::optional<QRect> anchor = m_host && m_anchor ? m_anchor() : std::nullopt;
    if (!window || !anchor || !m_host->isVisible() || !m_host->rect().intersects(*anchor)) {
        dismiss();
        return;
    }
    const QRect a(m_host->mapTo(window, anchor->topLeft()), anchor->size());
    const int width = m_content->sizeHint().width();
    const int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                      : m_content->sizeHint().height();
    const int arrow = int(std::ceil(arrowHeight));

    const bool roomAbove = a.top() - arrow - height >= margin;
    const bool roomBelow = a.bottom() + 1 + arrow + height <= window->height() - margin;
    // Without room on either side it takes the roomier one.
    const bool roomier = a.top() > window->height() - a.bottom();
    m_above = m_preferred == Side::Above ? roomAbove || (!roomBelow && roomier) : !roomBelow && (roomAbove || roomier);

    const int left = std::clamp(a.center().x() - width / 2, margin, std::max(margin, window->width() - margin - width));
    const int top = m_above ? a.top() - arrow - height : a.bottom() + 1 + arrow;
    const QMargins r = room();
    const QRect panelRect(left, top, width, height);
    const QRect outer(panelRect.left() - r.left(), panelRect.top() - r.top(), width + r.left() + r.right(),
                      height + r.top() + r.bottom());

    // The arrow points at the anchor's middle, as far as the panel's corners let it.
    const qreal reach = radius + arrowWidth / 2;
    const qreal arrowX = std::clamp<qreal>(a.center().x() + 0.5, panelRect.left() + reach, panelRect.right() + 1 - reach)
        - outer.left();
    m_content->setGeometry(QRect(r.left(), r.top(), width, height));
    // It is placed again at every repaint of its host: only a change is drawn again, or the
    // repaint under it would place it again, and again.
    const bool reshaped = outer.size() != size() || arrowX != m_arrowX || m_above != m_shapeAbove;
    m_arrowX = arrowX;
    m_shapeAbove = m_above;
    if (geometry() != outer) {
        setGeometry(outer);
        if (m_shadow)
            m_shadow->setGeometry(outer);
    }
    if (reshaped || m_pressable.isEmpty())
        reshape();
}

void Popover::reshape()
{
    // Whole pixels that the shape's edge touches take presses too; the mask clips the painting,
    // so its softened edge stays whole.
    QBitmap bitmap(size());
    bitmap.fill(Qt::color0);
    {
        QPainter painter(&bitmap);
        painter.setPen(QPen(Qt::color1, 2));
        painter.setBrush(Qt::color1);
        painter.drawPath(shape());
    }
    m_pressable = QRegion(bitmap);
    setMask(m_pressable);
    update();
    if (m_shadow)
        m_shadow->update();
}

void Popover::repositionLater()
{
    if (m_pending || m_closed)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, &Popover::reposition);
}

void Popover::dismiss()
{
    if (m_closed)
        return;
    m_closed = true;
    qApp->removeEventFilter(this);
    const bool focusInside = inside(QApplication::focusWidget());
    hide();
    if (m_previousFocus && (focusInside || !QApplication::focusWidget()))
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    Q_EMIT closed();
    deleteLater();
}

bool Popover::inside(QObject *object) const
{
    for (auto *widget = qobject_cast<QWidget *>(object); widget; widget = widget->parentWidget())
        if (widget == this)
            return true;
    return false;
}

QPainterPath Popover::shape() const
{
    const QRectF p = panel();
    QPainterPath shape;
    shape.addRoundedRect(p, radius, radius);
    // The arrow, its sides curving into the panel's edge and into a soft tip.
    const qreal x = m_arrowX;
    const qreal base = m_above ? p.bottom() - 1 : p.top() + 1;
    const qreal tip = m_above ? p.bottom() + arrowHeight : p.top() - arrowHeight;
    const qreal w = arrowWidth / 2;
    QPainterPath arrow;
    arrow.moveTo(x - w, base);
    arrow.cubicTo(x - w / 2, base, x - 2.5, tip, x, tip);
    arrow.cubicTo(x + 2.5, tip, x + w / 2, base, x + w, base);
    arrow.closeSubpath();
    return shape.united(arrow);
}

void Popover::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shadow)
        m_shadow->show();
}

void Popover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_shadow)
        m_shadow->hide();
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = this->shape();
    painter.fillPath(shape, Color::paper().current());
    // On dark paper a light hairline sets the panel off from the page it lies on.
    painter.setPen(QPen(Theme::isDark() ? QColor(255, 255, 255, 34) : Color::rule().current(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void Popover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Popover::focusNextPrevChild(bool next)
{
    // Tab goes round inside: nothing outside the popover is reached while it is open.
    QList<QWidget *> chain;
    int guard = 0;
    for (QWidget *w = nextInFocusChain(); w && w != this && guard < 10000; w = w->nextInFocusChain(), ++guard) {
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    QWidget *focus = QApplication::focusWidget();
    qsizetype at = chain.indexOf(focus);
    if (at < 0)
        at = next ? chain.size() - 1 : 0;
    const qsizetype to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress:
        // Any press elsewhere closes it, and then goes where it was meant to. A press inside
        // that a child leaves to its parents travels up through widgets outside: where it
        // happened tells (on the drawn shape, not on the shadow around it).
        if (watched->isWidgetType() && !inside(watched)) {
            auto *widget = static_cast<QWidget *>(watched);
            const auto *pointer = static_cast<QSinglePointEvent *>(event);
            const bool here = widget->window() == window()
                && m_pressable.contains(mapFromGlobal(pointer->globalPosition()).toPoint());
            if (!here)
                dismiss();
        }
        break;
    case QEvent::LayoutRequest:
        if (watched == m_content)
            repositionLater();
        break;
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        if (watched == m_host || (watched == parentWidget() && event->type() == QEvent::Resize))
            repositionLater();
        break;
    case QEvent::Hide:
        if (watched == m_host)
            dismiss();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
