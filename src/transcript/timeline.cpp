/*
 * Turns a meeting's turns and a player's clock into a painted, seekable bar. Changes of turns,
 * colours, length or width go through restretch(), which recomputes the stretches and marks and
 * drops the cached image; the next paint rebuilds that image and lays the playhead, marks and
 * hover marker around it. Pointer input becomes a fraction of the width, shared through m_hover by
 * the marker, the tip and the drag's seek. Keys and the accessible interface move the player by
 * seconds and first announce the target through stepped(). Meeting and player may both be absent,
 * in which case times read as zero.
 */
#include "transcript/timeline.h"

#include "library/meeting.h"
#include "player/player.h"
#include "player/timecode.h"
#include "ui/accessibility.h"
#include "ui/shadow.h"
#include "ui/theme.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QFont marksFont()
{
    return Font::system(10, QFont::Normal);
}

// The timeline as one slider for assistive technologies: its parts are not elements. Its value
// is the position in seconds, from 0 to the length, and its description says it as the label
// does, "00:12 из 01:00". A reader speaks a slider's value as a bare number: a step it makes is
// said in those words instead (Timeline::sayPosition).
class TimelineAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TimelineAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return QStringLiteral("Таймлайн по спикерам");
        case QAccessible::Value:
        case QAccessible::Description:
            // Value and description share the label's wording; the bare number goes out through
            // currentValue() instead.
            return timeline()->positionText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    // The value interface is a second base class, so the cast has to hand out that subobject's own
    // address. Without this branch a reader would find no value to read or set.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override
    {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        Player *player = timeline()->player();
        if (name == increaseAction() || name == decreaseAction()) {
            if (player) {
                const double by = name == increaseAction() ? Timeline::step : -Timeline::step;
                // The announced time is computed here and not read back after the skip, since the
                // player may not have moved yet. At 58 s of 60 a step forward is announced as 60,
                // not 63.
                timeline()->stepped(std::clamp(player->time() + by, 0.0, player->duration()));
                player->skip(by);
            }
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    QString localizedActionDescription(const QString &name) const override
    {
        return name == increaseAction() ? QStringLiteral("Вперёд на 5 секунд") : QStringLiteral("Назад на 5 секунд");
    }

    QVariant currentValue() const override
    {
        const Player *player = timeline()->player();
        return player ? player->time() : 0.0;
    }
    void setCurrentValue(const QVariant &value) override
    {
        // As a drag sets it: playback neither starts nor stops.
        Player *player = timeline()->player();
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        // NaN would pass through std::clamp unchanged, so values that are not finite are dropped
        // along with those that do not convert. A finite 75 in a 60 s recording becomes 60.
        if (player && ok && std::isfinite(seconds)) {
            const double to = std::clamp(seconds, 0.0, player->duration());
            timeline()->stepped(to);
            player->seek(to, false);
        }
    }
    QVariant maximumValue() const override
    {
        const Player *player = timeline()->player();
        return player ? player->duration() : 0.0;
    }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return double(Timeline::step); }

private:
    Timeline *timeline() const { return static_cast<Timeline *>(widget()); }
};

// Qt offers an object's class names to the installed factories; a null answer leaves the object to
// the others. The string has to match the class name, so renaming Timeline means changing it here
// too.
QAccessibleInterface *timelineFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("Timeline") && object && object->isWidgetType())
        return new TimelineAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

namespace Ticks {

// Takes the first step that gives at most six intervals and leaves each label its gap in pixels.
// For 60 s over 400 pixels, step 10 gives exactly 6 intervals of 66.7 pixels, more than the gap of
// 53, so it is chosen. The list must stay ascending for the densest fitting step to win.
QList<double> marks(double duration, double width)
{
    // Written as a negation so that NaN is turned away as well as zero and negative lengths.
    if (!(duration > 0))
        return {};
    // From an hour on, the labels get a wider gap.
    const double gap = duration >= 3600 ? 68 : 53;
    static const QList<double> steps = {10, 15, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200};
    for (const double step : steps) {
        if (duration / step > 6 || gap > step / duration * width)
            continue;
        QList<double> out;
        // Step marks stop short of the end so that its label has room: at least one gap, and at
        // least 0.4 of a step. With 60 s over 400 pixels the limit is 60 - max(7.95, 4) = 52.05,
        // so the marks are 0 to 50 by tens and then 60.
        const double limit = duration - std::max(gap * duration / width, 0.4 * step);
        for (double t = 0; t < limit; t += step)
            out.append(t);
        out.append(duration);
        return out;
    }
    // Reached when no step fits: a bar too narrow, even of zero width, or a recording over twelve
    // hours, where even 7200 s makes more than six intervals. Only the two ends are marked.
    return {0, duration};
}

double anchor(qsizetype index, qsizetype count)
{
    if (index == 0)
        return 0;
    return index == count - 1 ? 1 : 0.5;
}

} // namespace Ticks

Timeline::Timeline(Meeting *meeting, Player *player, QWidget *parent)
    : QWidget(parent), m_meeting(meeting), m_player(player)
{
    // A static local runs its initialiser once, so the factory is installed once per process
    // however many timelines are created.
    static const bool factory = [] {
        QAccessible::installFactory(timelineFactory);
        return true;
    }();
    Q_UNUSED(factory);
    setObjectName(QStringLiteral("timeline"));
    // Without tracking, Qt sends moves only while a button is held, and the hover marker and tip
    // would not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (m_meeting) {
        connect(m_meeting, &Meeting::turnsChanged, this, &Timeline::restretch);
        connect(m_meeting, &Meeting::colorSlotsChanged, this, &Timeline::restretch);
        // A change here leaves the bar as it is; only the tip has to be asked for again, and tip()
        // looks the name up afresh.
        connect(m_meeting, &Meeting::metaChanged, this, &Timeline::tipChanged);
    }
    if (m_player) {
        connect(m_player, &Player::durationChanged, this, &Timeline::restretch);
        // Ten ticks a second while playing: drawn, and told to nobody; the value is read when
        // asked for.
        connect(m_player, &Player::timeChanged, this, qOverload<>(&QWidget::update));
    }
    // The meeting and player may already hold turns and a length, for which no signal will come.
    restretch();
}

Player *Timeline::player() const
{
    // Held in a QPointer, so this is null once the player is destroyed; callers check it before
    // use.
    return m_player;
}

QString Timeline::positionText() const
{
    return positionText(m_player ? m_player->time() : 0);
}

QString Timeline::positionText(double seconds) const
{
    return clock(seconds) + QStringLiteral(" из ") + clock(m_player ? m_player->duration() : 0);
}

void Timeline::stepped(double seconds)
{
    Accessibility::say(this, positionText(seconds));
}

bool Timeline::takesKey(const QKeyEvent &event)
{
    // The keypad flag is ignored because macOS sets it on ordinary arrow keys. With other
    // modifiers, such as Shift or Ctrl, the key is left to the rest of the window.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

void Timeline::keyPressEvent(QKeyEvent *event)
{
    if (!takesKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // As a slider moves: the arrows a step, Home and End to the ends; playback neither starts
    // nor stops.
    if (m_player) {
        // Read once before moving, so the announced target and the skip start from the same
        // position.
        const double now = m_player->time();
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            stepped(std::max(now - step, 0.0));
            m_player->skip(-step);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            stepped(std::min(now + step, m_player->duration()));
            m_player->skip(step);
            break;
        case Qt::Key_Home:
            stepped(0);
            m_player->seek(0, false);
            break;
        // Only End gets here, as takesKey() has already turned other keys away. A key added there
        // needs its own case, or it would jump to the end.
        default:
            stepped(m_player->duration());
            m_player->seek(m_player->duration(), false);
            break;
        }
    }
    // Accepted even without a player, so the key does not travel on to the parent widget.
    event->accept();
}

void Timeline::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focus ring is drawn in paintEvent() from hasFocus(), so gaining or losing focus needs a
    // repaint.
    update();
}

void Timeline::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

QSize Timeline::sizeHint() const
{
    // 13 + 10 + 5 + 12 = 40 pixels high, which the fixed vertical size policy holds; the width may
    // grow from 90.
    return {int(minimumWidth), int(above + barHeight + marksGap + marksHeight)};
}

QSize Timeline::minimumSizeHint() const
{
    return sizeHint();
}

QRectF Timeline::barRect() const
{
    return {0, above, qreal(width()), barHeight};
}

// The floor of 1 keeps divisions by the length defined when there is no player or the length is
// still zero.
double Timeline::total() const
{
    const double duration = m_player ? m_player->duration() : 0;
    return duration > 1 ? duration : 1;
}

std::optional<QString> Timeline::speaker(double seconds, const QList<Turn> &turns)
{
    // Searches backwards, so the turns must be ordered by start. The first match decides and
    // earlier turns are not tried. With turns 0–10 and 12–20, 10.4 s still gives the first
    // speaker, while 11 s gives none.
    for (qsizetype i = turns.size() - 1; i >= 0; --i) {
        const Turn &turn = turns.at(i);
        if (turn.start <= seconds)
            return seconds <= turn.end + 0.5 ? turn.speaker : std::nullopt;
    }
    return std::nullopt;
}

std::optional<TimelineTip> Timeline::tip() const
{
    if (!m_hover)
        return std::nullopt;
    // A fraction of 0.25 over 60 s asks for the speaker at 15 s. Since the hover is kept as a
    // fraction, the time under a still pointer changes with the length.
    const double t = *m_hover * total();
    TimelineTip tip;
    tip.time = clock(t);
    tip.fraction = *m_hover;
    tip.bar = barRect();
    if (m_meeting) {
        // Without a label here, name and colour stay unset and the tip carries just the time.
        if (const std::optional<QString> label = speaker(t, m_meeting->turns())) {
            tip.name = m_meeting->speakerName(label);
            tip.color = m_meeting->speakerColor(label);
        }
    }
    return tip;
}

void Timeline::restretch()
{
    m_stretches.clear();
    // stretchImage() compares only size and scheme, so it would go on returning the old picture
    // after a change of turns or colours if the image were not dropped here.
    m_image = QImage();
    const qreal w = width();
    const double all = total();
    if (m_meeting) {
        const QList<Turn> &turns = m_meeting->turns();
        m_stretches.reserve(size_t(turns.size()));
        for (const Turn &turn : turns) {
            const qreal x = turn.start / all * w;
            // For 60 s over 300 pixels, a turn from 15 to 30 s gets x 75 and width 75; one of 0.1
            // s would be half a pixel and is raised to 1.
            const qreal span = std::max<qreal>((turn.end - turn.start) / all * w, 1);
            m_stretches.push_back({x, span, m_meeting->speakerColor(turn.speaker)});
        }
    }
    m_marks = Ticks::marks(m_player ? m_player->duration() : 0, w);
    update();
    // The speaker, colour or time under a still pointer may have changed with the data.
    Q_EMIT tipChanged();
}

const QImage &Timeline::stretchImage(qreal dpr)
{
    // Sized in device pixels and rounded up so that a fractional ratio leaves no uncovered edge:
    // 301 wide at 1.5 gives 452.
    const QSize size(int(std::ceil(width() * dpr)), int(std::ceil(barHeight * dpr)));
    const bool dark = Theme::isDark();
    if (!m_image.isNull() && m_image.size() == size && m_imageDark == dark)
        return m_image;
    m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(dpr);
    // A new QImage starts with undefined pixels, and the track painted next is translucent, so it
    // has to be cleared first.
    m_image.fill(Qt::transparent);
    m_imageDark = dark;
    QPainter painter(&m_image);
    QColor track = Color::ink().current();
    track.setAlphaF(0.10f);
    painter.fillRect(QRectF(0, 0, width(), barHeight), track);
    // One rectangle per turn, later ones over earlier ones.
    for (const Stretch &stretch : m_stretches)
        painter.fillRect(QRectF(stretch.x, 0, stretch.width, barHeight), stretch.color.current());
    return m_image;
}

void Timeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    const qreal w = bar.width();
    const qreal dpr = devicePixelRatioF();

    // The bar: the track and the stretches, in a rectangle with slightly rounded corners.
    const QImage &image = stretchImage(dpr);
    // Filling a rounded rectangle with the image as a brush gives smooth corners without a clip.
    // The transform moves the texture from the widget's origin to the bar and shrinks device
    // pixels to logical ones: at ratio 2, 600 image pixels cover 300.
    QBrush brush(image);
    brush.setTransform(QTransform::fromTranslate(bar.left(), bar.top()).scale(1 / dpr, 1 / dpr));
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(bar, 3, 3);
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        // The bar runs the full width: the ring stays inside it across and outside it above and below.
        painter.drawRoundedRect(bar.adjusted(1, -3, -1, 3), 5, 5);
    }

    // The time marks under it.
    const QFont font = marksFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Color::inkSoft().current());
    const double duration = m_player ? m_player->duration() : 0;
    const qreal baseline = bar.bottom() + marksGap + metrics.ascent();
    for (qsizetype i = 0; i < m_marks.size(); ++i) {
        const QString label = clock(m_marks.at(i));
        const qreal labelWidth = metrics.horizontalAdvance(label);
        // The anchor shifts the label left by its share of the width: at 30 of 60 s over 300
        // pixels, a label 30 wide starts at 150 - 15 = 135.
        const qreal x = m_marks.at(i) / std::max(duration, 1.0) * w - Ticks::anchor(i, m_marks.size()) * labelWidth;
        painter.drawText(QPointF(x, baseline), label);
    }

    // The playhead, centred on the position.
    const double time = m_player ? m_player->time() : 0;
    // Half of the 3-pixel width is taken off to centre it. The duration check avoids dividing by
    // zero before a length is known.
    const qreal head = (duration > 0 ? time / duration * w : 0) - 1.5;
    const QRectF playhead(head, bar.center().y() - 9, 3, 18);
    painter.setBrush(Color::ink().current());
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(playhead, 1.5, 1.5);
    QColor edge = Color::paper().current();
    edge.setAlphaF(0.9f);
    painter.setPen(QPen(edge, 0.75));
    painter.setBrush(Qt::NoBrush);
    // The inset of half the pen's width keeps the light edge inside the dark playhead.
    painter.drawRoundedRect(playhead.adjusted(0.375, 0.375, -0.375, -0.375), 1.125, 1.125);

    // The marker under the pointer.
    if (m_hover) {
        const QRectF marker(*m_hover * w - 1, bar.center().y() - 7, 2, 14);
        QPainterPath shape;
        shape.addRoundedRect(marker, 1, 1);
        Shadow::paint(painter, shape, QColor(0, 0, 0, int(255 * 0.35)), 1.5, QPointF(0, 0));
        painter.setPen(Qt::NoPen);
        painter.fillPath(shape, Qt::white);
    }
}

void Timeline::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    restretch();
}

void Timeline::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A repaint is enough: colours are resolved when drawn, and stretchImage() notices the changed
    // scheme itself.
    if (event->type() == QEvent::PaletteChange)
        update();
}

double Timeline::fractionAt(qreal x) const
{
    const qreal w = std::max<qreal>(1, width());
    // A drag can run past either end, so the result is held to 0..1; the width's floor of 1 guards
    // against dividing by zero.
    return std::min(std::max(x / w, 0.0), 1.0);
}

void Timeline::setHover(std::optional<double> hover)
{
    // Pointer moves that leave the fraction unchanged cause neither a repaint nor a signal.
    if (hover == m_hover)
        return;
    m_hover = hover;
    update();
    Q_EMIT tipChanged();
}

void Timeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !barRect().contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Set before handing over, so that mouseMoveEvent() treats the press as a drag and seeks at
    // once.
    m_dragging = true;
    mouseMoveEvent(event);
}

void Timeline::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_dragging) {
        // A drag seeks without starting or stopping playback, held at the bar's ends.
        const double f = fractionAt(at.x());
        setHover(f);
        if (m_player)
            m_player->seek(f * total(), false);
        return;
    }
    if (barRect().contains(at))
        setHover(fractionAt(at.x()));
    else
        setHover(std::nullopt);
}

void Timeline::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    // leaveEvent() keeps the hover during a drag, so one that ends off the bar has to clear it
    // here.
    if (!barRect().contains(event->position()))
        setHover(std::nullopt);
}

void Timeline::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_dragging)
        setHover(std::nullopt);
}
