/*
 * Draws one task of a summary: a round mark that can be ticked, the task's text, and under it
 * chips for who does it and by when. The meeting's set of done tasks decides whether the task is
 * done, and the widgets keep copies for drawing. A click asks the meeting to flip the mark, then
 * refresh() reads the answer back and hands it to the mark, the text colour and strike, and the
 * chips. The person is resolved once, when the row is built, so a renamed speaker needs a new row.
 */
#include "meeting/taskrow.h"

#include "library/meeting.h"
#include "meeting/headerparts.h"
#include "services/texttrim.h"
#include "ui/accessibility.h"
#include "ui/avatar.h"
#include "ui/icon.h"
#include "ui/selectableparagraph.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal chipHeight = 20;

} // namespace

// ---- the mark -------------------------------------------------------------------------------

TaskCheck::TaskCheck(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The mark's little pop is feedback for the press itself, kept under reduced motion too.
    m_pop.setKeepsMovingUnderReduceMotion(true);
    // Rests at 1, the full-size mark, so a task that is already done is drawn whole without a pop
    // having run.
    m_pop.reset(1.0);
    setCheckable(true);
    Accessibility::markCheckBox(this);
    connect(&m_pop, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_popAmount = value.toDouble();
        update();
    });
    // Nothing changes state here; the call fills in the tooltip and the accessible name before a
    // task is set.
    setDone(false, false);
}

void TaskCheck::setTask(const QString &task)
{
    m_task = task;
    rename();
}

// The spoken name holds both the task and its state, so setTask() and setDone() each rebuild it.
// Without a task text the state stands alone.
void TaskCheck::rename()
{
    if (m_task.isEmpty())
        setAccessibleName(m_done ? QStringLiteral("Сделано") : QStringLiteral("Не сделано"));
    else
        setAccessibleName(m_task + (m_done ? QStringLiteral(" — сделано") : QStringLiteral(" — не сделано")));
}

void TaskCheck::setDone(bool done, bool animated)
{
    // Taken before m_done is overwritten. A repeated call with the same value leaves a running pop
    // alone, so a second refresh after one click does not cut it short.
    const bool changed = done != m_done;
    m_done = done;
    setToolTip(done ? QStringLiteral("Вернуть в работу") : QStringLiteral("Отметить сделанной"));
    rename();
    // A click toggles the checked flag by itself, so it is set again here to agree with m_done,
    // which is what painting uses.
    setChecked(done);
    if (changed && done && animated) {
        m_pop.animate(0.0, 1.0);
    } else if (changed) {
        // Unmarking, or marking without animation, drops a pop halfway through and puts the amount
        // back to 1; otherwise the mark could stay small and faint.
        m_pop.stop();
        m_pop.reset(1.0);
        m_popAmount = 1;
    }
    update();
}

QSize TaskCheck::sizeHint() const
{
    return {20, 20};
}

void TaskCheck::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, 20, 20);
    if (m_done) {
        // The amount may overshoot to 1.2 for the scale, while opacity stops at 1. At 0 the icon
        // is 12 pixels wide and transparent, at 1 it is 20 and opaque, and at 1.2 it reaches 21.6,
        // slightly past the 20-pixel frame.
        const qreal amount = std::clamp<qreal>(m_popAmount, 0, 1.2);
        const qreal scale = 0.6 + 0.4 * amount;
        painter.setOpacity(std::clamp<qreal>(amount, 0, 1));
        QRectF icon(0, 0, 20 * scale, 20 * scale);
        icon.moveCenter(frame.center());
        Icon::paint(painter, icon, QStringLiteral("checkmark-circle-02-solid"), Color::success().current());
        painter.setOpacity(1);
    } else {
        QRectF ring(0, 0, 17, 17);
        ring.moveCenter(frame.center());
        painter.setPen(QPen(m_hovered || isDown() ? Color::accent().current() : Color::inkFaint().current(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.5-pixel pen falls outside the path, so the inset of 0.75 keeps the stroke
        // within the 17-pixel ring.
        painter.drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    if (hasFocus())
        paintFocusRing(painter, frame.adjusted(-2, -2, 2, 2) & QRectF(rect()), 10);
}

void TaskCheck::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void TaskCheck::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

// ---- who and when ---------------------------------------------------------------------------

class TaskRow::Detail : public QWidget {
public:
    Detail(const TaskRow::Person &person, const std::optional<QString> &due, QWidget *parent)
        : QWidget(parent), m_person(person), m_due(due)
    {
        setFont(Font::system(12, QFont::Medium));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        QStringList words;
        if (person.name)
            words << *person.name;
        if (due)
            words << *due;
        // Elided chips still read in full: a name "Anna" and a due text "Friday" give "Anna,
        // Friday".
        setAccessibleName(words.join(QStringLiteral(", ")));
        Accessibility::markText(this);
    }

    void setDone(bool done)
    {
        m_done = done;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        qreal width = 0;
        if (m_person.name)
            width += nameWidth(metrics);
        if (m_due)
            width += (width > 0 ? 6 : 0) + dueWidth(metrics);
        // The hint is the width of both chips on one line, with a pixel to spare; wrapping comes
        // from heightForWidth().
        return {int(std::ceil(width)) + 1, int(chipHeight)};
    }

    QSize minimumSizeHint() const override { return {40, int(chipHeight)}; }

    // The due chip goes under the name when the two do not fit side by side.
    bool hasHeightForWidth() const override { return true; }
    // Must agree with paintEvent(), which asks the same wraps(). Two lines take 20 + 6 + 20 = 46
    // pixels, one takes 20.
    int heightForWidth(int width) const override
    {
        return int(wraps(width) ? 2 * chipHeight + lineGap : chipHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_done ? 0.55 : 1);
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        qreal x = 0;
        const qreal room = width();
        if (m_person.name) {
            // A name wider than the row is cut to the room there is, and its text is elided to
            // match.
            const qreal w = std::min(nameWidth(metrics), room);
            const QRectF chip(x, 0, w, chipHeight);
            QPainterPath capsule;
            capsule.addRoundedRect(chip, chipHeight / 2, chipHeight / 2);
            painter.fillPath(capsule, Color::well().current());
            Avatar::paint(painter, QRectF(chip.left() + 2, chip.center().y() - 8, 16, 16), *m_person.name,
                          m_person.color.current());
            painter.setPen(Color::inkSoft().current());
            const qreal textLeft = chip.left() + 2 + 16 + 5;
            const QString name = metrics.elidedText(*m_person.name, Qt::ElideRight, chip.right() - 8 - textLeft);
            painter.drawText(QRectF(textLeft, chip.top(), chip.right() - 8 - textLeft + 1, chip.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
            x = chip.right() + 6;
        }
        qreal y = 0;
        // On the second line the due chip starts again from the left edge with the whole width.
        // With a name of 120 and a due chip of 90, one line needs 216 pixels, so at a width of 200
        // the due chip moves to y = 26.
        if (m_due && wraps(width())) {
            x = 0;
            y = chipHeight + lineGap;
        }
        if (m_due && x < room) {
            const qreal w = std::min(dueWidth(metrics), room - x);
            const QRectF chip(x, y, w, chipHeight);
            QPainterPath capsule;
            capsule.addRoundedRect(chip, chipHeight / 2, chipHeight / 2);
            QColor warning = Color::warning().current();
            QColor fill = warning;
            fill.setAlphaF(0.12f);
            painter.fillPath(capsule, fill);
            Icon::paint(painter, QRectF(chip.left() + 8, chip.center().y() - 6, 12, 12), QStringLiteral("calendar-03"),
                        warning);
            painter.setPen(warning);
            const qreal textLeft = chip.left() + 8 + 12 + 4;
            const QString due = metrics.elidedText(*m_due, Qt::ElideRight, chip.right() - 8 - textLeft);
            painter.drawText(QRectF(textLeft, chip.top(), chip.right() - 8 - textLeft + 1, chip.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, due);
        }
    }

private:
    static constexpr qreal lineGap = 6;

    bool wraps(int width) const
    {
        // A single chip has nothing to wrap around; if it is too wide it is elided instead.
        if (!m_person.name || !m_due)
            return false;
        const QFontMetricsF metrics(font());
        return nameWidth(metrics) + 6 + dueWidth(metrics) > width;
    }

    qreal nameWidth(const QFontMetricsF &metrics) const
    {
        // The same insets as in paintEvent(): 2 before the avatar, 16 for it, 5 to the text and 8
        // after it. Change them together, or the text is elided too early or the chip ends up too
        // wide. Reads the name without a check, so callers test it first.
        return std::ceil(2 + 16 + 5 + metrics.horizontalAdvance(*m_person.name) + 8);
    }
    qreal dueWidth(const QFontMetricsF &metrics) const
    {
        // Matches the due chip in paintEvent(): 8 before the icon, 12 for it, 4 to the text and 8
        // after. Needs m_due to be set.
        return std::ceil(8 + 12 + 4 + metrics.horizontalAdvance(*m_due) + 8);
    }

    TaskRow::Person m_person;
    std::optional<QString> m_due;
    bool m_done = false;
};

// ---- the row --------------------------------------------------------------------------------

std::optional<QString> TaskRow::assignee(const QString &who)
{
    // Turns the summary's free text into a name to show, or nothing when it says that nobody was
    // named. Case is ignored for the comparison, but the name comes back as written, less the
    // outer spaces and tabs.
    const QString trimmed = Text::trimmedSpacesAndTabs(who);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString lower = trimmed.toLower();
    // These are compared whole, since a short entry such as "-" or "none" could also begin real
    // text.
    static const QStringList nobody = {QStringLiteral("?"),   QStringLiteral("-"),   QStringLiteral("–"),
                                       QStringLiteral("—"),   QStringLiteral("n/a"), QStringLiteral("tbd"),
                                       QStringLiteral("none")};
    if (nobody.contains(lower))
        return std::nullopt;
    // Compared as beginnings, so endings and trailing words are covered: "не указ" catches "не
    // указан" and "не указано", and "Unknown speaker" counts as nobody.
    static const QStringList prefixes = {
        QStringLiteral("не указ"),         QStringLiteral("not specified"),   QStringLiteral("unspecified"),
        QStringLiteral("unassigned"),      QStringLiteral("not assigned"),    QStringLiteral("unknown"),
        QStringLiteral("nicht angegeben"), QStringLiteral("nicht zugewiesen"), QStringLiteral("unbekannt"),
        QStringLiteral("non spécifié"),    QStringLiteral("non précisé"),     QStringLiteral("non attribué"),
        QStringLiteral("inconnu"),         QStringLiteral("no especificado"), QStringLiteral("sin especificar"),
        QStringLiteral("sin asignar"),     QStringLiteral("desconocido"),     QStringLiteral("未指定"),
        QStringLiteral("未定"),            QStringLiteral("不明"),            QStringLiteral("指定なし")};
    for (const QString &prefix : prefixes)
        if (lower.startsWith(prefix))
            return std::nullopt;
    return trimmed;
}

TaskRow::Person TaskRow::person(const Meeting &meeting, const QString &who)
{
    // A text the meeting recognises as a speaker label gets that speaker's name and colour.
    // Anything else goes through assignee() and is grey, with no name if it is a placeholder.
    if (const std::optional<QString> label = meeting.label(who))
        return {meeting.speakerName(label), meeting.speakerColor(label)};
    return {assignee(who), Color::gray()};
}

TaskRow::TaskRow(Meeting *meeting, const Summary::ActionItem &task, const QString &shownText, QWidget *parent)
    : QWidget(parent), m_meeting(meeting), m_task(task)
{
    if (meeting)
        m_person = person(*meeting, task.who);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);

    // The mark stands level with the first line of the text: its centre 5 pixels above the
    // line's baseline.
    const qreal baseline = QFontMetricsF(Font::reading()).ascent();
    auto *checkColumn = new QVBoxLayout;
    // The 10 is half the 20-pixel mark. With an ascent of 17 the margin is 2, which puts the
    // centre at 12, 5 above the baseline; for ascents below 15 it stays at 0.
    checkColumn->setContentsMargins(0, std::max(0, int(std::lround(baseline - 5 - 10))), 0, 0);
    m_check = new TaskCheck(this);
    m_check->setTask(shownText);
    checkColumn->addWidget(m_check);
    checkColumn->addStretch(1);
    row->addLayout(checkColumn);
    connect(m_check, &QAbstractButton::clicked, this, [this] {
        if (!m_meeting)
            return;
        // The new value comes from the meeting, not from the button, whose checked flag has
        // already flipped.
        const bool done = !isDone();
        // Guards against the row being destroyed while the meeting handles the change; touching
        // its members afterwards would then be invalid.
        const QPointer<TaskRow> self(this);
        m_meeting->setTask(m_task.what, done);
        // The click flipped the button already; a mark that was not kept goes back to what the
        // meeting holds.
        if (self)
            refresh();
    });

    auto *column = new QVBoxLayout;
    column->setSpacing(7);
    m_text = new SelectableParagraph(shownText, Color::ink(), Font::reading(), 4, this);
    column->addWidget(m_text);
    // Without a name or a due date the chips are not made and m_detail stays unset, so no empty
    // line is left under the text.
    if (m_person.name || task.due) {
        m_detail = new Detail(m_person, task.due, this);
        column->addWidget(m_detail);
    }
    row->addLayout(column, 1);
    // Comes last because it uses the mark, the text and the chips. The row is not visible yet, so
    // a done task appears without a pop.
    refresh();
}

bool TaskRow::isDone() const
{
    // The key is the summary's own text, not the shown one, so the mark survives a change of
    // speaker names. Tasks with identical text share one mark, and without a meeting a task counts
    // as not done.
    return m_meeting && m_meeting->meta().doneTasks.contains(m_task.what);
}

void TaskRow::refresh()
{
    const bool done = isDone();
    // Compared before setDone() overwrites the mark's old state; a hidden mark changes at once.
    const bool animated = done != m_check->done() && m_check->isVisible();
    m_check->setDone(done, animated);
    m_text->setColor(done ? Color::inkSoft() : Color::ink());
    m_text->setStrike(done ? std::optional<ThemeColor>(Color::inkFaint()) : std::nullopt);
    if (m_detail)
        m_detail->setDone(done);
}

void TaskRow::paintEvent(QPaintEvent *)
{
    // The tint lies behind the child widgets, and Qt sends the row no leave event when the pointer
    // moves onto one of them, so it stays while the mark or the text is under the pointer.
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = Color::ink().current();
    tint.setAlphaF(0.035f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, tint);
}

void TaskRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void TaskRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}
