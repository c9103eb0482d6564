#include "mainwindow/recordbutton.h"

#include "menubar/traysources.h"
#include "services/reducemotion.h"
#include "ui/accessibility.h"
#include "ui/icon.h"
#include "ui/menuaccessible.h"
#include "ui/shadow.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QStaticText>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal plateInset = 2;
constexpr qreal capsulePadding = 12;
constexpr qreal dotSize = 7;
constexpr qreal rowSpacing = 7;
constexpr qreal stopSize = 10;
constexpr qreal shadowRoom = 4;
constexpr qreal restingDot = 0.35;
constexpr int pulseMs = 900;

QFont capsuleFont()
{
    return Font::system(13, QFont::DemiBold);
}

QFont idleFont()
{
    return Font::system(13, QFont::Medium);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// The dot's opacity `ms` into the pulse: eased from full down to resting and back, 0.9 s each way.
qreal pulseOpacity(qint64 ms)
{
    static const QEasingCurve ease(QEasingCurve::InOutQuad);
    const qint64 into = ms % (2 * pulseMs);
    const qreal way = ease.valueForProgress(qreal(into % pulseMs) / pulseMs);
    return into < pulseMs ? 1 + (restingDot - 1) * way : restingDot + (1 - restingDot) * way;
}

} // namespace

// The idle form: "Записать" with the record icon, and a chevron that opens the menu. It draws
// no frame of its own; the plate behind it is the control's.
class RecordMenuButton : public QToolButton {
public:
    explicit RecordMenuButton(QWidget *parent) : QToolButton(parent)
    {
        setText(QStringLiteral("Записать"));
        setPopupMode(QToolButton::MenuButtonPopup);
        // A screen reader presses it to record, as a click does; its menu is the second action.
        Accessibility::markSplitButton(this);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMouseTracking(true);
    }

    static constexpr qreal leading = 10 + 4;
    static constexpr qreal iconSize = 13;
    static constexpr qreal iconGap = 6;
    static constexpr qreal trailing = 8;
    static constexpr qreal menuWidth = 22;

    QRectF menuRect() const { return QRectF(width() - menuWidth, 0, menuWidth, height()); }

    QSize sizeHint() const override
    {
        const qreal text = QFontMetricsF(idleFont()).horizontalAdvance(this->text());
        return QSize(int(std::ceil(leading + iconSize + iconGap + text + trailing + menuWidth)),
                     int(RecordButton::barHeight - 2 * plateInset));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && menuRect().contains(event->position())) {
            showMenu();
            return;
        }
        QToolButton::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        QToolButton::mouseMoveEvent(event);
        update();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // The menu from the keyboard by the Menu key too (Alt+Down opens it as every button's).
        if (event->key() == Qt::Key_Menu) {
            showMenu();
            return;
        }
        QToolButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF all = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = all.height() / 2;
        const QRectF menu = menuRect();
        const QPointF pointer = mapFromGlobal(QCursor::pos());
        // The half under the pointer (or held down) lightens or darkens a little.
        if (underMouse() || isDown()) {
            const bool overMenu = menu.contains(pointer);
            QPainterPath shape;
            shape.addRoundedRect(all, radius, radius);
            QPainterPath half;
            half.addRect(overMenu ? menu : QRectF(0, 0, menu.left(), height()));
            painter.fillPath(shape.intersected(half), withAlpha(Color::ink().current(), isDown() ? 0.10 : 0.05));
        }
        const QColor ink = Color::ink().current();
        const qreal middle = height() / 2.0;
        Icon::paint(painter, QRectF(leading, middle - iconSize / 2, iconSize, iconSize), QStringLiteral("record-solid"),
                    Color::recording().current());
        painter.setFont(idleFont());
        painter.setPen(ink);
        const qreal textLeft = leading + iconSize + iconGap;
        painter.drawText(QRectF(textLeft, 0, menu.left() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        // A hairline between the two halves, and the chevron.
        painter.setPen(QPen(withAlpha(Color::rule().current(), 1), 1));
        painter.drawLine(QPointF(menu.left() + 0.5, 8), QPointF(menu.left() + 0.5, height() - 8));
        Icon::paint(painter, QRectF(menu.center().x() - 5, middle - 5, 10, 10), QStringLiteral("arrow-down-01"),
                    Color::inkSoft().current());
        if (hasFocus()) {
            painter.setPen(QPen(Color::accent().current(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
    }
};

// The pulsing dot with the capsule's fill behind it: an opaque square of its own, so a step of
// the pulse repaints this square alone and nothing of the capsule or the bar under it.
class PulseDot : public QWidget {
public:
    explicit PulseDot(RecordCapsule *capsule);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    RecordCapsule *m_capsule;
};

// The busy form: the red capsule with the dot, "Запускаю…" or the running time, and the stop
// icon under the pointer. It reads what to show from the control. The label is laid out once
// per change of its text.
class RecordCapsule : public QAbstractButton {
public:
    explicit RecordCapsule(RecordButton *owner) : QAbstractButton(owner), m_owner(owner)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        m_text.setTextFormat(Qt::PlainText);
        m_text.setPerformanceHint(QStaticText::AggressiveCaching);
        m_dot = new PulseDot(this);
        // The dot says nothing that the button's name does not.
        Accessibility::hide(m_dot);
    }

    qreal capsuleWidth() const
    {
        return 2 * capsulePadding + dotSize + rowSpacing + m_textWidth + m_owner->m_stopAmount * (rowSpacing + stopSize);
    }

    QRectF capsule() const
    {
        return QRectF(shadowRoom, (height() - RecordButton::capsuleHeight) / 2, width() - 2 * shadowRoom,
                      RecordButton::capsuleHeight);
    }

    QRectF dot() const
    {
        const QRectF c = capsule();
        return QRectF(c.left() + capsulePadding, c.center().y() - dotSize / 2, dotSize, dotSize);
    }

    // Takes the control's label as it reads now; a new text is laid out and shown, and a new
    // width reaches the layout.
    void relabel()
    {
        const QString label = m_owner->label();
        const QFont font = capsuleFont();
        if (label == m_text.text() && font == m_font)
            return;
        const qreal width = QFontMetricsF(font).horizontalAdvance(label);
        m_text.setText(label);
        m_font = font;
        m_text.prepare(QTransform(), font);
        update();
        if (width != m_textWidth) {
            m_textWidth = width;
            updateGeometry();
            m_owner->updateGeometry();
        }
    }

    void updateDot() { m_dot->update(); }

    // The capsule's fill as it stands behind the dot, over `rect` (the capsule's coordinates).
    void fillInside(QPainter &painter, const QRectF &rect) const
    {
        painter.fillRect(rect, fill());
        if (isDown())
            painter.fillRect(rect, withAlpha(Qt::black, 0.12));
    }

    void paintDot(QPainter &painter) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::white, m_owner->m_dot));
        painter.drawEllipse(dot());
    }

    QSize sizeHint() const override
    {
        return QSize(int(std::ceil(capsuleWidth() + 2 * shadowRoom)), RecordButton::barHeight);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint &pos) const override { return capsule().contains(pos); }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        m_dot->setGeometry(dot().toAlignedRect().adjusted(-1, -1, 1, 1));
    }

    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        m_owner->setHovered(true);
    }

    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        m_owner->setHovered(false);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF c = capsule();
        const qreal radius = c.height() / 2;
        QPainterPath shape;
        shape.addRoundedRect(c, radius, radius);
        const QColor red = Color::recording().current();
        Shadow::paint(painter, shape, withAlpha(red, 0.35), 4, QPointF(0, 1));
        painter.fillPath(shape, fill());
        painter.setPen(QPen(withAlpha(Qt::white, 0.18), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        if (isDown())
            painter.fillPath(shape, withAlpha(Qt::black, 0.12));

        // The dot draws itself over this.
        const qreal middle = c.center().y();
        qreal x = dot().right() + rowSpacing;
        const QFontMetricsF metrics(m_font);
        painter.setFont(m_font);
        painter.setPen(Qt::white);
        // Centred as a single line of text in the capsule's height.
        painter.drawStaticText(QPointF(x, c.top() + (c.height() - metrics.ascent() - metrics.descent()) / 2), m_text);
        x += m_textWidth;

        const qreal amount = m_owner->m_stopAmount;
        if (amount > 0.001) {
            // Scales in about its own centre while it fades in.
            x += rowSpacing * amount;
            const QPointF centre(x + stopSize * amount / 2, middle);
            painter.save();
            painter.setOpacity(qBound(0.0, amount, 1.0));
            painter.translate(centre);
            painter.scale(qMax(amount, 0.00001), qMax(amount, 0.00001));
            Icon::paint(painter, QRectF(-stopSize / 2, -stopSize / 2, stopSize, stopSize), QStringLiteral("stop-solid"),
                        Qt::white);
            painter.restore();
        }
        if (hasFocus()) {
            painter.setPen(QPen(Color::accent().current(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(c.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
        }
    }

private:
    // The toolkit's gradient of the recording red: a little lighter at the top.
    QLinearGradient fill() const
    {
        const QRectF c = capsule();
        const QColor red = Color::recording().current();
        QLinearGradient gradient(c.topLeft(), c.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgbF(red.redF() + (1 - red.redF()) * 0.14, red.greenF() + (1 - red.greenF()) * 0.14,
                                                red.blueF() + (1 - red.blueF()) * 0.14));
        gradient.setColorAt(1, red);
        return gradient;
    }

    RecordButton *m_owner;
    PulseDot *m_dot;
    QStaticText m_text;
    QFont m_font;
    qreal m_textWidth = 0;
};

PulseDot::PulseDot(RecordCapsule *capsule) : QWidget(capsule), m_capsule(capsule)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PulseDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Drawn in the capsule's coordinates, so its fill meets the capsule's to the pixel.
    painter.translate(-pos());
    m_capsule->fillInside(painter, QRectF(geometry()));
    m_capsule->paintDot(painter);
}

RecordButton::RecordButton(TrayRecorder *recorder, QWidget *parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
    , m_stop(Spring{0.2, 0.85})
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);

    m_idle = new RecordMenuButton(this);
    m_idle->setAccessibleName(QStringLiteral("Записать"));
    m_menu = new QMenu(this);
    QAction *open = m_menu->addAction(QStringLiteral("Открыть запись…"));
    connect(open, &QAction::triggered, this, &RecordButton::importRequested);
    connect(m_menu, &QMenu::aboutToShow, this, [this, open] {
        open->setIcon(QIcon(Icon::pixmap(QStringLiteral("file-import"), 16, m_menu->palette().color(QPalette::Text),
                                         m_menu->devicePixelRatioF())));
    });
    m_idle->setMenu(m_menu);
    MenuAccessible::hangFrom(m_menu, m_idle);
    connect(m_idle, &QToolButton::clicked, this, [this] {
        // The recorder answers through its state; the control does not wait.
        if (m_recorder)
            m_recorder->start();
    });

    m_capsule = new RecordCapsule(this);
    // A recording that starts or stops while the control is on screen is told to a screen
    // reader as a notice, whoever started or stopped it: the control itself says it only to
    // someone who is on it.
    m_notice = new SpokenNotice(this);
    connect(m_capsule, &QAbstractButton::clicked, this, [this] {
        // While still starting, the recorder ignores it.
        if (m_recorder)
            m_recorder->finish();
    });

    // Thirty steps a second: the dot's slow fade shows no steps, and the window repaints half as
    // often as the toolkit's animation clock would have it.
    m_pulse.setInterval(1000 / 30);
    connect(&m_pulse, &QTimer::timeout, this, [this] {
        m_dot = pulseOpacity(m_pulseClock.elapsed());
        m_capsule->updateDot();
    });
    connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, &RecordButton::followPulse);

    m_stop.reset(0.0);
    connect(&m_stop, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_stopAmount = value.toReal();
        // The capsule widens for the icon.
        m_capsule->updateGeometry();
        updateGeometry();
        m_capsule->update();
    });

    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &RecordButton::tick);

    if (recorder)
        connect(recorder, &TrayRecorder::changed, this, &RecordButton::follow);
    follow();
}

RecordButton::~RecordButton() = default;

QToolButton *RecordButton::idleButton() const
{
    return m_idle;
}

QWidget *RecordButton::capsule() const
{
    return m_capsule;
}

void RecordButton::setNow(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    tick();
}

bool RecordButton::starting() const
{
    return m_recorder && m_recorder->starting();
}

std::optional<QDateTime> RecordButton::startedAt() const
{
    return m_recorder ? m_recorder->startedAt() : std::nullopt;
}

bool RecordButton::plateShown() const
{
    return !startedAt();
}

QString RecordButton::clockText(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const QString secs = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secs);
    return QStringLiteral("%1:%2").arg(minutes).arg(secs);
}

qint64 RecordButton::elapsedSeconds() const
{
    const std::optional<QDateTime> start = startedAt();
    if (!start)
        return 0;
    return qMax<qint64>(0, start->msecsTo(m_now()) / 1000);
}

QString RecordButton::label() const
{
    if (m_form == Form::Idle)
        return m_idle->text();
    if (!startedAt())
        return startingText;
    return clockText(elapsedSeconds());
}

qreal RecordButton::dotOpacity() const
{
    return m_dot;
}

bool RecordButton::isPulsing() const
{
    return m_pulse.isActive();
}

bool RecordButton::stopIconShown() const
{
    return m_hovered && startedAt();
}

qreal RecordButton::stopIconAmount() const
{
    return m_stopAmount;
}

void RecordButton::follow()
{
    const bool busy = starting() || startedAt();
    const Form form = busy ? Form::Busy : Form::Idle;
    const bool changed = form != m_form;
    const bool recording = startedAt().has_value();
    const bool started = recording && !m_recording;
    const bool stopped = !recording && m_recording;
    m_recording = recording;
    m_form = form;
    if (form == Form::Idle) {
        const std::optional<QString> error = m_recorder ? m_recorder->error() : std::nullopt;
        m_tip = error ? *error : idleTip;
        m_hovered = false;
    } else {
        m_tip = busyTip;
        // Set only when it changes: the keyboard may be on it, and a screen reader says a new name.
        if (const QString name = recording ? recordingName : startingText; m_capsule->accessibleName() != name)
            m_capsule->setAccessibleName(name);
    }
    // The keyboard stays on the control when it changes form: the new form shows and takes it
    // before the old one goes, which would hand it on to the next control of the window.
    QWidget *shown = form == Form::Idle ? static_cast<QWidget *>(m_idle) : m_capsule;
    QWidget *gone = form == Form::Idle ? static_cast<QWidget *>(m_capsule) : m_idle;
    const bool keyboard = changed && gone->hasFocus();
    shown->setVisible(true);
    if (keyboard)
        shown->setFocus(Qt::OtherFocusReason);
    gone->setVisible(false);
    // Not while the tray's panel holds the keyboard: it tells it itself, and a reader would hear
    // it twice.
    const QWidget *popup = QApplication::activePopupWidget();
    const bool panelTells = popup && popup->property(Accessibility::tellsRecordingProperty).toBool();
    if ((started || stopped) && isVisible() && !panelTells)
        say(started ? startedText : stoppedText);
    // On the form the pointer and the keyboard are on, and read with it; an error text comes
    // from outside and is shown as written.
    ToolTip::set(m_idle, form == Form::Idle ? m_tip : idleTip);
    ToolTip::set(m_capsule, busyTip);
    setHovered(m_hovered && form == Form::Busy);
    followPulse();
    tick();
    updateGeometry();
    resize(sizeHint());
    update();
}

void RecordButton::say(const QString &text)
{
    m_notice->say(text);
}

void RecordButton::tick()
{
    m_capsule->relabel();
    scheduleTick();
}

void RecordButton::scheduleTick()
{
    const std::optional<QDateTime> start = startedAt();
    if (!start || !isVisible()) {
        m_tick.stop();
        return;
    }
    // The clock changes on the recording's whole seconds.
    const qint64 into = qMax<qint64>(0, start->msecsTo(m_now())) % 1000;
    m_tick.start(int(1000 - into) + 1);
}

void RecordButton::followPulse()
{
    const bool pulse = m_form == Form::Busy && isVisible() && !ReduceMotion::isOn();
    if (pulse) {
        if (!m_pulse.isActive()) {
            m_pulseClock.start();
            m_pulse.start();
        }
        return;
    }
    m_pulse.stop();
    m_dot = 1;
    m_capsule->updateDot();
}

void RecordButton::setHovered(bool hovered)
{
    m_hovered = hovered;
    m_stop.retarget(stopIconShown() ? 1.0 : 0.0);
}

QSize RecordButton::sizeHint() const
{
    if (m_form == Form::Idle) {
        const QSize idle = m_idle->sizeHint();
        return QSize(idle.width(), barHeight);
    }
    return m_capsule->sizeHint();
}

void RecordButton::resizeEvent(QResizeEvent *)
{
    m_idle->setGeometry(QRect(0, int(plateInset), width(), barHeight - int(2 * plateInset)));
    m_capsule->setGeometry(rect());
}

void RecordButton::paintEvent(QPaintEvent *)
{
    if (!plateShown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0.5, plateInset + 0.5, -0.5, -plateInset - 0.5);
    const qreal radius = plate.height() / 2;
    painter.setPen(QPen(Color::rule().current(), 1));
    painter.setBrush(withAlpha(Color::well().current(), 0.85));
    painter.drawRoundedRect(plate, radius, radius);
}

void RecordButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followPulse();
    scheduleTick();
}

void RecordButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    followPulse();
    m_tick.stop();
}

void RecordButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
