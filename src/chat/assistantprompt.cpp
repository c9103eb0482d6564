/*
 * Writes the system prompt in Russian: the rules for answering, then one block of text per
 * meeting. Dossier::of copies what is needed out of a Meeting; asText turns that copy into lines,
 * reading the transcript from disk at each call; prompt asks for each dossier in turn, spends the
 * character budget on full ones and joins the results under the instructions. Nothing is kept
 * between calls, so once the copies exist the rest needs no Meeting.
 */
#include "chat/assistant.h"

#include "library/meeting.h"
#include "library/turns.h"
#include "player/timecode.h"
#include "services/locale.h"

#include <QDir>

#include <algorithm>

namespace {

using Names = QMap<QString, QString>;

// Labels that begin other labels ("SPEAKER_1" and "SPEAKER_10") would spoil each other when the
// shorter went first, so the longer ones are replaced first.
QString named(QString item, const Names &names)
{
    // The keys come sorted, and the stable sort keeps that order among labels of one length, so
    // the same names always give the same text.
    QStringList labels = names.keys();
    std::stable_sort(labels.begin(), labels.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // An empty label would match between all characters and scatter its name through the item.
    for (const QString &label : labels)
        if (!label.isEmpty())
            item.replace(label, names.value(label));
    return item;
}

// An empty list leaves out its title too, so the model never reads a heading with nothing under
// it.
void list(QStringList &lines, const QString &title, const QStringList &items, const Names &names)
{
    if (items.isEmpty())
        return;
    lines << title + QLatin1Char(':');
    for (const QString &item : items)
        lines << QStringLiteral("- ") + named(item, names);
}

// Looks the whole label up instead of searching inside text as named() does. A segment without a
// label shows as "?", and a label the user has not named stands for itself.
QString speaker(const std::optional<QString> &label, const Names &names)
{
    if (!label)
        return QStringLiteral("?");
    const auto name = names.constFind(*label);
    return name != names.cend() ? *name : *label;
}

} // namespace

namespace Assistant {

Dossier Dossier::of(const Meeting &meeting)
{
    // Values go in the order the struct declares its fields. Only the folder's path is taken, so a
    // transcript that changes later is seen by the next asText.
    return {meeting.title(), meeting.date(), meeting.summary(), meeting.meta().names, meeting.folder()};
}

QString Dossier::asText(bool transcript) const
{
    QStringList lines;
    lines << QStringLiteral("# ") + title;
    lines << Locale::formatSkeleton(date, QStringLiteral("yMMMMdjm"));
    if (summary) {
        list(lines, QStringLiteral("Коротко"), summary->shortPoints, names);
        list(lines, QStringLiteral("Решения"), summary->decisions, names);
        QStringList tasks;
        for (const Summary::ActionItem &task : summary->tasks) {
            // Labels are still raw here; list() puts the names in over the finished item. With
            // SPEAKER_1 named Анна, "SPEAKER_1: отчёт (срок: пятница)" becomes "- Анна: отчёт
            // (срок: пятница)".
            QString item = task.who + QStringLiteral(": ") + task.what;
            if (task.due)
                item += QStringLiteral(" (срок: ") + *task.due + QLatin1Char(')');
            tasks << item;
        }
        list(lines, QStringLiteral("Задачи"), tasks, names);
        list(lines, QStringLiteral("Открытые вопросы"), summary->openQuestions, names);
    }
    if (transcript) {
        // When the segments cannot be read, the heading goes as well and the dossier is just
        // title, date and summary.
        if (const auto segments = Segment::read(QDir(folder).filePath(MeetingFile::segments))) {
            lines << QStringLiteral("Стенограмма:");
            for (const Turn &turn : Turns::turns(*segments)) {
                if (turn.text.isEmpty())
                    continue;
                lines << QLatin1Char('[') + clock(turn.start) + QStringLiteral("] ") + speaker(turn.speaker, names)
                        + QStringLiteral(": ") + turn.text;
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString opening(const QString &today)
{
    QString sentence = QStringLiteral("Ты отвечаешь на вопросы о созвонах пользователя. Сегодня ") + today;
    // "7 марта 2025 г." already ends the sentence; "March 7, 2025" gets its full stop here.
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

QString prompt(const QList<Dossier> &meetings, bool all, const QSet<QString> &me, qsizetype budget,
               const QDate &today)
{
    QStringList dossiers;
    dossiers.reserve(meetings.size());
    // About one meeting nothing is counted.
    qsizetype left = budget;
    for (const Dossier &meeting : meetings) {
        // With the budget spent, the transcript is not even read from disk. A budget of zero or
        // less gives summaries only from the first meeting on.
        if (all && left < 1) {
            dossiers << meeting.asText(false);
            continue;
        }
        QString full = meeting.asText(true);
        if (all) {
            // The whole dossier counts, title and summary included, and one that exactly equals
            // what is left still fits. Dossiers cut down to the summary are not charged.
            const qsizetype length = Turns::characterCount(full);
            if (length > left) {
                full = meeting.asText(false);
                // Zeroing stops smaller, later meetings from slipping in. With a budget of 100 and
                // lengths 60, 50 and 10, the first leaves 40, the second does not fit, and the
                // third gets its summary only although 10 would have fitted.
                left = 0;
            } else {
                left -= length;
            }
        }
        dossiers << full;
    }

    QString identity;
    if (!me.isEmpty()) {
        // A set has no fixed order; sorting makes the same names give the same sentence.
        QStringList names(me.begin(), me.end());
        // QString compares UTF-16 units, which orders names outside the basic plane apart from
        // their code points.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.toUcs4() < b.toUcs4();
        });
        for (QString &name : names)
            name = QStringLiteral("«") + name + QStringLiteral("»");
        identity = QStringLiteral("Спрашивает тот, кто записывал эти созвоны: в записях это ")
            + names.join(QStringLiteral(" или "))
            + QStringLiteral(". «Я», «мне», «на мне», «мои» в вопросе — это этот человек.\n");
    }

    // The wording has to match the loop above, which cuts from the end of the list. "От новых к
    // старым" holds only if the caller passes the newest first: nothing here sorts.
    const QString scope = all
        ? QStringLiteral("все его записанные встречи, от новых к старым: резюме и стенограммы с таймкодами (у старых, если не влезли, — только резюме)")
        : QStringLiteral("одна встреча: резюме и стенограмма с таймкодами");

    // Only the date is printed; noon keeps it away from midnight, which a clock change can skip in
    // some time zones.
    return opening(Locale::formatSkeleton(QDateTime(today, QTime(12, 0)), QStringLiteral("yMMMMd")))
        + QStringLiteral(" Ниже — ") + scope + QStringLiteral(".\n") + identity
        + QStringLiteral("Отвечай на языке вопроса пользователя, коротко и по делу, только по этим записям; чего в "
                         "них нет — так и скажи, не додумывай. Ссылаясь на сказанное, называй, кто сказал и когда — "
                         "[мм:сс]")
        + (all ? QStringLiteral(" и на какой встрече") : QString())
        + QStringLiteral(". Без таблиц и заголовков: ответ читают в узкой панели.\n\n")
        + dossiers.join(QStringLiteral("\n\n---\n\n"));
}

} // namespace Assistant
