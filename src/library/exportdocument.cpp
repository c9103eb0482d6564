#include "library/export.h"

#include "library/meeting.h"
#include "services/locale.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>

namespace Export {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Export", text);
}

// Turns already in memory carry the user's edits, so only a meeting without any reads the file.
void loadTranscript(Meeting &meeting)
{
    if (!meeting.turns().isEmpty())
        return;
    // An export asked for as the program quits still writes the whole transcript.
    const std::optional<Meeting::Transcript> transcript =
        Meeting::readTranscript(meeting.folder(), nullptr, std::stop_token());
    if (!transcript)
        return;
    meeting.load(transcript->turns, transcript->index);
}

QString speakerName(const Meeting &meeting, const std::optional<QString> &label)
{
    if (!label)
        return QStringLiteral("?");
    return meeting.meta().names.value(*label, *label);
}

// The summary was written before the user named anyone, so it speaks of labels.
QString named(const Meeting &meeting, QString text)
{
    const QMap<QString, QString> &names = meeting.meta().names;
    for (auto it = names.begin(); it != names.end(); ++it)
        if (!it.key().isEmpty())
            text.replace(it.key(), it.value());
    return text;
}

bool isDone(const Meeting &meeting, const Summary::ActionItem &task)
{
    return meeting.meta().doneTasks.contains(task.what);
}

QStringList points(const Meeting &meeting, const QStringList &items, const QString &mark)
{
    QStringList lines;
    for (const QString &item : items)
        lines.append(mark + named(meeting, item));
    return lines;
}

QString percentage(double share)
{
    return QString::number(qint64(std::round(share * 100)));
}

QStringList transcriptLines(const Meeting &meeting)
{
    QStringList lines;
    for (const Turn &turn : meeting.turns()) {
        if (turn.text.isEmpty())
            continue;
        lines << QStringLiteral("**") + speakerName(meeting, turn.speaker) + QStringLiteral("** [")
                + timestamp(turn.start) + QLatin1Char(']')
              << turn.text << QString();
    }
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString timestamp(double seconds)
{
    const qint64 s = qint64(std::trunc(seconds));
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

QString duration(double seconds)
{
    const qint64 minutes = qint64(std::round(seconds / 60));
    if (minutes <= 0)
        return tr("%1 с").arg(qint64(std::trunc(seconds)));
    if (minutes < 60)
        return tr("%1 мин").arg(minutes);
    return tr("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60);
}

QString header(const Meeting &meeting, bool links)
{
    const QLocale locale = Locale::app();
    const QDateTime local = meeting.date().toLocalTime();
    // "MMMM" inside a date is the month's form used in dates: the genitive in Russian.
    QString date = locale.toString(local.date(), QStringLiteral("d MMMM yyyy"));
    const QTime time = local.time();
    if (time.hour() != 0 || time.minute() != 0)
        date += QStringLiteral(", ") + locale.toString(time, QLocale::ShortFormat);

    QStringList parts{date};
    if (const std::optional<double> seconds = meeting.duration())
        parts.append(duration(*seconds));
    if (links && meeting.meta().link) {
        const QString &link = *meeting.meta().link;
        parts.append(QLatin1Char('[') + Meeting::room(link).value_or(link) + QStringLiteral("](") + link
                     + QLatin1Char(')'));
    }
    return parts.join(QStringLiteral(" · "));
}

QStringList section(const QString &title, const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    return QStringList{QString(), QStringLiteral("## ") + title, QString()} + lines;
}

QString markdown(Meeting &meeting, Parts parts)
{
    loadTranscript(meeting);

    QStringList lines{QStringLiteral("# ") + meeting.title(), QString(), header(meeting, true)};

    if (!meeting.speakers().isEmpty()) {
        QStringList entries;
        for (const SpeakerStat &stat : meeting.speakers())
            entries.append(speakerName(meeting, stat.label) + QStringLiteral(" — ") + percentage(stat.share)
                           + QLatin1Char('%'));
        lines << QString() << tr("**Участники:** ") + entries.join(QStringLiteral(", "));
    }

    if (parts.testFlag(Part::Summary) && meeting.summary()) {
        const Summary &summary = *meeting.summary();
        const QString point = QStringLiteral("- ");
        lines << section(tr("Коротко"), points(meeting, summary.shortPoints, point));
        lines << section(tr("Решения"), points(meeting, summary.decisions, point));
        QStringList tasks;
        for (const Summary::ActionItem &task : summary.tasks) {
            QString line = QStringLiteral("- ") + (isDone(meeting, task) ? QStringLiteral("[x]") : QStringLiteral("[ ]"))
                + QStringLiteral(" **") + named(meeting, task.who) + QStringLiteral("** — ") + named(meeting, task.what);
            if (task.due)
                line += tr(" _(до %1)_").arg(*task.due);
            tasks.append(line);
        }
        lines << section(tr("Задачи"), tasks);
        lines << section(tr("Открытые вопросы"), points(meeting, summary.openQuestions, point));
    }

    if (parts.testFlag(Part::Notes)) {
        const QString notes = meeting.notes().trimmed();
        if (!notes.isEmpty())
            lines << section(tr("Заметки"), {notes});
    }

    if (parts.testFlag(Part::Transcript))
        lines << section(tr("Стенограмма"), transcriptLines(meeting));

    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::optional<QString> summaryText(const Meeting &meeting)
{
    if (!meeting.summary())
        return std::nullopt;
    const Summary &summary = *meeting.summary();
    QStringList lines{meeting.title(), header(meeting, false)};
    const auto block = [&](const QString &title, const QStringList &items) {
        if (items.isEmpty())
            return;
        lines << QString() << title << items;
    };
    const QString bullet = QStringLiteral("• ");
    block(tr("Коротко"), points(meeting, summary.shortPoints, bullet));
    block(tr("Решения"), points(meeting, summary.decisions, bullet));
    QStringList tasks;
    for (const Summary::ActionItem &task : summary.tasks) {
        QString line = (isDone(meeting, task) ? QStringLiteral("☑") : QStringLiteral("☐")) + QLatin1Char(' ')
            + named(meeting, task.who) + QStringLiteral(" — ") + named(meeting, task.what);
        if (task.due)
            line += tr(" (до %1)").arg(*task.due);
        tasks.append(line);
    }
    block(tr("Задачи"), tasks);
    block(tr("Открытые вопросы"), points(meeting, summary.openQuestions, bullet));
    return lines.join(QLatin1Char('\n'));
}

QString transcriptText(Meeting &meeting)
{
    loadTranscript(meeting);
    QStringList blocks;
    for (const Turn &turn : meeting.turns()) {
        if (turn.text.isEmpty())
            continue;
        blocks.append(speakerName(meeting, turn.speaker) + QStringLiteral(" [") + timestamp(turn.start)
                      + QStringLiteral("]\n") + turn.text);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace Export
