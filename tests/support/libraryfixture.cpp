#include "libraryfixture.h"

#include "library/meeting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

namespace LibraryFixture {

bool write(const QString &root, const MeetingSpec &spec)
{
    const QString folder = root + QLatin1Char('/') + spec.folder;
    if (!QDir().mkpath(folder))
        return false;
    Meta meta;
    meta.source = folder + QStringLiteral("/recording.m4a");
    meta.addedAt = spec.date.toUTC();
    meta.title = spec.title;
    meta.link = spec.link;
    meta.app = spec.app;
    meta.names = spec.names;
    if (spec.fresh)
        meta.fresh = true;
    if (!meta.write(folder + QLatin1Char('/') + MeetingFile::meta))
        return false;
    if (!spec.notes.isEmpty() && !writeFile(folder + QLatin1Char('/') + MeetingFile::notes, spec.notes.toUtf8()))
        return false;
    if (!spec.done)
        return true;

    // The speakers take turns of up to 20 seconds until each has talked as long as asked.
    QJsonArray segments;
    QList<double> left;
    for (const auto &speaker : spec.speakers)
        left << speaker.second;
    double at = 0;
    for (bool more = true; more;) {
        more = false;
        for (qsizetype i = 0; i < spec.speakers.size(); ++i) {
            if (left.at(i) <= 0)
                continue;
            const double take = qMin(20.0, left.at(i));
            left[i] -= take;
            segments.append(QJsonObject{{"start", at},
                                        {"end", at + take},
                                        {"text", QStringLiteral("Обсуждаем план на неделю и сроки релиза")},
                                        {"speaker", spec.speakers.at(i).first}});
            at += take;
            more = true;
        }
    }
    QJsonArray points;
    for (const QString &point : spec.shortPoints)
        points.append(point);
    QJsonArray tasks;
    for (const QString &task : spec.tasks)
        tasks.append(QJsonObject{{"who", spec.speakers.isEmpty() ? QString() : spec.speakers.first().first},
                                 {"what", task}});
    const QJsonObject summary{{"title", spec.summaryTitle.isEmpty() ? spec.folder : spec.summaryTitle},
                              {"speakers", QJsonArray()},
                              {"short", points},
                              {"decisions", QJsonArray()},
                              {"tasks", tasks},
                              {"open_questions", QJsonArray()}};
    return writeFile(folder + QLatin1Char('/') + MeetingFile::segments, QJsonDocument(segments).toJson(QJsonDocument::Compact))
        && writeFile(folder + QLatin1Char('/') + MeetingFile::summary, QJsonDocument(summary).toJson())
        && writeFile(folder + QLatin1Char('/') + MeetingFile::document, "# " + spec.folder.toUtf8() + "\n");
}

QMap<QString, QByteArray> files(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        out.insert(path.mid(root.size()), bytes.replace(root.toUtf8() + '/', "<root>/"));
    }
    return out;
}

LibraryOptions options(const QString &root, const QString &fullUserName)
{
    LibraryOptions options;
    options.root = root;
    options.fullUserName = fullUserName;
    options.keepAudioDays = [] { return qint64(0); };
    return options;
}

std::unique_ptr<Library> open(const LibraryOptions &options)
{
    auto library = std::make_unique<Library>(options);
    if (!QTest::qWaitFor([&] { return library->isLoaded(); }, 10000))
        return nullptr;
    // The index (speakers, durations) comes a moment after the listing.
    (void)QTest::qWaitFor([&] { return library->isIndexed(); }, 10000);
    return library;
}

std::optional<QString> writeOlderAndNewest(const QString &root)
{
    MeetingSpec older;
    older.folder = QStringLiteral("older");
    older.date = QDateTime::currentDateTime().addDays(-2);
    older.speakers = {{QStringLiteral("SPEAKER_00"), 60}};
    MeetingSpec newest = older;
    newest.folder = QStringLiteral("long");
    newest.date = QDateTime::currentDateTime().addDays(-1);
    if (!write(root, older) || !write(root, newest))
        return std::nullopt;
    return QDir(root).filePath(newest.folder);
}

} // namespace LibraryFixture
