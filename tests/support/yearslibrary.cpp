/*
 * Writes a large library of invented meetings to disk once and hands later runs the finished copy.
 * Under a lock, library looks for a marker file; if it is there, only leftovers of earlier runs
 * are cleared, otherwise the folder is rebuilt and the marker written last. The rebuild makes
 * three sound files, then maps writeMeeting over the meeting numbers on four threads. Each meeting
 * draws from a generator seeded by its own number, so the threads share no random state. The
 * character counts that come back give the average, and a single -1 among them makes the whole run
 * fail.
 */
#include "yearslibrary.h"

#include "library/formats.h"
#include "testaudio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>
#include <random>
#include <vector>

#include <unistd.h>

namespace YearsLibrary {

namespace {

// Raised whenever what the generator writes changes, so an older library is not taken for it.
constexpr int generatorVersion = 2;

// Stems that word completes with a random ending. Changing, reordering or extending any of these
// lists changes the texts drawn from the same seeds, so generatorVersion has to go up with it.
const QStringList stems{
    "работ",   "задач",   "проект",  "клиент",  "релиз",   "сервер",  "вопрос",  "решени",  "команд",  "договор",
    "бюджет",  "отчёт",   "срок",    "план",    "встреч",  "продукт", "рынок",   "продаж",  "документ", "систем",
    "процесс", "партнёр", "разработ", "тестир",  "дизайн",  "интерфейс", "пользовател", "функци", "данн", "отдел",
    "компани", "руководител", "сотрудник", "заказ",  "поставк", "склад",   "логистик", "оплат",  "счёт",    "цен",
    "стоимост", "прибыл", "расход",  "доход",   "квартал", "месяц",   "недел",   "понедельник", "пятниц", "утр",
    "вечер",   "врем",    "результат", "показател", "метрик", "аналитик", "отчётност", "презентаци", "демонстраци",
    "приложени", "верси",  "обновлени", "ошибк",  "исправлени", "инцидент", "монитор", "настройк", "доступ", "пароль",
    "безопасност", "резерв", "хранилищ", "миграци", "интеграци", "подключени", "запрос", "ответ",  "письм",  "звон",
    "обсуждени", "соглашени", "услови", "предложени", "вариант", "подход", "стратеги", "цел",    "приоритет", "риск",
    "проблем", "причин",  "следстви", "изменени", "требовани", "специфик", "архитектур", "модул", "компонент", "библиотек",
    "кандидат", "собеседовани", "ваканси", "найм",  "обучени", "курс",    "знани",   "опыт",    "навык",   "оценк",
    "ретроспектив", "спринт", "бэклог", "оценк",  "спецификаци", "макет",  "прототип", "исследовани", "гипотез", "эксперимент"};
const QStringList endings{"а", "ы", "е", "у", "ой", "ами", "ах", "ов", "и", "ом", "ю", "ям", "ей", ""};
const QStringList small{"и",    "в",     "на",   "что",  "это",   "мы",   "не",    "по",   "с",    "как",
                        "да",   "нет",   "так",  "ну",   "вот",   "то",   "есть",  "будет", "надо", "можно",
                        "уже",  "ещё",   "тоже", "если", "когда", "потом", "сейчас", "давайте", "хорошо", "смотрите",
                        "очень", "просто", "наверное", "конечно", "значит", "коллеги", "понятно", "думаю", "кажется", "предлагаю"};
const QStringList firstNames{"Анна",   "Борис",   "Мария",   "Дмитрий", "Елена",  "Сергей", "Ольга",  "Алексей",
                             "Наталья", "Иван",   "Татьяна", "Павел",   "Юлия",   "Михаил", "Ирина",  "Андрей"};
const QStringList lastNames{"Петрова", "Орлов",   "Смирнова", "Иванов",  "Кузнецова", "Соколов", "Попова", "Лебедев",
                            "Козлова", "Новиков", "Морозова", "Волков",  "Соловьёва", "Зайцев",  "Павлова", "Семёнов"};
const QStringList subjects{"Планёрка",          "Синхронизация с дизайном", "Разбор инцидента", "Ретро спринта",
                           "Созвон с клиентом", "Демо",                     "Интервью с кандидатом", "Планирование квартала"};
const QStringList apps{"Zoom", "Телемост", "Google Meet", "Microsoft Teams"};

// Backslashes are doubled first; the other way round, the ones added before quotes would be
// doubled as well. A quote becomes a backslash and a quote. Control characters are not escaped, so
// the texts passed in must have none.
QByteArray jsonString(const QString &text)
{
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// Takes one draw modulo the size, so the list must not be empty: with 16 entries a draw of 35
// gives entry 3.
QString pick(const QStringList &list, std::mt19937 &random)
{
    return list.at(int(random() % quint32(list.size())));
}

// Remainders 0 and 1 out of five choose a small word, which makes about 40 in 100; the other three
// join a stem and an ending.
QString word(std::mt19937 &random)
{
    // Small words as often as in speech, the rest inflected.
    if (random() % 5 < 2)
        return pick(small, random);
    return pick(stems, random) + pick(endings, random);
}

// `words` must be at least 1, because the first character is overwritten below. The smallest count
// passed in here is 4.
QString sentence(std::mt19937 &random, int words)
{
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << word(random);
    QString text = out.join(QLatin1Char(' '));
    text[0] = text.at(0).toUpper();
    return text + QLatin1Char('.');
}

// When meeting `i` (0 the newest) took place: eight a working day, the newest today.
QDateTime meetingDate(int i, const QDate &today, std::mt19937 &random)
{
    // Steps back a day at a time and counts only Monday to Friday. For i = 19 the target is 19 / 8
    // = 2: from a Monday the walk passes the weekend and Friday and stops on Thursday. Run on a
    // Saturday, the newest meeting falls on Friday.
    QDate day = today;
    for (int working = 0;; day = day.addDays(-1)) {
        if (day.dayOfWeek() > 5)
            continue;
        if (working == i / 8)
            break;
        ++working;
    }
    // Runs from 17 down to 10 within a day, so a higher number is an older meeting and no two
    // share a day and hour. The folder names of recorded meetings, built from the date, stay
    // distinct because of this.
    const int hour = 17 - i % 8;
    return QDateTime(day, QTime(hour, int(random() % 60), int(random() % 60)));
}

// Writes meeting `i` into `root`; the transcript's characters, or -1 when a file cannot be written.
qint64 writeMeeting(const QString &root, int i, const QDate &today, const QStringList &audio)
{
    // The product wraps at 32 bits, which is fine for a seed: i = 2 gives 1013916571. Every later
    // draw depends on the ones before it, so adding or removing one changes the rest of the
    // meeting.
    std::mt19937 random(quint32(i) * 2654435761u + 12345);
    const QDateTime date = meetingDate(i, today, random);
    // One meeting in twenty counts as an imported file and is named by subject and number. Meeting
    // 27 has 27 % 8 = 3 and becomes "Ретро спринта 27"; the number keeps such folders apart.
    const bool recorded = i % 20 != 7;
    const QString base = recorded ? QStringLiteral("Созвон %1").arg(date.toString(QStringLiteral("dd.MM.yyyy HH-mm-ss")))
                                  : QStringLiteral("%1 %2").arg(subjects.at(i % subjects.size())).arg(i);
    const QString folder = root + QLatin1Char('/') + base;
    if (!QDir().mkpath(folder))
        return -1;
    const auto writeFile = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };

    // Two to six speakers; most meetings have some of them named.
    const int speakers = 2 + int(random() % 5);
    Meta meta;
    meta.source = recorded ? root + QStringLiteral("/Записи/") + base + QStringLiteral(".m4a")
                           : QDir::homePath() + QStringLiteral("/Загрузки/") + base + QStringLiteral(".m4a");
    meta.addedAt = date.addSecs(1800).toUTC();
    if (recorded && random() % 3 != 0)
        meta.app = pick(apps, random);
    // Six meetings in ten have names, and in those each speaker is named three times in four. The
    // two-digit keys must equal the labels written into the segments, which put a single digit
    // after "SPEAKER_0"; that works because speakers number at most six.
    if (random() % 10 < 6)
        for (int s = 0; s < speakers; ++s)
            if (random() % 4 != 0)
                meta.names.insert(QStringLiteral("SPEAKER_%1").arg(s, 2, 10, QLatin1Char('0')),
                                  pick(firstNames, random) + QLatin1Char(' ') + pick(lastNames, random));
    if (random() % 10 == 0)
        meta.title = pick(subjects, random) + QStringLiteral(" — ") + pick(stems, random) + QStringLiteral("ы");
    const std::optional<QByteArray> record = meta.toJson();
    if (!record || !writeFile(MeetingFile::meta, *record))
        return -1;

    // Five minutes to two and a half hours of speech, most of them near half an hour.
    std::exponential_distribution<double> longer(1.0 / 18.5);
    // The exponential draw has a mean of 18.5 minutes and a long tail, which is cut: a draw of 20
    // gives 25 minutes, one of 160 gives 150.
    const double minutes = std::min(150.0, 5 + longer(random));
    const double seconds = minutes * 60;
    // 2000 meetings at eight a day are 250 working days, about a year. The sound is linked under
    // the same bound further down.
    const bool wordTimes = i < 2000;
    // Picks meetings 17, 267, 517 and so on, and one of their first twenty segments; -1 matches no
    // segment. The count in library relies on the same 17.
    const int wordAt = i % wordEvery == 17 ? int(random() % 20) : -1;
    QByteArray segments = "[";
    qint64 chars = 0;
    double at = 0;
    // When the turn passes, the step added is between 1 and speakers - 1, so it lands on somebody
    // else: with three speakers, 2 goes to 0 or 1. Fewer than two speakers would make that modulus
    // zero.
    int speaker = 0;
    for (int n = 0; at < seconds; ++n) {
        if (n > 0)
            segments += ',';
        const int count = 8 + int(random() % 32);
        QStringList said;
        for (int w = 0; w < count; ++w)
            said << word(random);
        // The middle word is replaced, not added, so the word count and the timing stay as drawn.
        // With at least 8 words it is never the first one, which gets the capital.
        if (n == wordAt)
            said[count / 2] = rareWord + QStringLiteral("ы");
        said[0][0] = said.at(0).at(0).toUpper();
        const QString text = QLatin1Char(' ') + said.join(QLatin1Char(' ')) + QLatin1Char('.');
        // Counts the leading space and the full stop too, in UTF-16 units and not in the bytes
        // written.
        chars += text.size();
        const double start = at;
        // Each word takes 0.42 s, and a pause of 0 to 0.99 s follows: ten words from 0 end between
        // 4.20 and 5.19. The next segment starts exactly there, and the last one may run past
        // `seconds`.
        at += count * 0.42 + (random() % 100) / 100.0;
        segments += "{\"start\":" + QByteArray::number(start, 'f', 2) + ",\"end\":" + QByteArray::number(at, 'f', 2)
                    + ",\"text\":" + jsonString(text) + ",\"speaker\":\"SPEAKER_0" + QByteArray::number(speaker) + '"';
        if (wordTimes) {
            segments += ",\"words\":[";
            double t = start;
            for (int w = 0; w < count; ++w) {
                if (w > 0)
                    segments += ',';
                // Words are 0.38 s long on a 0.42 s grid, so they never overlap and the last ends
                // inside its segment: of ten from 0, it runs from 3.78 to 4.16. The digit added to
                // 0.9 gives scores from 0.90 to 0.99.
                segments += "{\"word\":" + jsonString(QLatin1Char(' ') + said.at(w)) + ",\"start\":"
                            + QByteArray::number(t, 'f', 2) + ",\"end\":" + QByteArray::number(t + 0.38, 'f', 2)
                            + ",\"score\":0.9" + QByteArray::number(int(random() % 10)) + '}';
                t += 0.42;
            }
            segments += ']';
        }
        segments += '}';
        // Turns of a few segments each.
        if (random() % 3 == 0)
            speaker = (speaker + 1 + int(random() % (speakers - 1))) % speakers;
    }
    segments += ']';
    if (!writeFile(MeetingFile::segments, segments) || !writeFile(MeetingFile::document, "# " + base.toUtf8() + "\n"))
        return -1;

    if (random() % 10 < 7) {
        QByteArray points, decisions, tasks, questions;
        // The number of entries is drawn in the loop's initialiser, so once; in the condition it
        // would be drawn again on every pass. Here it is 3 to 5, while the lists below can stay
        // empty.
        for (int k = 0, n = 3 + int(random() % 3); k < n; ++k)
            points += (k ? "," : "") + jsonString(QStringLiteral("SPEAKER_00 ") + sentence(random, 6 + int(random() % 8)));
        for (int k = 0, n = int(random() % 3); k < n; ++k)
            decisions += (k ? "," : "") + jsonString(sentence(random, 5 + int(random() % 6)));
        // The QByteArray is needed because two plain C strings cannot be added; the loops around
        // it have one from jsonString on the right.
        for (int k = 0, n = int(random() % 4); k < n; ++k)
            tasks += QByteArray(k ? "," : "") + "{\"who\":\"SPEAKER_0" + QByteArray::number(k % speakers)
                     + "\",\"what\":" + jsonString(sentence(random, 4 + int(random() % 5))) + '}';
        for (int k = 0, n = int(random() % 3); k < n; ++k)
            questions += (k ? "," : "") + jsonString(sentence(random, 5 + int(random() % 5)));
        const QByteArray summary = "{\"title\":" + jsonString(pick(subjects, random) + QStringLiteral(": ") + pick(stems, random) + QStringLiteral("ы"))
                                   + ",\"speakers\":[],\"short\":[" + points + "],\"decisions\":[" + decisions
                                   + "],\"tasks\":[" + tasks + "],\"open_questions\":[" + questions + "]}";
        if (!writeFile(MeetingFile::summary, summary))
            return -1;
    }
    if (random() % 10 == 0) {
        QString notes;
        for (int k = 0, n = 1 + int(random() % 4); k < n; ++k)
            notes += QStringLiteral("- ") + sentence(random, 4 + int(random() % 10)) + QLatin1Char('\n');
        if (!writeFile(MeetingFile::notes, notes.toUtf8()))
            return -1;
    }
    // The sound of the last year's meetings: one of a few small real files, linked.
    if (i < 2000) {
        // These are hard links, so the meetings share the bytes of three files and a change made
        // in place would reach all of them. The cache and the library must be on one file system,
        // and the name must still be free.
        const QByteArray from = QFile::encodeName(audio.at(i % audio.size()));
        const QByteArray to = QFile::encodeName(folder + QLatin1Char('/') + MeetingFile::audio);
        if (::link(from.constData(), to.constData()) != 0)
            return -1;
    }
    return chars;
}

} // namespace

QString cacheFolder()
{
    // The version is part of the path, so raising it starts an empty cache beside the old one.
    return QDir::temp().filePath(QStringLiteral("talvoren-libraryscale-v%1").arg(generatorVersion));
}

// The library of `count` meetings, written unless an earlier run left it complete.
std::optional<Generated> library(int count)
{
    const QString cache = cacheFolder();
    Generated out;
    out.root = cache + QStringLiteral("/library-%1").arg(count);
    out.meetings = count;
    // Counts the numbers below `count` that leave 17 when divided by 250: 17 meetings give 249 /
    // 250 = 0, 18 give 1, and 268 give 2.
    out.withWord = (count + wordEvery - 1 - 17) / wordEvery;
    const QString done = cache + QStringLiteral("/library-%1.complete").arg(count);
    // Another run writing the same library meanwhile finishes first.
    if (!QDir().mkpath(cache))
        return std::nullopt;
    QLockFile writing(cache + QStringLiteral("/library-%1.lock").arg(count));
    // Zero turns off expiry by age, 30 seconds by default, so a long write does not lose its lock
    // to a waiting run.
    writing.setStaleLockTime(0);
    if (!writing.lock())
        return std::nullopt;
    // Looked at only once the lock is held, so a run that had to wait finds the marker the other
    // one has just written.
    QFile marker(done);
    if (marker.open(QIODevice::ReadOnly)) {
        // Stored without decimals, so a later run may report a slightly different average than the
        // one that wrote the library.
        out.averageChars = marker.readAll().trimmed().toDouble();
        // What an earlier run added and could not take away again goes now.
        const QDir root(out.root);
        // Matches a bare name or one with a plain number, such as "Созвон 2". Generated folders go
        // on with a dotted date and are kept.
        static const QRegularExpression added(QStringLiteral("^(Созвон|Импорт)( \\d+)?$"));
        for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (added.match(name).hasMatch())
                QDir(root.filePath(name)).removeRecursively();
        return out;
    }
    std::printf("writing a library of %d meetings into %s…\n", count, qPrintable(out.root));
    std::fflush(stdout);
    // No marker means that whatever is here may be half written. Clearing it also frees the names
    // that link needs.
    QDir(out.root).removeRecursively();
    QStringList audio;
    for (int k = 0; k < 3; ++k) {
        const QString file = cache + QStringLiteral("/audio-%1.m4a").arg(k);
        // Made under another name first, so a run stopped meanwhile leaves no half a file here.
        const QString part = cache + QStringLiteral("/audio-%1.part.m4a").arg(k);
        // Finished sound files are kept across runs and library sizes; only missing ones are made,
        // with tones of 300, 400 and 500 Hz.
        if (!QFile::exists(file)
            && (!TestAudio::make(part, QStringLiteral("sine=frequency=%1:sample_rate=16000").arg(300 + 100 * k), 6 + 2 * k)
                || !QFile::rename(part, file)))
            return std::nullopt;
        audio << file;
    }
    // Creates the library's root on the way. The folder itself stays empty: the records only name
    // paths in it.
    if (!QDir().mkpath(out.root + QStringLiteral("/Записи")))
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    // Read once, so that all meetings count back from the same day even if midnight passes during
    // the write.
    const QDate today = QDate::currentDate();
    std::vector<int> indexes(count);
    for (int i = 0; i < count; ++i)
        indexes[i] = i;
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    // Blocks until all meetings are done, which is why the lambda may hold references to locals.
    const std::vector<qint64> chars = QtConcurrent::blockingMapped<std::vector<qint64>>(
        &pool, indexes, [&](int i) { return writeMeeting(out.root, i, today, audio); });
    qint64 total = 0;
    // Returning here leaves no marker, so the next run starts again from nothing.
    for (qint64 c : chars) {
        if (c < 0)
            return std::nullopt;
        total += c;
    }
    out.averageChars = double(total) / count;
    std::printf("  written in %.0f s\n", clock.elapsed() / 1000.0);
    // Has to stay the last step, since later runs take the mere presence of this file as proof of
    // a complete library.
    if (!marker.open(QIODevice::WriteOnly) || marker.write(QByteArray::number(out.averageChars, 'f', 0)) <= 0)
        return std::nullopt;
    return out;
}

} // namespace YearsLibrary
