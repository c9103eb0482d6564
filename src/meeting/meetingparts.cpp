/*
 * Implements three independent pieces of the meeting page. In the tab, the button's checked state
 * sets the target of a spring, and paintEvent blends the spring's value into the fill and text
 * colours. The grip turns a left-button drag into offsets from the press point and leaves the
 * resizing to whoever listens. The note lays out an icon, a label that shortens itself and a
 * settings button over a capsule it paints itself.
 */
#include "meeting/meetingparts.h"

#include "services/settingstab.h"
#include "settings/settingsroute.h"
#include "ui/accessibility.h"
#include "ui/icon.h"
#include "ui/spring.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/tooltip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace {

// A one-line label that shortens its text with "…" when the room is short, the whole text
// then in its tool tip.
class ElidedLabel : public ThemedLabel {
public:
    // The whole text is kept in m_full because text() holds whatever was last shown, possibly
    // already shortened. Plain text format keeps the string from being read as markup.
    ElidedLabel(const QString &text, ThemeColor color, const QFont &font, QWidget *parent)
        : ThemedLabel(text, color, font, parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
    }

    QSize sizeHint() const override
    {
        // Measured on the whole text, not the shown one: a label that had once been shortened
        // would otherwise ask for the short width and not grow back when room returns.
        return {fontMetrics().horizontalAdvance(m_full) + 1, ThemedLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        // Lets the layout squeeze the label down to its first word and the ellipsis instead of
        // forcing the note to be as wide as the sentence.
        return {fontMetrics().horizontalAdvance(QStringLiteral("Звук…")), ThemedLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ThemedLabel::resizeEvent(event);
        // Each resize shortens from m_full again, so widening restores the words. The text is set
        // only when it differs, since setText asks for a new layout, and the tool tip is emptied
        // once everything fits.
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, width());
        if (shown != text())
            setText(shown);
        ToolTip::set(this, shown == m_full ? QString() : m_full);
    }

private:
    QString m_full;
};

} // namespace

PanelTab::PanelTab(const QString &title, const QString &iconName, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName), m_selection(new SpringAnimation(Spring{0.15, 0.85}, this))
{
    m_selection->reset(0.0);
    connect(m_selection, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_selectedLook = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // A tab not drawn yet (a page that has just come up) takes its look at once.
        const qreal target = on ? 1.0 : 0.0;
        // Being visible is not enough: a page that was just shown is visible before its first
        // paint, and a spring started then would be seen running as the page appears. m_drawn is
        // set by paintEvent and cleared by hideEvent.
        if (m_drawn && isVisible()) {
            m_selection->retarget(target);
            return;
        }
        m_selection->stop();
        m_selection->reset(target);
        // Set directly as well, so the next paint has the right look whether or not the reset
        // reports a new value.
        m_selectedLook = target;
    });
    setText(title);
    ToolTip::set(this, help);
    setAccessibleName(title);
    setAccessibleDescription(help);
    setCheckable(true);
    Accessibility::markCheckBox(this);
    setFocusPolicy(Qt::StrongFocus);
    setFont(Font::system(13, QFont::Medium));
    setCursor(Qt::ArrowCursor);
}

QSize PanelTab::sizeHint() const
{
    // Margin 10, icon 15, gap 5, text, margin 10: a title 60 pixels wide gives 100 by 28.
    // paintEvent places its pieces by the same numbers, so the two must change together.
    const QFontMetrics metrics(font());
    return {10 + 15 + 5 + metrics.horizontalAdvance(text()) + 10, 28};
}

void PanelTab::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PanelTab::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PanelTab::hideEvent(QHideEvent *event)
{
    // A tab that was hidden counts as not drawn, so a selection made meanwhile is simply there
    // when the tab comes back.
    m_drawn = false;
    QAbstractButton::hideEvent(event);
}

void PanelTab::paintEvent(QPaintEvent *)
{
    m_drawn = true;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Color::ink().current();
    // The selected look blends in over the unselected one (hovered or not) as the spring moves.
    const qreal unselected = isDown() ? 0.09 : m_hovered ? 0.05 : 0;
    // Holds the blend within 0 and 1 should the spring swing past its target; the opacity and the
    // colour mix below rely on that range.
    const qreal look = std::clamp(m_selectedLook, 0.0, 1.0);
    // The fill goes from the unselected opacity to 0.09: hovered and half way it is 0.05 + 0.04 ×
    // 0.5 = 0.07. A fully selected tab has 0.09 whether hovered or not.
    const qreal opacity = unselected + (0.09 - unselected) * look;
    // The capsule stays 28 pixels high and centred when the tab is given more: at a height of 36
    // it loses 4 at the top and 4 at the bottom.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, (height() - 28) / 2.0, -0.5, -(height() - 28) / 2.0);
    if (opacity > 0) {
        QColor fill = ink;
        fill.setAlphaF(float(opacity));
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.fillPath(path, fill);
    }
    if (hasFocus()) {
        QPainterPath ring;
        // The ring lies one pixel inside the capsule, and its radius is one less, so that both
        // curves share their centres.
        ring.addRoundedRect(capsule.adjusted(1, 1, -1, -1), capsule.height() / 2 - 1, capsule.height() / 2 - 1);
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.drawPath(ring);
    }
    const QColor soft = Color::inkSoft().current();
    // Hovering takes the full ink at once; otherwise the icon and title darken along with the
    // selection, each colour channel mixed by the same share.
    const qreal inked = m_hovered ? 1.0 : look;
    const QColor foreground = QColor::fromRgbF(soft.redF() + (ink.redF() - soft.redF()) * float(inked),
                                               soft.greenF() + (ink.greenF() - soft.greenF()) * float(inked),
                                               soft.blueF() + (ink.blueF() - soft.blueF()) * float(inked),
                                               soft.alphaF() + (ink.alphaF() - soft.alphaF()) * float(inked));
    const QRectF iconRect(10, (height() - 15) / 2.0, 15, 15);
    Icon::paint(painter, iconRect, m_iconName, foreground);
    painter.setPen(foreground);
    painter.setFont(font());
    // The text begins at 10 + 15 + 5 = 30 and stops 10 short of the right edge. At the hinted
    // width of 100 that leaves exactly the 60 pixels measured in sizeHint.
    painter.drawText(QRectF(iconRect.right() + 5, 0, width() - iconRect.right() - 5 - 10, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

PanelEdge::PanelEdge(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setFixedWidth(8);
    // The grip has no paintEvent of its own; without this attribute Qt could fill a strip of
    // background where it lies.
    setAttribute(Qt::WA_NoSystemBackground);
}

void PanelEdge::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_from = event->globalPosition().x();
}

void PanelEdge::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_from)
        return;
    // The distance is counted from the press, not from the last move: pressed at 500 and now at
    // 480 gives -20. A listener should apply it to the width the panel had when the drag began,
    // not add the values up.
    const qreal dx = event->globalPosition().x() - *m_from;
    // A drag begins after one pixel.
    if (std::abs(dx) >= 1)
        Q_EMIT dragged(dx);
}

void PanelEdge::mouseReleaseEvent(QMouseEvent *)
{
    // An empty m_from means no left press came first, and then nothing is sent. A plain click
    // without movement does send released, so a listener can get it without any dragged before it.
    if (m_from) {
        m_from.reset();
        Q_EMIT released();
    }
}

AudioRemovedNote::AudioRemovedNote(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    auto *icon = new Icon(QStringLiteral("file-audio"), 14, this);
    icon->setColor(Color::inkSoft());
    row->addWidget(icon);
    auto *label = new ElidedLabel(text(), Color::inkSoft(), Font::system(12.5, QFont::Normal), this);
    auto *settings = new QPushButton(QStringLiteral("Настройки"), this);
    settings->setFlat(true);
    settings->setCursor(Qt::PointingHandCursor);
    settings->setFont(Font::system(12.5, QFont::Normal));
    // With the border gone there is no frame to show the keyboard focus, so the underline does
    // that.
    settings->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }"
                                           "QPushButton:focus { text-decoration: underline; }")
                                .arg(Color::accent().current().name()));
    connect(settings, &QPushButton::clicked, this, [] { SettingsView::open(SettingsTab::General); });
    // The stretch gives the spare width to the label, which can shorten itself, while the button
    // keeps the width of its word.
    row->addWidget(label, 1);
    row->addWidget(settings);
    setFixedHeight(36);
}

QString AudioRemovedNote::text()
{
    // The no-break space ties the dash to the word before it.
    return QStringLiteral("Звук удалён\u00A0— прошёл срок хранения. Стенограмма и резюме остаются.");
}

void AudioRemovedNote::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor glass = Color::sheet().current();
    glass.setAlphaF(0.96f);
    QPainterPath path;
    // Half a pixel of inset puts the one-pixel outline on whole pixels instead of smearing it over
    // two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.fillPath(path, glass);
    QColor line = Color::ink().current();
    line.setAlphaF(0.1f);
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);
}
