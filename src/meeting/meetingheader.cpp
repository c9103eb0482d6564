/*
 * Builds the top block of a meeting page and keeps it in step with the meeting. The static
 * functions turn dates, links and summaries into display text and touch no widgets. The
 * constructor lays out the title, the hidden editor, the byline, the chips and the summary, fills
 * them once and then connects the meeting's change signals to the refresh methods. A rename runs
 * from startEditing, which swaps the title for the field, through submit to the library, and
 * closeEditor swaps them back. The meeting and library pointers can become null, so they are
 * tested before use.
 */
#include "meeting/meetingheader.h"

#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/meetingrow.h"
#include "meeting/headerparts.h"
#include "meeting/summarysection.h"
#include "services/locale.h"
#include "ui/checkbox.h"
#include "ui/chipflow.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/tooltip.h"

#include <QCheckBox>
#include <QVBoxLayout>

// ---- the texts ------------------------------------------------------------------------------

std::optional<QString> MeetingHeader::time(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    // The midnight test is made in local time: 21:00 UTC counts as midnight for a viewer at UTC+3.
    // Seconds are not looked at, so 00:00:45 also counts as a date without a time.
    const QTime local = date.toLocalTime().time();
    if (local.hour() == 0 && local.minute() == 0)
        return std::nullopt;
    return Locale::formatSkeleton(date, QStringLiteral("jm"));
}

QString MeetingHeader::dateText(const QDateTime &date)
{
    return Locale::formatSkeleton(date, QStringLiteral("dMMMMy"));
}

std::optional<QString> MeetingHeader::clockText(const QDateTime &date, std::optional<double> duration)
{
    QStringList parts;
    // Parts that are not known are left out before the join, so no separator is left dangling: a
    // midnight date with a duration gives the length alone.
    if (const std::optional<QString> start = time(date))
        parts << *start;
    if (duration)
        parts << MeetingRow::duration(*duration);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

std::optional<MeetingHeader::Link> MeetingHeader::link(const std::optional<QString> &address)
{
    if (!address)
        return std::nullopt;
    // Strict parsing refuses a malformed address instead of repairing it. An address such as
    // tel:123 parses but has no host, so it gives no link either.
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    Link out;
    out.host = url.host();
    const QString scheme = url.scheme().toLower();
    // The tooltip names the room when the address has one and falls back to the host; the byline
    // text stays the host in both cases.
    const QString where = Meeting::room(*address).value_or(out.host);
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        // Only http and https fill `opens`. With another scheme it stays an empty QUrl, and the
        // tooltip leaves out the promise to open the call.
        out.opens = url;
        out.tooltip = QStringLiteral("Открыть созвон — ") + where + QStringLiteral(". По этой ссылке узнаются повторы встречи");
    } else {
        out.tooltip = where + QStringLiteral(". По этой ссылке узнаются повторы встречи");
    }
    return out;
}

qsizetype MeetingHeader::roomCount(const QList<Meeting *> &meetings, const QString &room)
{
    qsizetype count = 0;
    // A meeting without a link is passed over before its optional is dereferenced. A link that has
    // no room compares as an empty optional, which equals no string, so it is not counted even
    // when `room` is empty.
    for (const Meeting *meeting : meetings)
        if (meeting->meta().link && Meeting::room(*meeting->meta().link) == room)
            ++count;
    return count;
}

QString MeetingHeader::everywhereText(qsizetype count)
{
    // A count of 1 has no other calls to speak of, and startEditing also passes 1 when there is no
    // library. From 2 on the number is shown: 3 gives a label ending in "уже 3".
    if (count <= 1)
        return QStringLiteral("Так называть и следующие созвоны по этой ссылке");
    return QStringLiteral("Так называть все созвоны по этой ссылке — уже %1").arg(count);
}

std::optional<QString> MeetingHeader::more(const Summary &summary)
{
    // The order is decisions, tasks, open questions, the same as in counts, so the two texts name
    // the parts in step.
    QStringList parts;
    if (!summary.decisions.isEmpty())
        parts << QStringLiteral("решения");
    if (!summary.tasks.isEmpty())
        parts << QStringLiteral("задачи");
    if (!summary.openQuestions.isEmpty())
        parts << QStringLiteral("открытые вопросы");
    if (parts.isEmpty())
        return std::nullopt;
    return Locale::list(parts);
}

QString MeetingHeader::counts(const Summary &summary)
{
    // Each noun comes in the three Russian plural forms, as for 1, 2 and 5: "1 задача", "2
    // задачи", "5 задач". Empty parts add nothing, and joining an empty list gives an empty
    // string.
    QStringList parts;
    if (!summary.decisions.isEmpty())
        parts << Locale::plural(summary.decisions.size(), {tr("%1 решение"), tr("%1 решения"), tr("%1 решений")});
    if (!summary.tasks.isEmpty())
        parts << Locale::plural(summary.tasks.size(), {tr("%1 задача"), tr("%1 задачи"), tr("%1 задач")});
    if (!summary.openQuestions.isEmpty())
        parts << Locale::plural(summary.openQuestions.size(), {tr("%1 вопрос"), tr("%1 вопроса"), tr("%1 вопросов")});
    return parts.join(QStringLiteral(" · "));
}

// ---- the header -----------------------------------------------------------------------------

MeetingHeader::MeetingHeader(Meeting *meeting, Library *library, QWidget *parent)
    : QWidget(parent), m_meeting(meeting), m_library(library)
{
    setAccessibleName(QStringLiteral("Встреча"));
    // It lives on a scroll area's viewport, whose Base role its labels would take for their
    // ground and so draw in the Text colour instead of their own.
    setBackgroundRole(QPalette::Window);
    // Two nested columns give two spacings: 30 pixels between the head and the summary, 10 between
    // the pieces of the head.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(30);

    auto *top = new QVBoxLayout;
    top->setSpacing(10);
    column->addLayout(top);

    m_title = new TitleButton(this);
    connect(m_title, &QAbstractButton::clicked, this, &MeetingHeader::startEditing);
    top->addWidget(m_title);

    m_editor = new QWidget(this);
    auto *editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(8);
    m_field = new TitleField(m_editor);
    connect(m_field, &TitleField::submitted, this, &MeetingHeader::submit);
    connect(m_field, &TitleField::cancelled, this, &MeetingHeader::cancel);
    editor->addWidget(m_field);
    // The box starts without a label because its wording depends on how many meetings share the
    // room, which startEditing works out each time it opens the editor.
    m_everywhere = new CheckBox(QString(), m_editor);
    editor->addWidget(m_everywhere);
    editor->addWidget(new ThemedLabel(QStringLiteral("Return — сохранить, Esc — отменить"), Color::inkSoft(),
                                      Font::system(12), m_editor));
    // The explicit hide keeps the editor down when the header is shown; a child that was not
    // hidden by hand would come up with its parent.
    m_editor->hide();
    top->addWidget(m_editor);

    // Facts wrap onto a second line in a narrow column rather than run past it.
    m_byline = new QWidget(this);
    auto *byline = new ChipFlow(m_byline, 16, 6);
    m_date = new BylineFact(QStringLiteral("calendar-03"), m_byline);
    m_clock = new BylineFact(QStringLiteral("clock-01"), m_byline);
    m_link = new BylineFact(QStringLiteral("link-01"), m_byline);
    byline->addWidget(m_date);
    byline->addWidget(m_clock);
    byline->addWidget(m_link);
    top->addWidget(m_byline);

    m_participants = new QWidget(this);
    m_chipFlow = new ChipFlow(m_participants, 6, 6);
    m_chipFlow->setContentsMargins(0, 8, 0, 0);
    top->addWidget(m_participants);

    m_summary = new SummarySection(meeting, library, this);
    column->addWidget(m_summary);

    // The first fill is made by hand, as the signals below tell only of later changes. The byline
    // goes before the participants because refreshParticipants asks the link fact whether it takes
    // the focus, and starts the tab order there or at the title.
    refreshTitle();
    refreshByline();
    refreshParticipants();
    if (m_meeting) {
        connect(m_meeting, &Meeting::titleChanged, this, &MeetingHeader::refreshTitle);
        connect(m_meeting, &Meeting::durationChanged, this, &MeetingHeader::refreshByline);
        // A change of the call link can move the start of the tab order, so the chips are
        // refreshed as well, and after the byline.
        connect(m_meeting, &Meeting::metaChanged, this, [this] {
            refreshByline();
            refreshParticipants();
        });
        connect(m_meeting, &Meeting::speakersChanged, this, &MeetingHeader::refreshParticipants);
        connect(m_meeting, &Meeting::colorSlotsChanged, this, &MeetingHeader::refreshParticipants);
    }
}

void MeetingHeader::refreshTitle()
{
    if (m_meeting)
        m_title->setTitle(m_meeting->title());
}

void MeetingHeader::refreshByline()
{
    if (!m_meeting)
        return;
    m_date->setText(dateText(m_meeting->date()));
    m_date->setVisible(!m_date->text().isEmpty());
    const std::optional<QString> clock = clockText(m_meeting->date(), m_meeting->duration());
    m_clock->setText(clock.value_or(QString()));
    m_clock->setVisible(clock.has_value());
    const std::optional<Link> link = this->link(m_meeting->meta().link);
    // Without a link the fact keeps its former text and is only hidden, so whether there is a link
    // must be read from its visibility.
    if (link) {
        m_link->setText(link->host);
        m_link->setLink(link->opens);
        ToolTip::set(m_link, link->tooltip);
    }
    m_link->setVisible(link.has_value());
}

void MeetingHeader::refreshParticipants()
{
    if (!m_meeting)
        return;
    const QList<SpeakerStat> &speakers = m_meeting->speakers();
    // Chips are kept and told their speaker; only a change in their number makes or drops any.
    while (m_chips.size() > speakers.size()) {
        // Chips go from the end, so the remaining ones keep their places: four chips for two
        // speakers lose the last two. The chip leaves the list and the flow before it is deleted,
        // so neither is left holding a dead pointer.
        ParticipantChip *chip = m_chips.takeLast();
        m_chipFlow->removeWidget(chip);
        delete chip;
    }
    while (m_chips.size() < speakers.size()) {
        auto *chip = new ParticipantChip(m_participants);
        // The label is asked for at the moment of the click, not captured, because a kept chip may
        // be given another speaker by the loop below.
        connect(chip, &QAbstractButton::clicked, this, [this, chip] { Q_EMIT renameRequested(chip->label(), chip); });
        m_chipFlow->addWidget(chip);
        m_chips.append(chip);
    }
    for (qsizetype i = 0; i < speakers.size(); ++i) {
        const SpeakerStat &speaker = speakers.at(i);
        m_chips.at(i)->set(speaker.label, m_meeting->speakerName(speaker.label), SpeakerStat::percent(speaker.share),
                           speaker.talk, m_meeting->speakerColor(speaker.label));
    }
    m_participants->setVisible(!speakers.isEmpty());
    // Chips made now would be reached last; they are reached where they stand, after the title
    // and its link and before the summary.
    QWidget *before = m_link->focusPolicy() != Qt::NoFocus ? static_cast<QWidget *>(m_link) : m_title;
    // Each chip is put right after the one before it: a focusable link and chips A and B are
    // reached as link, A, B.
    for (ParticipantChip *chip : std::as_const(m_chips)) {
        QWidget::setTabOrder(before, chip);
        before = chip;
    }
}

QList<BylineFact *> MeetingHeader::facts() const
{
    QList<BylineFact *> shown;
    // isHidden reads the fact's own flag, so the answer also holds while the whole header is off
    // screen, when isVisible would be false for all three.
    for (BylineFact *fact : {m_date, m_clock, m_link})
        if (!fact->isHidden())
            shown << fact;
    return shown;
}

// ---- the title editor -----------------------------------------------------------------------

void MeetingHeader::startEditing()
{
    // Calling this while the editor is already open starts over: the stored title replaces the
    // draft and the checkbox is set anew.
    if (!m_meeting)
        return;
    m_field->setText(m_meeting->title());
    // What the field shows, which a title with line breaks is not: only a change of this is a
    // new name.
    m_shown = m_field->text();
    // A title of its own was given to this meeting alone; one that came from elsewhere starts
    // with the whole room in mind.
    m_everywhere->setChecked(!m_meeting->meta().title.has_value());
    const std::optional<QString> link = m_meeting->meta().link;
    const std::optional<QString> room = link ? Meeting::room(*link) : std::nullopt;
    if (room) {
        const qsizetype count = m_library ? roomCount(m_library->meetings(), *room) : 1;
        m_everywhere->setText(everywhereText(count));
        m_everywhere->setAccessibleName(m_everywhere->text());
    }
    m_everywhere->setVisible(room.has_value());
    m_title->hide();
    m_editor->show();
    // The focus is asked for last, once the field is on show and the title is out of the way.
    m_field->setFocus(Qt::OtherFocusReason);
}

bool MeetingHeader::isEditing() const
{
    return !m_editor->isHidden();
}

void MeetingHeader::submit()
{
    if (!isEditing())
        return;
    const QString draft = m_field->text();
    // The rename comes before closeEditor, whose refreshTitle then reads the title the meeting has
    // by that time. The checkbox counts only together with a changed text; ticking it alone
    // renames nothing.
    if (m_meeting && m_library && draft != m_shown)
        m_library->rename(m_meeting, draft, m_everywhere->isChecked());
    closeEditor();
}

void MeetingHeader::cancel()
{
    if (isEditing())
        closeEditor();
}

void MeetingHeader::closeEditor()
{
    // The focus has to be read before the hide, because hiding a focused widget takes the focus
    // from it.
    const bool focused = m_field->hasFocus();
    m_editor->hide();
    m_title->show();
    refreshTitle();
    // The keyboard stays where it was: on the title.
    if (focused)
        m_title->setFocus(Qt::OtherFocusReason);
}
