/*
 * Builds the bar that controls playback: jump and play buttons, the time, the timeline and the
 * speed menu, all working on one Player. Clicks and keys only call the player, and its signals
 * make each control read the new state, so the controls need not know of each other. The bar's
 * visibility decides when the playback keys are heard, and its width decides whether the jump
 * buttons are shown. The timeline's tip is drawn by a bubble in another layer, so the bar has to
 * place it, empty it and delete it itself.
 */
#include "transcript/playerbar.h"

#include "library/meeting.h"
#include "player/player.h"
#include "player/timecode.h"
#include "transcript/timeline.h"
#include "transcript/tipbubble.h"
#include "transcript/transcriptview.h"
#include "ui/accessibility.h"
#include "ui/hovercircle.h"
#include "ui/icon.h"
#include "ui/menuaccessible.h"
#include "ui/shadow.h"
#include "ui/theme.h"

#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cmath>

namespace {

// These measures feed both the bar's layout and neededWidth(); an inset or gap changed in only one
// of them would show or drop the jump buttons at the wrong width.
constexpr int rowSpacing = 14;
constexpr int leftInset = 8;
constexpr int rightInset = 10;
constexpr int buttonSpacing = 4;
constexpr int jumpSide = 32;
constexpr int playSide = 38;

} // namespace

// ---- the keys -------------------------------------------------------------------------------

PlayerKeys::PlayerKeys(Player *player, QObject *parent) : QObject(parent), m_player(player)
{
    // A filter on the application sees key presses before the focused widget does. That is why
    // handle() must first rule out every place where Space or an arrow has a meaning of its own.
    qApp->installEventFilter(this);
}

PlayerKeys::~PlayerKeys()
{
    qApp->removeEventFilter(this);
}

QString PlayerKeys::stateText(bool playing)
{
    return playing ? QStringLiteral("Воспроизведение") : QStringLiteral("Пауза");
}

// Goes by the widget's type. A line edit or a spin box counts even when it is read-only, while a
// read-only text view or a combo box without editing leaves Space and the arrows to the player.
bool PlayerKeys::isTextInput(const QWidget *focus)
{
    if (!focus)
        return false;
    if (qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus))
        return true;
    if (auto *edit = qobject_cast<const QTextEdit *>(focus))
        return !edit->isReadOnly();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(focus))
        return !edit->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(focus))
        return combo->isEditable();
    return false;
}

bool PlayerKeys::handle(QObject *receiver, QKeyEvent *event)
{
    // Qt delivers a key press to the native window object before the widget. That first delivery
    // is let through, and the press is judged when it comes to a widget, which the cast below also
    // relies on.
    if (!m_player || !receiver->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(receiver);
    QWidget *active = QApplication::activeWindow();
    // The key must belong to the active window, and that window's object name must start with
    // "main"; a press in another window, such as a dialog, passes through.
    if (!active || widget->window() != active || !active->objectName().startsWith(QLatin1String("main")))
        return false;
    // An open menu or a modal dialog needs Space and the arrows for itself, the speed menu of this
    // bar included.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (isTextInput(focus))
        return false;
    // The transcript's caret and the timeline take their own keys while they have the focus.
    if (auto *transcript = qobject_cast<TranscriptView *>(focus); transcript && transcript->takesKey(*event))
        return false;
    if (qobject_cast<Timeline *>(focus) && Timeline::takesKey(*event))
        return false;
    // Caps Lock and the keypad flag that arrows carry do not count.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Space:
        if (held != Qt::NoModifier)
            return false;
        // The keyboard presses a focused button with Space.
        if (qobject_cast<QAbstractButton *>(focus))
            return false;
        // The state is asked for again after the call, because play() may leave the player as it
        // was. The key is used up in either case and does not reach the focused widget.
        if (const bool was = m_player->isPlaying(); was) {
            m_player->pause();
        } else {
            m_player->play();
            // Without audio, or while it opens, nothing has started yet to be told.
            if (!m_player->isPlaying())
                return true;
        }
        // The play button, which shows it, does not have the keyboard.
        Accessibility::say(focus ? focus : widget, stateText(m_player->isPlaying()));
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Left gives skip(-5) and Shift+Left jump(-1), the same call as the previous-speaker
        // button makes. With Ctrl, Alt or Meta held the arrow is left to the focused widget.
        const int direction = event->key() == Qt::Key_Left ? -1 : 1;
        if (held == Qt::NoModifier) {
            m_player->skip(5 * direction);
            return true;
        }
        if (held == Qt::ShiftModifier) {
            m_player->jump(direction);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool PlayerKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Only the press is taken; releases and other events go on untouched. Returning true ends the
    // press here.
    if (event->type() == QEvent::KeyPress && handle(watched, static_cast<QKeyEvent *>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

// ---- the time ---------------------------------------------------------------------------------

namespace {

// The label is read as the text it shows, whenever it is asked; it tells nobody of each tick.
class TimeLabelAccessible : public QAccessibleWidget {
public:
    explicit TimeLabelAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<TimeLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *timeLabelFactory(const QString &className, QObject *object)
{
    // Qt passes the class name as text, so renaming TimeLabel means changing this string too. A
    // null answer lets Qt go on looking for another interface.
    if (className == QLatin1String("TimeLabel") && object && object->isWidgetType())
        return new TimeLabelAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

TimeLabel::TimeLabel(Player *player, QWidget *parent) : QWidget(parent), m_player(player)
{
    // The static makes the installation happen once per process, however many labels are created;
    // the comma expression only gives it a value to hold.
    static const bool factory = (QAccessible::installFactory(timeLabelFactory), true);
    Q_UNUSED(factory);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(Font::system(12, QFont::Medium));
    if (m_player) {
        // The label grows only when the time gains its hour.
        connect(m_player, &Player::timeChanged, this, [this] {
            updateGeometry();
            update();
        });
        connect(m_player, &Player::durationChanged, this, [this] {
            updateGeometry();
            update();
        });
    }
}

QString TimeLabel::text() const
{
    const double time = m_player ? m_player->time() : 0;
    const double duration = m_player ? m_player->duration() : 0;
    // Real spaces are used here because this text is also the accessible name. On screen the parts
    // stand 3 pixels apart instead, so this string's width is not the label's.
    return clock(time) + QStringLiteral(" / ") + clock(duration);
}

QSize TimeLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double time = m_player ? m_player->time() : 0;
    const double duration = m_player ? m_player->duration() : 0;
    // Adds up the same parts and gaps that paintEvent() draws. Times 30 and 36 wide with a slash
    // of 4 need 30 + 3 + 4 + 3 + 36 = 76.
    const qreal width = metrics.horizontalAdvance(clock(time)) + 3 + metrics.horizontalAdvance(QStringLiteral("/"))
        + 3 + metrics.horizontalAdvance(clock(duration));
    return {int(std::ceil(width)), int(std::ceil(metrics.height()))};
}

void TimeLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    // Centres the line's ascent and descent in the height: with a height of 20, an ascent of 12
    // and a descent of 4 the baseline is at 14, leaving 2 free above and below.
    const qreal baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    const double time = m_player ? m_player->time() : 0;
    const double duration = m_player ? m_player->duration() : 0;
    qreal x = 0;
    const auto put = [&](const QString &text, const QColor &color) {
        painter.setPen(color);
        painter.drawText(QPointF(x, baseline), text);
        x += metrics.horizontalAdvance(text) + 3;
    };
    put(clock(time), Color::ink().current());
    put(QStringLiteral("/"), Color::inkFaint().current());
    put(clock(duration), Color::inkSoft().current());
}

// ---- the speed --------------------------------------------------------------------------------

SpeedMenu::SpeedMenu(Player *player, QWidget *parent) : QAbstractButton(parent), m_player(player)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setFont(Font::system(12, QFont::DemiBold));
    setToolTip(QStringLiteral("Скорость воспроизведения"));
    connect(this, &QAbstractButton::clicked, this, &SpeedMenu::open);
    MenuAccessible::markMenuButton(this);
    if (m_player)
        connect(m_player, &Player::rateChanged, this, &SpeedMenu::refresh);
    refresh();
}

// The label, the accessible name and the width all depend on the rate, so they are renewed
// together. Without a player the rate counts as 1.
void SpeedMenu::refresh()
{
    const QString label = Player::speedLabel(m_player ? m_player->rate() : 1);
    setText(label);
    setAccessibleName(QStringLiteral("Скорость: ") + label);
    updateGeometry();
    update();
}

QSize SpeedMenu::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The minimum of 40 keeps short labels at one width: a text 20 wide would need 36 and gets 40,
    // one 30 wide gets 46.
    return {std::max(40, int(std::ceil(metrics.horizontalAdvance(text()) + 16))), 26};
}

void SpeedMenu::open()
{
    if (!m_player)
        return;
    // The menu lives on the stack for as long as exec() runs, and takes its actions and their
    // group with it when it goes.
    QMenu menu(this);
    menu.setTitle(QStringLiteral("Скорость"));
    auto *group = new QActionGroup(&menu);
    group->setExclusive(true);
    for (const double speed : Player::speeds) {
        QAction *item = menu.addAction(Player::speedLabel(speed));
        item->setCheckable(true);
        // The comparison is exact, so a rate that is not one of Player::speeds leaves every item
        // unchecked.
        item->setChecked(speed == m_player->rate());
        group->addAction(item);
        // exec() runs an event loop of its own, so the player is tested again at the moment an
        // item is chosen.
        connect(item, &QAction::triggered, this, [player = m_player, speed] {
            if (player)
                player->setRate(speed);
        });
    }
    MenuAccessible::hangFrom(&menu, this);
    const QPoint below = mapToGlobal(QPoint(0, height()));
    menu.exec(below);
}

void SpeedMenu::keyPressEvent(QKeyEvent *event)
{
    // Return and the keypad's Enter open the menu directly. Space goes on to the base class, which
    // turns it into a click; PlayerKeys leaves it alone while a button has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SpeedMenu::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SpeedMenu::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SpeedMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The face stays 26 high and centred if the widget is taller: at a height of 40 it loses 7 at
    // the top and 7 at the bottom.
    const QRectF face = QRectF(rect()).adjusted(0.5, (height() - 26) / 2.0, -0.5, -(height() - 26) / 2.0);
    QColor ink = Color::ink().current();
    ink.setAlphaF(m_hovered || isDown() ? 0.08f : 0.04f);
    QPainterPath capsule;
    capsule.addRoundedRect(face, face.height() / 2, face.height() / 2);
    painter.fillPath(capsule, ink);
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), face.height() / 2 - 1, face.height() / 2 - 1);
    }
    const double rate = m_player ? m_player->rate() : 1;
    // A speed other than the normal one stands out in the accent colour.
    painter.setPen(rate != 1 ? Color::accent().current() : Color::inkSoft().current());
    painter.setFont(font());
    painter.drawText(face, Qt::AlignCenter, text());
}

// ---- play and pause ---------------------------------------------------------------------------

PlayButton::PlayButton(Player *player, QWidget *parent) : QAbstractButton(parent), m_player(player)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // The click only asks the player. The icon, the tip and the name change through
    // playingChanged, so they are right as well when the Space key or something else started or
    // stopped it.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
    });
    if (m_player)
        connect(m_player, &Player::playingChanged, this, &PlayButton::refresh);
    refresh();
}

void PlayButton::refresh()
{
    const bool playing = m_player && m_player->isPlaying();
    setToolTip(playing ? QStringLiteral("Пауза (пробел)") : QStringLiteral("Играть (пробел)"));
    // Said while the keyboard is on the button, as its icon shows it.
    Accessibility::rename(this, playing ? QStringLiteral("Пауза") : QStringLiteral("Играть"));
    update();
}

QSize PlayButton::sizeHint() const
{
    // Room for the shadow under the circle.
    return {playSide + 8, playSide + 10};
}

bool PlayButton::hitButton(const QPoint &pos) const
{
    // Only the circle can be pressed, not its corners or the shadow's room. The half pixel
    // measures from the pixel's centre, and the limit is 19 squared, 361. In a button of 46 by 48
    // the point (23, 5) gives 342.5 and hits, while (23, 4) gives 380.5 and misses.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= playSide * playSide / 4.0;
}

void PlayButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF circle(0, 0, playSide, playSide);
    circle.moveCenter(QRectF(rect()).center());
    const QColor accent = Color::accent().current();
    QPainterPath shape;
    shape.addEllipse(circle);
    QColor shadow = accent;
    shadow.setAlphaF(0.3f);
    // The shadow goes first, since the circle must cover it; the pressed shade, the focus ring and
    // the icon follow on top.
    Shadow::paint(painter, shape, shadow, 4, QPointF(0, 1));
    QLinearGradient fill(circle.topLeft(), circle.bottomLeft());
    fill.setColorAt(0, accent.lighter(118));
    fill.setColorAt(1, accent);
    painter.fillPath(shape, fill);
    if (isDown())
        painter.fillPath(shape, QColor(0, 0, 0, 30));
    if (hasFocus()) {
        painter.setPen(QPen(Color::paper().current(), 2));
        painter.drawEllipse(circle.adjusted(2, 2, -2, -2));
    }
    const bool playing = m_player && m_player->isPlaying();
    QRectF icon(0, 0, 15, 15);
    icon.moveCenter(circle.center() + QPointF(playing ? 0 : 1, 0));
    Icon::paint(painter, icon, playing ? QStringLiteral("pause-solid") : QStringLiteral("play-solid"), Qt::white);
}

// ---- the bar ----------------------------------------------------------------------------------

PlayerBar::PlayerBar(Meeting *meeting, Player *player, QWidget *parent)
    : FloatingCapsule(parent), m_meeting(meeting), m_player(player)
{
    setObjectName(QStringLiteral("playerBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(leftInset, 0, rightInset, 0);
    row->setSpacing(rowSpacing);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    m_previous = new HoverCircleButton(QStringLiteral("speaker-previous"), 20, jumpSide, {}, this);
    m_previous->setHelp(QStringLiteral("Предыдущий спикер (⇧←)"), QStringLiteral("Предыдущий спикер"));
    m_play = new PlayButton(player, this);
    m_next = new HoverCircleButton(QStringLiteral("speaker-next"), 20, jumpSide, {}, this);
    m_next->setHelp(QStringLiteral("Следующий спикер (⇧→)"), QStringLiteral("Следующий спикер"));
    buttons->addWidget(m_previous);
    buttons->addWidget(m_play);
    buttons->addWidget(m_next);
    row->addLayout(buttons);

    m_time = new TimeLabel(player, this);
    row->addWidget(m_time);
    m_timeline = new Timeline(meeting, player, this);
    // The timeline alone has a stretch, so it takes the width the other controls leave.
    row->addWidget(m_timeline, 1);
    m_speed = new SpeedMenu(player, this);
    row->addWidget(m_speed);

    const QMargins shadow = contentsMargins();
    setFixedHeight(rowHeight + shadow.top() + shadow.bottom());
    // Measured without the jump buttons, and after the children exist, since neededWidth() asks
    // them for their sizes. An explicit minimum replaces the layout's own, which would count the
    // visible jump buttons and keep the bar from ever getting narrow enough to drop them.
    setMinimumWidth(neededWidth(false) + shadow.left() + shadow.right());

    connect(m_previous, &QAbstractButton::clicked, this, [this] {
        if (m_player)
            m_player->jump(-1);
    });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (m_player)
            m_player->jump(1);
    });
    if (m_player) {
        connect(m_player, &Player::cueChanged, this, &PlayerBar::refreshJumps);
        connect(m_player, &Player::cuesChanged, this, &PlayerBar::refreshJumps);
    }
    connect(m_timeline, &Timeline::tipChanged, this, &PlayerBar::showTip);
    refreshJumps();
}

PlayerBar::~PlayerBar()
{
    // The tip lives in the page's layer, not under the bar.
    delete m_tip;
}

TipBubble *PlayerBar::tipBubble() const
{
    return m_tip;
}

void PlayerBar::setTipLayer(QWidget *layer)
{
    // A bubble is a child of the layer it was made in, so the old one goes and showTip() makes the
    // next in the new layer.
    m_tipLayer = layer;
    delete m_tip;
}

int PlayerBar::neededWidth(bool jumps) const
{
    // The jump buttons add 2 × 32 and two gaps of 4, 72 in all. The sum leaves out the shadow's
    // margins: the constructor adds them, and fitJumps() compares with the contents alone.
    const int buttons = m_play->sizeHint().width() + (jumps ? 2 * jumpSide + 2 * buttonSpacing : 0);
    return leftInset + buttons + rowSpacing + m_time->sizeHint().width() + rowSpacing + int(Timeline::minimumWidth)
        + rowSpacing + m_speed->sizeHint().width() + rightInset;
}

void PlayerBar::refreshJumps()
{
    // Enabling follows the player and showing follows the width in fitJumps(); the two are kept
    // apart, so a hidden button still has the right state when it returns.
    m_previous->setEnabled(m_player && m_player->canJump(-1));
    m_next->setEnabled(m_player && m_player->canJump(1));
}

void PlayerBar::fitJumps()
{
    // Both go, or neither.
    const bool fits = contentsRect().width() >= neededWidth(true);
    // The needed width counts the buttons whether or not they are shown now, so hiding them cannot
    // change the answer and make them flicker.
    m_previous->setVisible(fits);
    m_next->setVisible(fits);
}

void PlayerBar::showEvent(QShowEvent *event)
{
    FloatingCapsule::showEvent(event);
    fitJumps();
    // The keys work only while the bar is shown. A second show event with no hide between keeps
    // the filter already there.
    if (!m_keys)
        m_keys = std::make_unique<PlayerKeys>(m_player);
}

void PlayerBar::hideEvent(QHideEvent *event)
{
    FloatingCapsule::hideEvent(event);
    m_keys.reset();
    // The bubble is not a child of the bar and would stay on screen after it, so it is given an
    // empty tip.
    if (m_tip)
        m_tip->setTip(std::nullopt, {}, {});
}

void PlayerBar::resizeEvent(QResizeEvent *event)
{
    FloatingCapsule::resizeEvent(event);
    fitJumps();
    showTip();
}

void PlayerBar::moveEvent(QMoveEvent *event)
{
    FloatingCapsule::moveEvent(event);
    // The bubble's place is in the layer's coordinates and does not follow the bar by itself.
    showTip();
}

void PlayerBar::showTip()
{
    const std::optional<TimelineTip> tip = m_timeline->tip();
    // The bubble is made at the first tip. Once it exists, the missing tip is passed on as well,
    // because that is what empties it.
    if (!tip && !m_tip)
        return;
    QWidget *layer = m_tipLayer ? m_tipLayer.data() : parentWidget();
    if (!layer)
        return;
    if (!m_tip)
        m_tip = new TipBubble(layer);
    // The timeline's rectangle is moved into the layer's coordinates. mapTo() requires the layer
    // to be an ancestor of the timeline, which is a condition on whatever setTipLayer() is given.
    const QRectF bar = QRectF(m_timeline->mapTo(layer, tip ? tip->bar.topLeft().toPoint() : QPoint()),
                              tip ? tip->bar.size() : QSizeF());
    const QRectF row(QPointF(mapTo(layer, contentsRect().topLeft())), QSizeF(contentsRect().size()));
    m_tip->setTip(tip, tip ? bar : QRectF(), row);
}
