/*
 * Builds a meeting's summary as one column: the run's capsule, notes about a run that gave
 * nothing, the blocks of the summary, and the button that unfolds them. The meeting's signals and
 * the expand button lead to refresh(), which asks shown() what belongs on screen, drops blocks
 * whose content went stale, makes missing parts when first needed and lays the column out anew if
 * its set of parts changed. Whether the summary is unfolded lives in Settings, while the section
 * remembers what it last drew so as to tell a toggle from other changes. The task rows belong to
 * the tasks block, so their list must be emptied whenever the blocks are deleted.
 */
#include "meeting/summarysection.h"

#include "engine/meetingstatus.h"
#include "library/library.h"
#include "library/speakers.h"
#include "library/unreadableresults.h"
#include "meeting/headerparts.h"
#include "meeting/meetingheader.h"
#include "meeting/taskrow.h"
#include "services/outsidetext.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "settings/settingsroute.h"
#include "ui/accessibility.h"
#include "ui/appmark.h"
#include "ui/buttonstyles.h"
#include "ui/card.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/meetingstatusline.h"
#include "ui/paragraph.h"
#include "ui/selectableparagraph.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/tooltip.h"
#include "ui/transition.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Whether two summaries show the same blocks.
bool sameBlocks(const std::optional<Summary> &a, const std::optional<Summary> &b)
{
    // A summary that came or went counts as a change, even if its lists are empty.
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // Just the four lists that become blocks are compared. A new object with equal lists keeps the
    // widgets, and with them whatever text the user has selected.
    return a->shortPoints == b->shortPoints && a->decisions == b->decisions && a->tasks == b->tasks
        && a->openQuestions == b->openQuestions;
}

// The head of a block: its icon in the accent colour, its title, and a count on a capsule. A
// screen reader reads it as a heading, the count after the title.
class BlockHeading : public QWidget {
public:
    BlockHeading(const QString &icon, const QString &title, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_title(title)
    {
        // The heading keeps the height of its size hint, so spare height in the block is not given
        // to it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(title);
        Accessibility::markHeading(this);
    }

    void setCount(const QString &count)
    {
        // No updateGeometry() is needed here: sizeHint() sets aside a fixed 60 pixels for the
        // count, whatever it says. With "2 из 5" on "Задачи" the accessible name becomes "Задачи,
        // 2 из 5"; an empty count leaves the bare title.
        m_count = count;
        setAccessibleName(count.isEmpty() ? m_title : m_title + QStringLiteral(", ") + count);
        update();
    }
    const QString &count() const { return m_count; }

    QSize sizeHint() const override
    {
        // Icon 17, gap 8, the title, gap 8, and 60 kept for the count's capsule. The minimum of 20
        // leaves room for the 18 pixel capsule when the font is lower than that.
        const QFontMetricsF title(Font::blockTitle());
        return {int(std::ceil(17 + 8 + title.horizontalAdvance(m_title) + 8 + 60)), int(std::ceil(std::max<qreal>(20, title.height())))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal middle = height() / 2.0;
        Icon::paint(painter, QRectF(0, middle - 8.5, 17, 17), m_icon, Color::accent().current());
        const QFontMetricsF title(Font::blockTitle());
        painter.setFont(Font::blockTitle());
        painter.setPen(Color::ink().current());
        const qreal titleWidth = std::ceil(title.horizontalAdvance(m_title));
        painter.drawText(QRectF(25, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_title);
        if (m_count.isEmpty())
            return;
        const QFont badgeFont = Font::system(11, QFont::DemiBold);
        const qreal badgeWidth = std::ceil(QFontMetricsF(badgeFont).horizontalAdvance(m_count)) + 14;
        // 25 is the icon's 17 and the gap of 8, the same x at which the title starts. A count 20
        // pixels wide gives a capsule of 34 by 18, whose radius of 9 makes the ends full half
        // circles.
        const QRectF badge(25 + titleWidth + 8, middle - 9, badgeWidth, 18);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, 9, 9);
        painter.fillPath(capsule, Color::well().current());
        painter.setFont(badgeFont);
        painter.setPen(Color::inkSoft().current());
        painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, m_count);
    }

private:
    QString m_icon;
    QString m_title;
    QString m_count;
};

// Bulleted texts, one under the other, each with a dot level with its first line.
class BulletList : public QWidget {
public:
    BulletList(const QStringList &items, QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        // The left margin is the dot's 5 pixels and a gap of 12. The layout keeps the texts out of
        // it, and paintEvent() draws the dots there.
        column->setContentsMargins(5 + 12, 0, 0, 0);
        column->setSpacing(9);
        for (const QString &item : items) {
            auto *text = new SelectableParagraph(item, Color::ink(), Font::reading(), 5, this);
            column->addWidget(text);
            m_items << text;
        }
    }

    QStringList texts() const
    {
        QStringList out;
        for (const SelectableParagraph *text : m_items)
            out << text->text();
        return out;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::inkFaint().current());
        // The dot's centre stands 5 pixels above the first line's baseline.
        const qreal ascent = QFontMetricsF(Font::reading()).ascent();
        // The dots follow the texts' current positions rather than stored ones, so a text that
        // wraps to more lines moves the dots below it. Centre and radius of 2.5 fill x from 0 to
        // 5.
        for (const SelectableParagraph *text : m_items)
            painter.drawEllipse(QPointF(2.5, text->y() + ascent - 5), 2.5, 2.5);
    }

private:
    QList<SelectableParagraph *> m_items;
};

// The tasks one under the other. Each row keeps a padding of its own, room for the background
// it shows under the pointer; the list takes that padding back on every side, so that the
// checks and the texts line up with the other blocks while the background reaches past them.
class TaskList : public QWidget {
public:
    static constexpr int bleedX = 8;
    static constexpr int bleedY = 6;

    explicit TaskList(QWidget *parent = nullptr) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(TaskRow *row)
    {
        // Rows are to be added before the list is first shown: setParent() leaves a widget hidden,
        // and it then appears together with its parent. The row gets its geometry later, from
        // place().
        row->setParent(this);
        m_rows << row;
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    // Rows are measured at the width place() gives them, 16 pixels more than the list's, and the
    // padding above the first and below the last is taken off. Two rows of 40 in a list 400 wide
    // are measured at 416 and make 80 - 12 = 68. Without rows the result is 0, not -12.
    int heightForWidth(int width) const override
    {
        int height = 0;
        for (const TaskRow *row : m_rows)
            height += rowHeight(row, width + 2 * bleedX);
        return std::max(0, height - 2 * bleedY);
    }
    QSize sizeHint() const override
    {
        int width = 0;
        for (const TaskRow *row : m_rows)
            width = std::max(width, row->sizeHint().width() - 2 * bleedX);
        return {width, heightForWidth(width)};
    }
    // The width may shrink to nothing, as the rows wrap; the height asked for is the one at the
    // preferred width.
    QSize minimumSizeHint() const override { return {0, heightForWidth(sizeHint().width())}; }

protected:
    bool event(QEvent *event) override
    {
        // A row that changed its height (a text marked done, a new width) asks here.
        if (event->type() == QEvent::LayoutRequest) {
            // The list has no QLayout, so it does a layout's work itself: it tells the layout
            // around it that its height may differ, and places the rows again. place() is needed
            // as well, since no resize event comes when the list's own size stays the same.
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    static int rowHeight(const TaskRow *row, int width)
    {
        // QWidget answers -1 when its height does not depend on its width; the size hint stands in
        // then.
        const int forWidth = row->heightForWidth(width);
        return forWidth >= 0 ? forWidth : row->sizeHint().height();
    }

    void place()
    {
        // The rows start 6 pixels above the list and 8 to its left. With two rows of 40 in a list
        // 68 high, they take -6 to 34 and 34 to 74, which ends 6 below it. This must stay in step
        // with heightForWidth().
        const int width = this->width() + 2 * bleedX;
        int y = -bleedY;
        for (TaskRow *row : std::as_const(m_rows)) {
            const int height = rowHeight(row, width);
            row->setGeometry(-bleedX, y, width, height);
            y += height;
        }
    }

    QList<TaskRow *> m_rows;
};

} // namespace

// A titled block of the summary: its heading, then its content. Assistive technology meets it
// as one group named by its title.
class SummaryBlock : public QWidget {
public:
    // Where a block is out: faded, 8 pixels above its place.
    static constexpr Transition::Look out{0, 1, {0.5, 0.5}, {0, -8}};

    SummaryBlock(const QString &icon, const QString &title, QWidget *content, QWidget *parent)
        : QWidget(parent), m_title(title), m_content(content), m_transition(new Transition(this, out, Spring{0.32, 1.0}))
    {
        setAccessibleName(title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        m_heading = new BlockHeading(icon, title, this);
        column->addWidget(m_heading);
        // The content arrives without a parent and belongs to the block from here on, so deleting
        // the block deletes its texts or task rows too.
        content->setParent(this);
        column->addWidget(content);
    }

    BlockHeading *heading() const { return m_heading; }
    QWidget *content() const { return m_content; }
    const QString &title() const { return m_title; }
    Transition *transition() const { return m_transition; }

private:
    QString m_title;
    BlockHeading *m_heading;
    QWidget *m_content;
    Transition *m_transition;
};

// ---- the expand button ----------------------------------------------------------------------

namespace {

// The expand button is read as a button that expands and collapses the summary, with its state:
// a screen reader that rests on it as it is pressed reads the state it comes to, and what it
// is named for now.
class ExpandFace : public QAccessibleWidget {
public:
    explicit ExpandFace(ExpandButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const bool expanded = static_cast<const ExpandButton *>(widget())->expanded();
        s.expandable = true;
        s.expanded = expanded;
        s.collapsed = !expanded;
        return s;
    }
    // The plain widget interface offers no press action, so it is put first here and doAction()
    // turns it into a click(), which emits clicked just as the mouse does and so reaches toggle().
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<QAbstractButton *>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *expandFactory(const QString &className, QObject *object)
{
    // Qt offers every object it needs an interface for to the installed factories; null leaves the
    // others to their usual interfaces. The class name is what makes the cast valid, and it has to
    // match the class if that is renamed.
    if (className == QLatin1String("ExpandButton") && object && object->isWidgetType())
        return new ExpandFace(static_cast<ExpandButton *>(object));
    return nullptr;
}

} // namespace

ExpandButton::ExpandButton(QWidget *parent) : QAbstractButton(parent)
{
    // A static local, so the factory is installed once, with the first button, however many
    // sections are made.
    static const bool described = (QAccessible::installFactory(expandFactory), true);
    Q_UNUSED(described);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ExpandButton::set(bool expanded, const QString &counts, const QString &more)
{
    // The order matters: setText() comes before rename(), which takes the name from text(). The
    // counts are kept while expanded too, because refresh() compares them, but are then neither
    // painted nor described.
    m_expanded = expanded;
    m_counts = counts;
    setText(expanded ? QStringLiteral("Свернуть") : QStringLiteral("Показать полностью"));
    setToolTip(expanded ? QStringLiteral("Оставить только «Коротко»") : QStringLiteral("Показать ") + more);
    setAccessibleDescription(expanded ? QString() : counts);
    // Pressed from the keyboard, it keeps the keyboard and is heard by what it does now.
    Accessibility::rename(this, text());
    updateGeometry();
    update();
}

QSize ExpandButton::sizeHint() const
{
    // These sums mirror paintEvent(): text, gap 6, arrow 13, then a gap of 12 and the counts, with
    // 2 pixels on each side. For a text of 130 and counts of 90 the width is 255; the arrow takes
    // 138 to 151 and the counts start at 163 with 92 pixels left.
    qreal width = QFontMetricsF(Font::system(13, QFont::DemiBold)).horizontalAdvance(text()) + 6 + 13;
    if (!m_expanded && !m_counts.isEmpty())
        width += 6 + 6 + QFontMetricsF(Font::system(12)).horizontalAdvance(m_counts);
    return {int(std::ceil(width)) + 4, 24};
}

void ExpandButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = Color::accent().current();
    if (isDown())
        accent.setAlphaF(0.7f);
    const QFont font = Font::system(13, QFont::DemiBold);
    const qreal textWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(text()));
    painter.setFont(font);
    painter.setPen(accent);
    painter.drawText(QRectF(2, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    const QRectF arrow(2 + textWidth + 6, height() / 2.0 - 6.5, 13, 13);
    painter.save();
    // One icon serves both directions: it is turned by 180 degrees about its own centre, hence the
    // shift there and back. The restore() below keeps the turn away from the focus ring.
    if (m_expanded) {
        painter.translate(arrow.center());
        painter.rotate(180);
        painter.translate(-arrow.center());
    }
    Icon::paint(painter, arrow, QStringLiteral("arrow-down-01"), accent);
    painter.restore();
    if (!m_expanded && !m_counts.isEmpty()) {
        painter.setFont(Font::system(12));
        painter.setPen(Color::inkSoft().current());
        painter.drawText(QRectF(arrow.right() + 6 + 6, 0, width() - arrow.right() - 12, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_counts);
    }
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 6);
}

// ---- the run's capsule ----------------------------------------------------------------------

SummaryProgress::SummaryProgress(QWidget *parent) : QWidget(parent)
{
    // sizeHint() and paintEvent() both read font(), so the text is measured in the font it is
    // drawn in.
    setFont(Font::system(13, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_mark = new AppMark(22, true, 1.5, this);
    // Five pixels above and below the mark of 22 make the capsule's height of 32.
    m_mark->move(4, 5);
}

QString SummaryProgress::text(const Meeting::State &state)
{
    // A stage without a known name falls back to a general phrase, and progress outside 0 to 1 is
    // shown as the nearest end. States that are not running, a finished one included, get the
    // queue's phrase below; refresh() hides the capsule unless the meeting is running or queued.
    if (state.isRunning())
        return MeetingStatus::stages().value(state.stage, QStringLiteral("Обрабатывается…")) + QLatin1Char(' ')
            + MeetingStatusLine::percentText(std::clamp(state.progress, 0.0, 1.0), QLocale::system());
    return QStringLiteral("Резюме в очереди — начну, как только освободится движок");
}

void SummaryProgress::setState(const Meeting::State &state)
{
    const QString text = this->text(state);
    if (text == m_text)
        return;
    // The layout is asked again just when the number of characters changes: from 41 to 42 percent
    // the capsule is repainted in place, from 9 to 10 it is measured anew. A progress step that
    // gives the same text does nothing at all.
    const bool resized = text.size() != m_text.size();
    m_text = text;
    setAccessibleName(text);
    if (resized)
        updateGeometry();
    update();
}

QSize SummaryProgress::sizeHint() const
{
    return {int(std::ceil(4 + 22 + 10 + QFontMetricsF(font()).horizontalAdvance(m_text) + 14)) + 1, 32};
}

void SummaryProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    QColor well = Color::well().current();
    well.setAlphaF(0.7f);
    painter.fillPath(capsule, well);
    painter.setFont(font());
    painter.setPen(Color::inkSoft().current());
    painter.drawText(QRectF(4 + 22 + 10, 0, width() - 36 - 14 + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

// ---- the section ----------------------------------------------------------------------------

SummarySection::Shown SummarySection::shown(const std::optional<Summary> &summary, const Meeting::State &state,
                                            bool expanded, bool unreadable, bool withoutSummary)
{
    Shown out;
    // Works from its arguments alone, so the choice of parts can be checked without widgets.
    // Running or queued, failed, and done lead to different parts: the capsule goes with the
    // first, the failure note with the second, and the other notes with the third.
    const bool underway = state.isRunning() || state.isQueued();
    if (!summary) {
        out.progress = underway;
        out.failed = state.isFailed();
        // A file that is there and does not read is no summary that was never written: a new
        // key would change nothing about it.
        out.unreadable = state.isDone() && unreadable;
        out.missing = state.isDone() && !unreadable;
        return out;
    }
    out.progress = underway;
    // A run that wrote no new summary leaves the earlier one, and says why above it.
    out.failed = state.isFailed();
    // A finished run that brought no summary while an earlier one exists: the earlier one stays,
    // with a note above it.
    out.kept = state.isDone() && withoutSummary;
    out.brief = true;
    // An empty list gets no block even when expanded. With three decisions and no tasks or
    // questions, the folded summary shows the brief alone, and the unfolded one the brief and the
    // decisions.
    out.decisions = expanded && !summary->decisions.isEmpty();
    out.tasks = expanded && !summary->tasks.isEmpty();
    out.questions = expanded && !summary->openQuestions.isEmpty();
    // Does not depend on `expanded`: the same button has to stay in order to fold the summary
    // again.
    out.expand = MeetingHeader::more(*summary).has_value();
    return out;
}

QString SummarySection::labelled(const QString &text, const QMap<QString, QString> &names)
{
    QList<QString> labels = names.keys();
    // A label that is the start of a longer one (SPEAKER_1 of SPEAKER_10) goes after it.
    std::stable_sort(labels.begin(), labels.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // With SPEAKER_1 named Анна and SPEAKER_10 named Борис, the longer label is replaced first;
    // the other way round SPEAKER_10 would become "Анна0". An empty label is skipped because
    // replacing an empty string would put the name between all the characters. Labels without a
    // name are left to readableLabels().
    QString out = text;
    for (const QString &label : labels)
        if (!label.isEmpty())
            out.replace(label, names.value(label));
    return Speakers::readableLabels(out);
}

qsizetype SummarySection::doneCount(const QList<Summary::ActionItem> &tasks, const QSet<QString> &done)
{
    // Tasks are known by their original text, before labelled() touches it. Two tasks with the
    // same text count twice, and a mark whose task is no longer in the summary does not count:
    // tasks A, B, A with marks A and C give 2.
    return std::count_if(tasks.cbegin(), tasks.cend(), [&](const Summary::ActionItem &task) {
        return done.contains(task.what);
    });
}

SummarySection::SummarySection(Meeting *meeting, Library *library, QWidget *parent)
    : QWidget(parent), m_meeting(meeting), m_library(library)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(28);
    // The capsule and the expand button exist from the start, so refresh() uses them without a
    // check; the notes and blocks are made on demand and may be null.
    m_progress = new SummaryProgress(this);
    m_progress->hide();
    m_expand = new ExpandButton(this);
    m_expand->hide();
    connect(m_expand, &QAbstractButton::clicked, this, &SummarySection::toggle);
    if (m_meeting) {
        connect(m_meeting, &Meeting::summaryChanged, this, &SummarySection::refresh);
        connect(m_meeting, &Meeting::summaryProblemChanged, this, &SummarySection::refresh);
        connect(m_meeting, &Meeting::lastRunWithoutSummaryChanged, this, &SummarySection::refresh);
        connect(m_meeting, &Meeting::stateChanged, this, &SummarySection::refresh);
        connect(m_meeting, &Meeting::metaChanged, this, &SummarySection::refresh);
        connect(m_meeting, &Meeting::labelsChanged, this, [this] {
            // The labels are not among the things refresh() compares to find stale blocks, so the
            // blocks are declared stale by hand before it runs.
            m_built = false;
            refresh();
        });
        connect(m_meeting, &Meeting::colorSlotsChanged, this, &SummarySection::refresh);
    }
    refresh();
}

bool SummarySection::isExpanded() const
{
    return Settings::summaryExpanded();
}

void SummarySection::toggle()
{
    // The setting changes first. refresh() then finds it different from m_expandedShown, and that
    // difference is what makes the blocks slide.
    Settings::setSummaryExpanded(!isExpanded());
    refresh();
}

void SummarySection::retry()
{
    if (!m_meeting)
        return;
    // A meeting already in the queue is not queued twice, but the queue is still set going. The
    // notes whose buttons lead here show for a failed or a finished meeting, not for a running
    // one.
    if (!m_meeting->state().isQueued())
        m_meeting->setState(Meeting::State::queued());
    if (m_library)
        m_library->pump();
}

void SummarySection::refresh()
{
    if (!m_meeting)
        return;
    const std::optional<Summary> &summary = m_meeting->summary();
    const Meeting::State &state = m_meeting->state();
    const Shown before = m_shown;
    m_shown = shown(summary, state, isExpanded(), m_meeting->summaryProblem().has_value(),
                    m_meeting->lastRunWithoutSummary());

    // Blocks are thrown away when something baked into them changed: their lists, the speakers'
    // names or the colour slots. Run progress and done marks are not among these, so they leave
    // the widgets alone. This has to come before the blocks are made below, as it resets their
    // pointers.
    if (!m_built || !sameBlocks(summary, m_builtSummary) || m_meeting->meta().names != m_builtNames
        || m_meeting->colorSlots() != m_builtSlots)
        rebuildBlocks();

    m_progress->setState(state);
    m_progress->setVisible(m_shown.progress);
    // Like the other notes, it is made the first time it is needed and from then on hidden or
    // shown. Its words are set on each refresh that shows it, because the same note serves a
    // meeting with an earlier summary and one without.
    if (m_shown.failed && !m_failed)
        m_failed = makeFailedNote();
    if (m_failed) {
        if (m_shown.failed) {
            m_failedTitle->setText(summary ? QStringLiteral("Новое резюме не написалось")
                                           : QStringLiteral("Резюме не написалось"));
            QString text = MeetingStatus::explain(state.message);
            if (summary) {
                // The explanations are phrases without a full stop; the engine's own lines may
                // end in one.
                if (!text.isEmpty() && !QStringLiteral(".!?…").contains(text.back()))
                    text += QLatin1Char('.');
                text += QStringLiteral(" Прежнее резюме ниже, оно не тронуто.");
            }
            m_failedText->setText(text);
            // The card carries the explanation, the tooltip the engine's own message, cut with a
            // limit of 600.
            ToolTip::set(m_failedText, OutsideText::cut(state.message, 600));
        }
        m_failed->setVisible(m_shown.failed);
    }
    if (m_shown.missing && !m_missing)
        m_missing = makeMissingNote();
    if (m_missing)
        m_missing->setVisible(m_shown.missing);
    if (m_shown.unreadable && !m_unreadable)
        m_unreadable = makeUnreadableNote();
    if (m_unreadable) {
        // The reason is read again each time the note is to show, since a later run may leave a
        // file that fails to read in another way.
        if (m_shown.unreadable)
            m_unreadableText->setText(
                QStringLiteral("Файл summary.json в папке встречи есть, но прочитать его не вышло: %1. Неполное "
                               "резюме не показывается. «Пересобрать резюме» напишет новое, а этот файл останется "
                               "в папке под другим именем.")
                    .arg(UnreadableResults::shown(m_meeting->summaryProblem().value_or(QString()))));
        m_unreadable->setVisible(m_shown.unreadable);
    }
    if (m_shown.kept && !m_kept)
        m_kept = makeKeptNote();
    if (m_kept)
        m_kept->setVisible(m_shown.kept);

    // Blocks that were hidden are made when they are first to show. Those the user brings in or
    // takes away with the expand button slide in from just above their place and leave the same
    // way; everything else changes at once.
    const bool toggled = before.brief && m_shown.brief && isVisible() && m_expandedShown != isExpanded();
    // Must follow the comparison above. The next refresh, for a progress step say, then finds no
    // difference and does not start the slide again.
    m_expandedShown = isExpanded();
    // Without a summary there are no blocks to care for: sameBlocks() has found the difference and
    // rebuildBlocks() has deleted them.
    if (summary) {
        auto ensure = [&](SummaryBlock *&block, bool show, const QString &icon, const QString &title,
                          const std::function<QWidget *()> &content) {
            // `content` is called when the block is made and not again, so texts inside a block
            // stay as they are until rebuildBlocks(). The new block starts hidden, which makes it
            // count as not yet in place and lets it slide in.
            if (show && !block) {
                block = new SummaryBlock(icon, title, content(), this);
                block->hide();
            }
            if (!block)
                return;
            Transition *motion = block->transition();
            // A block on its way to where it belongs goes on moving, whatever else changed.
            if (motion->isRunning() && motion->isLeaving() != show)
                return;
            // Whether the block is already where it belongs. isHidden() is the block's own flag
            // and does not depend on the window being shown. On unfolding, a hidden decisions
            // block is not there and enters; the brief, shown in both states, is put in place
            // without motion.
            const bool there = show ? !block->isHidden() && !motion->isLeaving() : block->isHidden();
            if (!toggled || block == m_brief || there)
                motion->place(show);
            else if (show)
                motion->enter();
            else
                motion->leave();
        };
        const QMap<QString, QString> &names = m_meeting->meta().names;
        auto bullets = [&](const QStringList &items) {
            // `items` is copied because the outer call has returned by the time this runs. The
            // names are held by reference, which holds good since ensure() calls it within the
            // same refresh().
            return [&, items] {
                QStringList shownItems;
                for (const QString &item : items)
                    shownItems << labelled(item, names);
                return static_cast<QWidget *>(new BulletList(shownItems, nullptr));
            };
        };
        ensure(m_brief, m_shown.brief, QStringLiteral("note-01"), QStringLiteral("Коротко"), bullets(summary->shortPoints));
        ensure(m_decisions, m_shown.decisions, QStringLiteral("target-02"), QStringLiteral("Решения"),
               bullets(summary->decisions));
        ensure(m_tasks, m_shown.tasks, QStringLiteral("task-done-01"), QStringLiteral("Задачи"), [&] {
            auto *list = new TaskList;
            for (const Summary::ActionItem &task : summary->tasks) {
                // The row gets the task as the summary has it, by whose text the marks are
                // counted, and separately the text with names in it for display. m_taskRows just
                // points to the rows; the list owns them.
                auto *row = new TaskRow(m_meeting, task, labelled(task.what, names));
                list->add(row);
                m_taskRows << row;
            }
            return static_cast<QWidget *>(list);
        });
        ensure(m_questions, m_shown.questions, QStringLiteral("help-circle"), QStringLiteral("Открытые вопросы"),
               bullets(summary->openQuestions));
        const QString counts = MeetingHeader::counts(*summary);
        // set() also renames the button for screen readers, so it is not repeated on every
        // progress step. The empty text catches a button that was not set yet.
        if (m_expand->expanded() != isExpanded() || m_expand->counts() != counts || m_expand->text().isEmpty())
            m_expand->set(isExpanded(), counts, MeetingHeader::more(*summary).value_or(QString()));
    }
    m_expand->setVisible(m_shown.expand);
    // Comes after the blocks, as the tasks block may have been made a moment ago and has no count
    // yet.
    refreshMarks();

    // The order on screen is fixed; only what shows takes room. A run's progress changes
    // nothing here.
    QList<QWidget *> parts;
    // Hidden parts are in the list too; a box layout gives them neither room nor spacing. The
    // layout is therefore redone when a part is made or replaced, not when one is shown or hidden.
    for (QWidget *part : std::initializer_list<QWidget *>{m_progress, m_failed, m_missing, m_unreadable, m_kept, m_brief,
                                                          m_decisions, m_tasks, m_questions, m_expand})
        if (part)
            parts << part;
    if (parts != m_placed) {
        // takeAt() hands over the layout item, which must be deleted; the widget in it lives on
        // and is added again below.
        while (QLayoutItem *item = m_column->takeAt(0))
            delete item;
        for (QWidget *part : std::as_const(parts)) {
            // The capsule and the button keep their own width at the left, while the other parts
            // fill the column.
            const bool hugging = part == m_progress || part == m_expand;
            m_column->addWidget(part, 0, hugging ? Qt::AlignLeft : Qt::Alignment());
            // A screen reader reads the parts in the order they were made in unless told
            // otherwise: the expand button, made first, would come before the blocks it opens.
            part->raise();
        }
        m_placed = parts;
    }
}

void SummarySection::rebuildBlocks()
{
    // The blocks die at once, not through deleteLater(), so this must not run from a handler of a
    // widget inside one of them. Their layout items go with them.
    for (SummaryBlock *block : {m_brief, m_decisions, m_tasks, m_questions})
        delete block;
    m_brief = m_decisions = m_tasks = m_questions = nullptr;
    // The rows were deleted with the tasks block, so the pointers must go before refreshMarks()
    // walks them.
    m_taskRows.clear();
    // Forces a new layout. A new block could get the address of a deleted one, and the comparison
    // of pointers in refresh() would then take the column for unchanged.
    m_placed.clear();
    m_builtSummary = m_meeting->summary();
    m_builtNames = m_meeting->meta().names;
    m_builtSlots = m_meeting->colorSlots();
    m_built = true;
}

void SummarySection::refreshMarks()
{
    for (TaskRow *row : std::as_const(m_taskRows))
        row->refresh();
    // The count covers the whole list, so two marked tasks of five give "2 из 5". The tasks block
    // may be missing while the summary is folded.
    if (m_tasks && m_meeting && m_meeting->summary()) {
        const QList<Summary::ActionItem> &tasks = m_meeting->summary()->tasks;
        static_cast<BlockHeading *>(m_tasks->heading())
            ->setCount(QStringLiteral("%1 из %2").arg(doneCount(tasks, m_meeting->meta().doneTasks)).arg(tasks.size()));
    }
}

QList<TaskRow *> SummarySection::taskRows() const
{
    return m_taskRows;
}

QStringList SummarySection::bullets(const QString &block) const
{
    // The tasks block is left out because its content is a TaskList, for which the cast below
    // would be wrong. A hidden block or an unknown title gives an empty list.
    for (SummaryBlock *b : {m_brief, m_decisions, m_questions})
        if (b && !b->isHidden() && b->title() == block)
            return static_cast<BulletList *>(b->content())->texts();
    return {};
}

QString SummarySection::taskBadge() const
{
    // Empty until the tasks block is made; after that the count is returned even while the block
    // is hidden.
    return m_tasks ? static_cast<BlockHeading *>(m_tasks->heading())->count() : QString();
}

namespace {

// The notes that stand in the summary's place: a card with an icon tile, a title, an
// explanation and one button.
struct Note {
    Card *card;
    ThemedLabel *title;
    Paragraph *text;
    CapsuleButton *button;
};

Note makeNote(const QString &icon, ThemeColor tint, const QString &title, const QString &text, const QString &button,
              QWidget *parent)
{
    // The card belongs to `parent` and the widgets in it to the card, so the returned Note owns
    // nothing and its pointers hold as long as the card does.
    auto *card = new Card(16, 12, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    card->content()->addLayout(row);
    auto *tileColumn = new QVBoxLayout;
    tileColumn->addWidget(new IconTile(icon, tint, 32, card));
    // The stretch keeps the tile at the top, beside the title, however many lines the explanation
    // takes.
    tileColumn->addStretch(1);
    row->addLayout(tileColumn);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *heading = new ThemedLabel(title, Color::ink(), Font::blockTitle(), card);
    column->addWidget(heading);
    auto *explanation = new Paragraph(text, Color::inkSoft(), Font::system(13), 2, Qt::AlignLeft, card);
    column->addWidget(explanation);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->setSpacing(8);
    auto *action = new CapsuleButton(button, SecondaryButtonStyle{}, card);
    buttons->addWidget(action);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    return {card, heading, explanation, action};
}

} // namespace

QWidget *SummarySection::makeFailedNote()
{
    // The text is empty because refresh() fills it in, along with the title, right after the note
    // is made. Both labels are kept for that.
    const Note note = makeNote(QStringLiteral("alert-02"), Color::warning(), QStringLiteral("Резюме не написалось"),
                               QString(), QStringLiteral("Повторить"), this);
    m_failedTitle = note.title;
    m_failedText = note.text;
    connect(note.button, &QAbstractButton::clicked, this, &SummarySection::retry);
    return note.card;
}

QWidget *SummarySection::makeUnreadableNote()
{
    const Note note = makeNote(QStringLiteral("alert-02"), Color::warning(), QStringLiteral("Резюме не читается"),
                               QString(), QStringLiteral("Пересобрать резюме"), this);
    m_unreadableText = note.text;
    connect(note.button, &QAbstractButton::clicked, this, &SummarySection::retry);
    return note.card;
}

QString SummarySection::unreadableText() const
{
    // Empty until the note is first made. Afterwards the last text remains readable even when the
    // note is hidden again.
    return m_unreadableText ? m_unreadableText->text() : QString();
}

QWidget *SummarySection::makeMissingNote()
{
    const Note note = makeNote(
        QStringLiteral("ai-magic"), Color::accent(), QStringLiteral("Резюме не написано"),
        QStringLiteral("Резюме и чат пишет языковая модель по твоему собственному ключу OpenAI или OpenRouter — "
                       "впиши его в настройках. Потом нажми «Пересобрать резюме» — стенограмма останется как есть."),
        QStringLiteral("Вписать ключ"), this);
    // The button opens the settings and starts no run; the text asks the user to do that once the
    // key is in.
    connect(note.button, &QAbstractButton::clicked, this, [] { SettingsView::open(SettingsTab::Summary); });
    return note.card;
}

QWidget *SummarySection::makeKeptNote()
{
    // Unlike the failure and unreadable notes, its words do not depend on the run, so no label is
    // kept and refresh() just shows or hides it.
    const Note note = makeNote(
        QStringLiteral("ai-magic"), Color::accent(), QStringLiteral("Новое резюме не написано"),
        QStringLiteral("Резюме пишет языковая модель по твоему собственному ключу OpenAI или OpenRouter, а ключа нет — "
                       "поэтому ниже прежнее резюме, оно не тронуто. Впиши ключ в настройках и снова нажми "
                       "«Пересобрать резюме»."),
        QStringLiteral("Вписать ключ"), this);
    connect(note.button, &QAbstractButton::clicked, this, [] { SettingsView::open(SettingsTab::Summary); });
    return note.card;
}

QString SummarySection::failedTitle() const
{
    return m_failedTitle ? m_failedTitle->text() : QString();
}

QString SummarySection::failedText() const
{
    return m_failedText ? m_failedText->text() : QString();
}
