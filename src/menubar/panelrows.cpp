/*
 * Builds and paints the small pieces of the tray panel in the current theme's colours. The
 * clickable ones share one path: hover events set a target, a spring moves the hover amount
 * towards it, and painting turns fill() into an opacity through withAlpha. The two meeting rows
 * listen to their Meeting, and each connected signal ends in refresh(), which reads the meeting
 * again and rewrites the labels. Their constructors make the labels empty and call refresh() last,
 * because it writes to all of them. Once the meeting is destroyed, refresh() returns early and the
 * last texts stay.
 */
#include "menubar/panelrows.h"

#include "library/meeting.h"
#include "menubar/menupanel.h"
#include "ui/accessibility.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/meetingstatusline.h"
#include "ui/tooltip.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace {

const Spring hoverSpring{0.15, 0.85};
const Spring progressSpring{0.5, 1.0};

QFont digits(qreal pixels)
{
    // The UI font's digits share one width, so a changing figure does not shake its neighbours.
    QFont font = Font::system(pixels);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// ---- FillButton ----

FillButton::FillButton(Levels levels, QWidget *parent)
    : QAbstractButton(parent), m_levels(levels), m_hover(hoverSpring)
{
    // Without this attribute Qt sends no HoverEnter or HoverLeave, and the hovered level would not
    // be reached.
    setAttribute(Qt::WA_Hover);
    m_hover.reset(0.0);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

// Pressing wins over hovering and applies at once. Otherwise the level moves between rest and
// hovered: a PanelRow, with 0 and 0.07, gives 0.035 halfway. The spring can overshoot, so the
// result may stray slightly outside the levels; withAlpha clamps it.
qreal FillButton::fill() const
{
    if (isDown())
        return m_levels.pressed;
    return m_levels.rest + (m_levels.hovered - m_levels.rest) * m_hoverAmount;
}

void FillButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_hover.retarget(hovered ? 1.0 : 0.0);
}

bool FillButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        setHovered(true);
        break;
    case QEvent::HoverLeave:
    // A button hidden under the pointer may get no leave event; counting Hide as one keeps it from
    // reappearing with its fill lit.
    case QEvent::Hide:
        setHovered(false);
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

// ---- PanelRow ----

PanelRow::PanelRow(const QString &help, std::function<void()> action, QWidget *label, QWidget *parent)
    : FillButton({0, 0.07, 0.12}, parent), m_label(label)
{
    ToolTip::set(this, help);
    // Tab reaches the row, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row becomes the label's parent and so deletes it. No layout manages the label:
    // resizeEvent places it.
    label->setParent(this);
    // The label shows; the row takes the clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The action must hold something callable: invoking an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// Adds the margins that resizeEvent takes off, 10 px at each side and 6 px above and below: a
// label of 100 by 18 makes a row of 120 by 30. The two must change together.
QSize PanelRow::sizeHint() const
{
    return m_label->sizeHint() + QSize(20, 12);
}

// The width may shrink to the label's own minimum, so an elided text inside can get narrower; the
// height does not shrink.
QSize PanelRow::minimumSizeHint() const
{
    return {m_label->minimumSizeHint().width() + 20, sizeHint().height()};
}

void PanelRow::resizeEvent(QResizeEvent *event)
{
    FillButton::resizeEvent(event);
    m_label->setGeometry(rect().adjusted(10, 6, -10, -6));
}

void PanelRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal level = fill();
    if (level > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Color::ink().current(), level));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, so the outline moves in by 1 px to stay inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

// ---- ElidedLabel ----

ElidedLabel::ElidedLabel(const QString &text, ThemeColor color, const QFont &font, Qt::TextElideMode mode,
                         QWidget *parent)
    : ThemedLabel(text, color, font, parent), m_full(text), m_mode(mode)
{
    // Ignored makes the layout disregard the text's width, so a long title takes the room left
    // over instead of widening the panel.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// The base label gets the whole text too, so text() returns it uncut; only painting shortens it.
void ElidedLabel::setFullText(const QString &text)
{
    if (m_full == text)
        return;
    m_full = text;
    setText(text);
    update();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, ThemedLabel::minimumSizeHint().height()};
}

// Replaces the base label's drawing. The text is cut anew at each paint for the width of that
// moment, so a resize needs no extra work, and drawText shows markup in a title literally.
void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(m_full, m_mode, width());
    painter.drawText(rect(), int(alignment()) | Qt::TextSingleLine, shown);
}

// ---- MenuItem ----

MenuItem::MenuItem(const QString &icon, const QString &title, const std::optional<QString> &shortcut, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *glyph = new Icon(icon, 15);
    glyph->setColor(Color::inkSoft());
    row->addWidget(glyph);
    row->addWidget(new ThemedLabel(title, Color::ink(), Font::system(13)));
    row->addStretch(1);
    row->addSpacing(8);
    if (shortcut)
        row->addWidget(new ThemedLabel(*shortcut, Color::inkFaint(), Font::system(12)));
}

// ---- RecentRow ----

RecentRow::RecentRow(Meeting &meeting, QWidget *parent)
    : QWidget(parent), m_meeting(&meeting)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_title = new ElidedLabel({}, Color::ink(), Font::system(13, QFont::Medium));
    m_stamp = new ThemedLabel({}, Color::inkSoft(), digits(11));
    // Only the title stretches, so the stamp keeps its width and the title is what gets cut. The
    // shared baseline lines up their different font sizes.
    top->addWidget(m_title, 1);
    top->addWidget(m_stamp, 0, Qt::AlignBaseline);
    column->addLayout(top);
    m_point = new ElidedLabel({}, Color::inkSoft(), Font::system(12));
    column->addWidget(m_point);
    // The list deduces a single type, so a signal added here must have the same signature as the
    // others.
    for (auto signal : {&Meeting::metaChanged, &Meeting::summaryChanged, &Meeting::stateChanged,
                        &Meeting::roomNameChanged})
        connect(&meeting, signal, this, &RecentRow::refresh);
    refresh();
}

std::optional<QString> RecentRow::firstPoint(const Meeting &meeting)
{
    const auto &summary = meeting.summary();
    if (!summary || summary->shortPoints.isEmpty())
        return std::nullopt;
    QString point = summary->shortPoints.first();
    const auto &names = meeting.meta().names;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        point.replace(it.key(), it.value(), Qt::CaseSensitive);
    return point;
}

// The stamp depends on the present moment and no timer here renews it: it moves on to «Вчера» only
// when a signal or a caller runs this again.
void RecentRow::refresh()
{
    if (!m_meeting)
        return;
    m_title->setFullText(m_meeting->title());
    m_stamp->setText(MenuPanel::stamp(m_meeting->date(), QDateTime::currentDateTime()));
    const auto point = firstPoint(*m_meeting);
    m_point->setFullText(point.value_or(QString()));
    // A hidden label takes no room in the layout, so a meeting without a point gets a shorter row,
    // not an empty line.
    m_point->setVisible(point.has_value());
}

QString RecentRow::titleText() const
{
    return m_title->fullText();
}

QString RecentRow::stampText() const
{
    return m_stamp->text();
}

// isVisibleTo asks whether the line would show if the row did, so the answer holds even while the
// panel is hidden.
std::optional<QString> RecentRow::pointText() const
{
    return m_point->isVisibleTo(this) ? std::optional(m_point->fullText()) : std::nullopt;
}

// ---- ProcessingRow ----

class ProcessingRow::Bar : public QWidget {
public:
    explicit Bar(QWidget *parent)
        : QWidget(parent), m_motion(progressSpring)
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_motion.reset(0.0);
        connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_shown = value.toReal();
            update();
        });
    }

    // A hidden bar jumps straight to the value, a visible one glides there. The first refresh() of
    // ProcessingRow runs before the row is shown, so a meeting at 0.6 opens with the bar at 0.6
    // instead of growing from zero.
    void setProgress(qreal progress)
    {
        if (!isVisible()) {
            m_motion.reset(progress);
            m_shown = progress;
            update();
            return;
        }
        m_motion.retarget(progress);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track(rect());
        painter.setBrush(withAlpha(Color::ink().current(), 0.1));
        painter.drawRoundedRect(track, 2, 2);
        // The clamp keeps the filled part within the track whatever the spring gives: on 200 px,
        // 0.25 fills 50 and 1.02 fills 200.
        const qreal filled = track.width() * std::clamp(m_shown, 0.0, 1.0);
        if (filled > 0) {
            painter.setBrush(Color::accent().current());
            painter.drawRoundedRect(QRectF(track.left(), track.top(), filled, track.height()), 2, 2);
        }
    }

private:
    SpringAnimation m_motion;
    qreal m_shown = 0;
};

ProcessingRow::ProcessingRow(Meeting &meeting, int queued, QWidget *parent)
    : QWidget(parent), m_meeting(&meeting), m_queued(queued)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new IconTile(QStringLiteral("ai-transcribe-audio"), Color::accent(), 28), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(5);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_title = new ElidedLabel({}, Color::ink(), Font::system(13, QFont::Medium));
    m_percent = new ThemedLabel({}, Color::inkSoft(), digits(11));
    top->addWidget(m_title, 1);
    top->addWidget(m_percent, 0, Qt::AlignBaseline);
    column->addLayout(top);
    m_bar = new Bar(this);
    column->addWidget(m_bar);
    m_status = new ElidedLabel({}, Color::inkSoft(), Font::system(11));
    column->addWidget(m_status);
    row->addLayout(column, 1);
    for (auto signal : {&Meeting::metaChanged, &Meeting::summaryChanged, &Meeting::stateChanged,
                        &Meeting::roomNameChanged})
        connect(&meeting, signal, this, &ProcessingRow::refresh);
    refresh();
}

// With 2 queued the stage is followed by « · ещё 2 в очереди»; zero or a negative count leaves the
// stage alone.
QString ProcessingRow::status(const QString &stage, int queued)
{
    QString text = MeetingStatusLine::stageText(stage);
    if (queued >= 1)
        text += tr(" · ещё %1 в очереди").arg(queued);
    return text;
}

void ProcessingRow::setQueued(int queued)
{
    if (m_queued == queued)
        return;
    m_queued = queued;
    refresh();
}

void ProcessingRow::refresh()
{
    if (!m_meeting)
        return;
    const Meeting::State &state = m_meeting->state();
    const bool running = state.kind == Meeting::State::Kind::Running;
    // Stage and progress count only while the meeting is running; in any other state the row uses
    // an empty stage and zero progress, so figures left from an earlier run do not appear.
    const QString stage = running ? state.stage : QString();
    // One clamped value feeds the percentage, the bar and barProgress(), so the three agree: 1.3
    // counts as 1.0 for all of them.
    m_progress = running ? std::clamp(state.progress, 0.0, 1.0) : 0.0;
    m_title->setFullText(m_meeting->title());
    // The one figure of the panel in the user's own locale, as percentages elsewhere on the desktop.
    m_percent->setText(MeetingStatusLine::percentText(m_progress, QLocale::system()));
    m_bar->setProgress(m_progress);
    m_status->setFullText(status(stage, m_queued));
}

QString ProcessingRow::percentText() const
{
    return m_percent->text();
}

QString ProcessingRow::statusText() const
{
    return m_status->fullText();
}

// ---- QuietButton ----

QuietButton::QuietButton(const QString &text, std::optional<ThemeColor> tint, QWidget *parent)
    : FillButton({0.06, 0.10, 0.14}, parent), m_tint(tint)
{
    setText(text);
    setFont(Font::system(13, tint ? QFont::DemiBold : QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuietButton::setIconName(const QString &name)
{
    m_iconName = name;
    // The icon changes the width hint, so the layout has to be told; a repaint alone would keep
    // the old width.
    updateGeometry();
    update();
}

// A tint is drawn 2.5 times as strong as the plain ink: the levels 0.06, 0.10 and 0.14 become
// 0.15, 0.25 and 0.35.
QColor QuietButton::fillColor() const
{
    if (m_tint)
        return withAlpha(m_tint->resolve(), 2.5 * fill());
    return withAlpha(Color::ink().current(), fill());
}

// The text gets 10 px at each end, and an icon adds its 13 px and a gap of 6: a text of 100 gives
// 120, or 139 with an icon. The height is 28 until the font is taller than 20 px. paintEvent
// repeats the 13 and 6, so they must change together.
QSize QuietButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 20;
    if (!m_iconName.isEmpty())
        width += 13 + 6;
    return {width, std::max(28, metrics.height() + 8)};
}

QSize QuietButton::minimumSizeHint() const
{
    return sizeHint();
}

void QuietButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    const qreal radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(capsule, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(capsule.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    const QColor ink = m_tint ? m_tint->resolve() : Color::ink().current();
    const QFontMetricsF metrics(font());
    const qreal textWidth = metrics.horizontalAdvance(text());
    const qreal iconRoom = m_iconName.isEmpty() ? 0 : 13 + 6;
    // Icon and text are centred as one block. In a capsule 200 px wide with a text of 100, the
    // icon starts at 100 - 119 / 2 = 40.5 and the text at 59.5.
    qreal x = capsule.center().x() - (textWidth + iconRoom) / 2;
    if (!m_iconName.isEmpty()) {
        Icon::paint(painter, QRectF(x, capsule.center().y() - 6.5, 13, 13), m_iconName, ink);
        x += iconRoom;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(x, capsule.top(), capsule.right() - x, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// ---- Plaque ----

Plaque::Plaque(const QString &icon, ThemeColor tint, const QString &title, const QString &text, QWidget *action,
               QWidget *parent)
    : QWidget(parent), m_tint(tint)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto *glyph = new Icon(icon, 18);
    glyph->setColor(tint);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    m_title = new ThemedLabel(title, Color::ink(), Font::system(12, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_text = new ThemedLabel(text, Color::inkSoft(), Font::system(11));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_title);
    column->addWidget(m_text);
    row->addLayout(column, 1);
    // The action may be null. Otherwise the layout makes it a child of the plaque, which then
    // deletes it; its fixed size leaves the wrapping texts to give way.
    if (action) {
        action->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
}

void Plaque::setTexts(const QString &title, const QString &text)
{
    m_title->setText(title);
    m_text->setText(text);
}

QString Plaque::title() const
{
    return m_title->text();
}

QString Plaque::text() const
{
    return m_text->text();
}

void Plaque::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = m_tint.resolve();
    // Half a pixel in on each side puts the 1 px border on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(tint, 0.22), 1));
    painter.setBrush(withAlpha(tint, 0.1));
    painter.drawRoundedRect(box, 12, 12);
}

// ---- Shortcut ----

Shortcut::Shortcut(const QString &keys, QWidget *parent)
    : ThemedLabel(keys, Qt::white, Font::system(12, QFont::Medium), parent)
{
    // Drawn over a filled button: the button's own text colour, a little softer.
    setColor(QColor(255, 255, 255, int(255 * 0.65)));
    // The button it sits on carries the shortcut itself.
    Accessibility::hide(this);
    // Clicks on the hint pass through to the button beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
