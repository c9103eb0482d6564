/*
 * Shows what Setup reports: SetupBanner the first problem with a button to its place in the
 * settings, StatusRow a single status as an icon or spinner with text. The banner works out its
 * content anew on every Setup signal and acts only when that differs from m_content, which also
 * decides whether it is shown. StatusRow is handed its status and rebuilds its widgets when that
 * changes. Both animate through an opacity effect that is enabled only below full opacity.
 */
#include "ui/setupbanner.h"

#include "settings/settingsroute.h"
#include "ui/icon.h"
#include "ui/spring.h"
#include "ui/themedlabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal iconSize = 13;

QFont titleFont()
{
    return Font::system(12.5, QFont::DemiBold);
}

QFont lineFont()
{
    return Font::system(11.5);
}

// Deleting a layout item does not delete its widget, so both go here, at once. A stretch has no
// widget, and deleting null does nothing.
void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

SetupBanner::SetupBanner(Setup &setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(setup)
{

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The hairline is painted; it keeps its pixel here.
    outer->addSpacing(1);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(8);
    outer->addLayout(row);

    // The icon's bottom sits 2 pixels under the title's first baseline.
    auto *iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 0, 0, 0);
    const qreal baseline = QFontMetricsF(titleFont()).ascent();
    // With an ascent of 12 the icon is pushed down by 12 + 2 - 13 = 1 pixel; a font too small for
    // that gives 0 rather than a negative space.
    iconColumn->addSpacing(qMax(0, int(std::lround(baseline + 2 - iconSize))));
    auto *icon = new Icon(QStringLiteral("alert-02-solid"), iconSize, this);
    icon->setColor(Color::warning());
    iconColumn->addWidget(icon);
    iconColumn->addStretch();
    row->addLayout(iconColumn);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new ThemedLabel(QString(), Color::ink(), titleFont(), this);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(2);
    texts->addLayout(m_lines);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    m_fix = new TextButton(QStringLiteral("Исправить"), Font::system(12, QFont::DemiBold), Color::accent(), this);
    m_fix->setToolTip(QStringLiteral("Открыть настройки там, где это чинится"));
    row->addWidget(m_fix, 0, Qt::AlignTop);
    connect(m_fix, &QAbstractButton::clicked, this, [this] {
        // Without content there is no place to open, so a click does nothing.
        if (m_content)
            SettingsView::open(m_content->tab, m_content->spot);
    });

    // The effect is on only while the banner fades in or out.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    m_fade = new SpringAnimation(Spring{0.25, 1.0}, this);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The spring's value is cut to the range an opacity can have.
        const qreal opacity = qBound(0.0, v.toReal(), 1.0);
        m_opacity->setOpacity(opacity);
        m_opacity->setEnabled(opacity < 1);
        if (opacity <= 0 && !m_content)
            applyVisibility();
    });

    // Several of these signals may come for one change; refresh() compares the contents, so the
    // repeats cost nothing.
    connect(&setup, &Setup::engineChanged, this, &SetupBanner::refresh);
    connect(&setup, &Setup::summaryChanged, this, &SetupBanner::refresh);
    connect(&setup, &Setup::huggingFaceChanged, this, &SetupBanner::refresh);
    refresh();
    // Needed besides refresh(), which returns early when there are no problems and would leave the
    // banner's visibility unset.
    applyVisibility();
}

// Works from m_content and the fade's state as they are at the call, so it has to be called again
// after either changes.
void SetupBanner::applyVisibility()
{
    // A banner not yet placed anywhere must not become a window of its own.
    if (parentWidget())
        setVisible(m_content.has_value() || m_fade->state() == QAbstractAnimation::Running);
}

bool SetupBanner::event(QEvent *event)
{
    // A banner built without a parent skipped its visibility in the constructor; it is settled
    // here once it is placed.
    if (event->type() == QEvent::ParentChange)
        applyVisibility();
    return QWidget::event(event);
}

SetupBanner::~SetupBanner() = default;

// Only the first problem is told in full, and the button leads to its tab and spot. With three
// problems the lines are its detail, if it has one, and "И ещё 2 — в настройках".
std::optional<SetupBanner::Content> SetupBanner::content(const QList<Setup::Problem> &problems)
{
    if (problems.isEmpty())
        return std::nullopt;
    const Setup::Problem &first = problems.first();
    Content c{first.title, {}, first.tab, first.spot};
    if (first.detail)
        c.lines.append(*first.detail);
    if (problems.size() >= 2)
        c.lines.append(QStringLiteral("И ещё %1 — в настройках").arg(problems.size() - 1));
    return c;
}

void SetupBanner::refresh()
{
    const std::optional<Content> next = content(m_setup.problems());
    if (next == m_content)
        return;
    // Read before m_content is replaced, because the choice of a fade below depends on both the
    // old and the new state.
    const bool wasShown = m_content.has_value();
    m_content = next;
    // When the problems are gone the labels keep their last texts; the next content replaces them.
    // A change from one content to another swaps the texts without a fade.
    if (m_content) {
        m_title->setText(m_content->title);
        clear(m_lines);
        for (const QString &line : m_content->lines) {
            auto *label = new ThemedLabel(line, Color::inkSoft(), lineFont(), this);
            label->setWordWrap(true);
            m_lines->addWidget(label);
            // A label added to a banner on screen would otherwise appear only a turn later.
            label->show();
        }
        // The button's own text is the same for every problem, so a screen reader learns from the
        // description what it fixes.
        m_fix->setAccessibleDescription(m_content->title);
    }
    if (m_content && !wasShown)
        fade(true);
    else if (!m_content && wasShown)
        fade(false);
}

void SetupBanner::fade(bool in)
{
    // A banner about to appear is still hidden itself, so its parent being on screen counts too.
    const bool onScreen = isVisible() || (parentWidget() && parentWidget()->isVisible());
    // A fade that is turned round goes on from the opacity reached, with no jump: if the problem
    // goes while the banner is at 0.4, the way out starts at 0.4, not 1.
    const qreal from = m_fade->state() == QAbstractAnimation::Running ? m_opacity->opacity() : (in ? 0.0 : 1.0);
    if (!onScreen) {
        // Nothing to see fading while nothing is on screen.
        m_fade->stop();
        // An interrupted fade may have left the banner half transparent, so it is made opaque for
        // the next time it shows.
        m_opacity->setOpacity(1);
        m_opacity->setEnabled(false);
        applyVisibility();
        return;
    }
    applyVisibility();
    m_fade->animate(from, in ? 1.0 : 0.0);
    if (m_fade->state() != QAbstractAnimation::Running)
        applyVisibility();
}

void SetupBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::sheet().current());
    // Painted over the background, in the pixel the constructor reserved above the row.
    painter.fillRect(QRect(0, 0, width(), 1), Color::rule().current());
}

// The layout and the effect are set up once; rebuild() then fills the row and needs the layout to
// be there already.
StatusRow::StatusRow(const Setup::Status &status, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    // Starts disabled, so the first status appears without a fade.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    m_fade = new SpringAnimation(Spring{0.2, 0.85}, this);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal opacity = qBound(0.0, v.toReal(), 1.0);
        m_opacity->setOpacity(opacity);
        m_opacity->setEnabled(opacity < 1);
    });
    rebuild();
}

// An equal status is ignored, so repeated reports neither restart the spinner nor flash the row.
// The old widgets are replaced at once and only the new ones fade in, provided the row is visible.
void StatusRow::setStatus(const Setup::Status &status)
{
    if (m_status == status)
        return;
    m_status = status;
    rebuild();
    if (isVisible())
        m_fade->animate(0.0, 1.0);
}

void StatusRow::showChildren()
{
    // Children added to a row on screen would otherwise appear only a turn later.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->show();
}

// The status's own text is not used while the check is still running.
QString StatusRow::text() const
{
    return m_status.isChecking() ? QStringLiteral("Проверяю…") : m_status.text();
}

void StatusRow::rebuild()
{
    clear(layout());
    // The cast holds because the constructor installs a QHBoxLayout and clear() empties the layout
    // without replacing it.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // No font is set: the texts take the surrounding font.
    const QFont surrounding = font();
    if (m_status.isChecking()) {
        row->addWidget(new Spinner(16, this));
        // The stretch gives the text the rest of the width and keeps the spinner at the start.
        row->addWidget(new ThemedLabel(text(), Color::inkSoft(), surrounding, this), 1);
        showChildren();
        return;
    }
    auto *icon = new Icon(m_status.isOk() ? QStringLiteral("checkmark-circle-02-solid") : QStringLiteral("alert-02-solid"), 16, this);
    icon->setColor(m_status.isOk() ? Color::success() : Color::warning());
    // The row is aligned on its centre, a problem that wraps to several lines included.
    row->addWidget(icon, 0, Qt::AlignVCenter);
    // With no text the stretch takes the label's place, so the icon stays at the start of the row.
    if (m_status.text().isEmpty()) {
        row->addStretch(1);
        showChildren();
        return;
    }
    auto *label = new ThemedLabel(m_status.text(), Color::ink(), surrounding, this);
    // A problem wraps and is never cut off.
    label->setWordWrap(m_status.isProblem());
    row->addWidget(label, 1);
    showChildren();
}
