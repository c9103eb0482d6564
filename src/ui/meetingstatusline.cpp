#include "ui/meetingstatusline.h"

#include "engine/meetingstatus.h"
#include "library/library.h"
#include "services/outsidetext.h"
#include "services/locale.h"
#include "ui/icon.h"
#include "ui/spring.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>
#include <memory>

namespace {

const QString queuedText = QStringLiteral("В очереди на расшифровку");
const QString retryText = QStringLiteral("Повторить");
const QString retryHelp = QStringLiteral("Обработать встречу заново — готовое движок возьмёт из кэша");

constexpr qreal columnSpacing = 6;
constexpr qreal barHeight = 3;

QFont textFont()
{
    return Font::system(12);
}

QFont percentFont()
{
    return Font::system(11);
}

QFont retryFont()
{
    return Font::system(12, QFont::DemiBold);
}

// `text` wrapped into `width`, at most two lines; the second is cut with "…" when more follows.
QStringList twoLines(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The last line we keep takes the rest of the text, cut to fit.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

MeetingStatusLine::MeetingStatusLine(Library &library, Meeting &meeting, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_meeting(&meeting)
    , m_state(meeting.state())
    , m_bar(new SpringAnimation(Spring{0.3, 1.0}, this))
{
    // The height follows the width (a failure may wrap), so the layout asks heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    m_shown = m_state.isRunning() ? m_state.progress : 0;
    connect(m_bar, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toReal();
        update();
    });
    connect(&meeting, &Meeting::stateChanged, this, &MeetingStatusLine::follow);
    follow();
}

void MeetingStatusLine::follow()
{
    if (!m_meeting)
        return;
    const Meeting::State before = m_state;
    m_state = m_meeting->state();
    if (m_state.isRunning()) {
        if (before.isRunning())
            m_bar->retarget(m_state.progress);
        else
            m_bar->animate(m_state.progress, m_state.progress);
    }
    // A line not yet placed anywhere must not become a window of its own.
    if (parentWidget())
        setVisible(!m_state.isDone());
    setFocusPolicy(m_state.isFailed() ? Qt::TabFocus : Qt::NoFocus);
    ToolTip::set(this, m_state.isFailed() ? OutsideText::cut(m_state.message) : QString());
    setAccessibleName(layout(m_state, qMax(width(), 200)).lines.join(QLatin1Char(' ')));
    updateGeometry();
    update();
}

void MeetingStatusLine::retry()
{
    if (!m_meeting)
        return;
    m_library.retry(m_meeting);
}

QString MeetingStatusLine::stageText(const QString &stage)
{
    return MeetingStatus::stages().value(stage, QStringLiteral("Обрабатывается…"));
}

QString MeetingStatusLine::spoken(const Meeting::State &state)
{
    switch (state.kind) {
    case Meeting::State::Kind::Done:
        break;
    case Meeting::State::Kind::Queued:
        return queuedText;
    case Meeting::State::Kind::Running:
        return stageText(state.stage) + QLatin1Char(' ') + percentText(state.progress, QLocale::system());
    case Meeting::State::Kind::Failed:
        return MeetingStatus::explain(state.message);
    }
    return QString();
}

QString MeetingStatusLine::percentText(double progress, const QLocale &locale)
{
    return Locale::percent(progress, locale);
}

QString MeetingStatusLine::retryTooltip()
{
    return retryHelp;
}

MeetingStatusLine::Layout MeetingStatusLine::layout(const Meeting::State &state, qreal width)
{
    Layout l;
    const QFontMetricsF text(textFont());
    switch (state.kind) {
    case Meeting::State::Kind::Done:
        return l;
    case Meeting::State::Kind::Queued: {
        const qreal h = qMax<qreal>(12, text.height());
        l.icon = QRectF(0, (h - 12) / 2, 12, 12);
        l.lines = {queuedText};
        l.text = QRectF(12 + 5, 0, qMax<qreal>(0, width - 17), h);
        l.height = h;
        return l;
    }
    case Meeting::State::Kind::Running: {
        const QFontMetricsF percent(percentFont());
        const QString value = percentText(state.progress, QLocale::system());
        const qreal percentWidth = std::ceil(percent.horizontalAdvance(value));
        const qreal h = text.height();
        // The two texts share the first baseline.
        const qreal baseline = text.ascent();
        l.percent = QRectF(width - percentWidth, baseline - percent.ascent(), percentWidth, percent.height());
        l.text = QRectF(0, 0, qMax<qreal>(0, width - percentWidth - 4), h);
        l.lines = {text.elidedText(stageText(state.stage), Qt::ElideRight, l.text.width()), value};
        l.bar = QRectF(0, h + columnSpacing, width, barHeight);
        l.height = l.bar.bottom();
        return l;
    }
    case Meeting::State::Kind::Failed: {
        const qreal textLeft = 12 + 5;
        l.icon = QRectF(0, 1.5, 12, 12);
        l.lines = twoLines(MeetingStatus::explain(state.message), textFont(), qMax<qreal>(1, width - textLeft));
        // One pixel between the lines.
        const qreal textHeight = l.lines.size() * text.height() + qMax(0, int(l.lines.size()) - 1) * 1.0;
        l.text = QRectF(textLeft, 0, qMax<qreal>(0, width - textLeft), textHeight);
        const QFontMetricsF button(retryFont());
        const qreal retryWidth = 11 + 4 + std::ceil(button.horizontalAdvance(retryText));
        const qreal top = qMax(textHeight, l.icon.bottom()) + columnSpacing;
        l.retry = QRectF(0, top, retryWidth, qMax<qreal>(11, button.height()));
        l.height = l.retry.bottom();
        return l;
    }
    }
    return l;
}

void MeetingStatusLine::paint(QPainter &painter, const QRectF &rect, const Meeting::State &state, qreal progress,
                              bool retryFocused)
{
    const Layout l = layout(state, rect.width());
    if (state.isDone())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    const QColor soft = Color::inkSoft().current();
    const QFontMetricsF text(textFont());

    if (state.isQueued()) {
        Icon::paint(painter, l.icon, QStringLiteral("hourglass"), soft);
        painter.setFont(textFont());
        painter.setPen(soft);
        painter.drawText(l.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         text.elidedText(l.lines.first(), Qt::ElideRight, l.text.width()));
    } else if (state.isRunning()) {
        painter.setPen(soft);
        painter.setFont(textFont());
        painter.drawText(QPointF(l.text.left(), text.ascent()), l.lines.at(0));
        painter.setFont(percentFont());
        painter.drawText(QPointF(l.percent.left(), text.ascent()), l.lines.at(1));
        QPainterPath track;
        track.addRoundedRect(l.bar, barHeight / 2, barHeight / 2);
        painter.fillPath(track, Color::rule().current());
        // Never narrower than the bar is high, so a start shows a stub.
        const qreal fill = qMax(barHeight, l.bar.width() * qBound(0.0, progress, 1.0));
        QPainterPath done;
        done.addRoundedRect(QRectF(l.bar.left(), l.bar.top(), fill, barHeight), barHeight / 2, barHeight / 2);
        painter.fillPath(done, Color::accent().current());
    } else if (state.isFailed()) {
        Icon::paint(painter, l.icon, QStringLiteral("alert-02-solid"), Color::recording().current());
        painter.setFont(textFont());
        painter.setPen(soft);
        qreal y = text.ascent();
        for (const QString &line : l.lines) {
            painter.drawText(QPointF(l.text.left(), y), line);
            y += text.height() + 1;
        }
        const QColor accent = Color::accent().current();
        Icon::paint(painter, QRectF(l.retry.left(), l.retry.center().y() - 5.5, 11, 11), QStringLiteral("reload"), accent);
        painter.setFont(retryFont());
        painter.setPen(accent);
        painter.drawText(QRectF(l.retry.left() + 15, l.retry.top(), l.retry.width() - 15, l.retry.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, retryText);
        if (retryFocused) {
            QColor ring = accent;
            ring.setAlphaF(0.5);
            painter.setPen(QPen(ring, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(l.retry.adjusted(-3, -1, 3, 1), 4, 4);
        }
    }
    painter.restore();
}

QSize MeetingStatusLine::sizeHint() const
{
    const int w = qMax(width(), 240);
    return {w, heightForWidth(w)};
}

QSize MeetingStatusLine::minimumSizeHint() const
{
    return {120, heightForWidth(qMax(width(), 120))};
}

int MeetingStatusLine::heightForWidth(int width) const
{
    return int(std::ceil(layout(m_state, width).height));
}

void MeetingStatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_state, m_shown, hasFocus());
}

bool MeetingStatusLine::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange && parentWidget())
        setVisible(!m_state.isDone());
    if (event->type() == QEvent::ToolTip && m_state.isFailed()) {
        auto *help = static_cast<QHelpEvent *>(event);
        const bool overRetry = layout(m_state, width()).retry.contains(help->pos());
        QToolTip::showText(help->globalPos(), overRetry ? retryHelp : ToolTip::plain(OutsideText::cut(m_state.message)), this);
        return true;
    }
    return QWidget::event(event);
}

void MeetingStatusLine::mousePressEvent(QMouseEvent *event)
{
    m_pressedRetry = m_state.isFailed() && layout(m_state, width()).retry.contains(event->position());
    QWidget::mousePressEvent(event);
}

void MeetingStatusLine::mouseReleaseEvent(QMouseEvent *event)
{
    const bool onRetry = m_state.isFailed() && layout(m_state, width()).retry.contains(event->position());
    if (m_pressedRetry && onRetry && event->button() == Qt::LeftButton)
        retry();
    m_pressedRetry = false;
    QWidget::mouseReleaseEvent(event);
}

void MeetingStatusLine::mouseMoveEvent(QMouseEvent *event)
{
    const bool onRetry = m_state.isFailed() && layout(m_state, width()).retry.contains(event->position());
    if (onRetry)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void MeetingStatusLine::keyPressEvent(QKeyEvent *event)
{
    if (m_state.isFailed() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        retry();
        return;
    }
    QWidget::keyPressEvent(event);
}
