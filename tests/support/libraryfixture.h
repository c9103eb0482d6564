#pragma once
// Meeting folders as the application and the engine leave them, written straight into a library
// root for the tests, the gallery and the benchmarks: meta.json, and for a processed meeting its
// segments, summary and meeting.md, with notes when given.

#include "library/library.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct MeetingSpec {
    QString folder;            // the folder's name under the root
    QDateTime date;            // when the meeting took place (kept as addedAt)
    std::optional<QString> title;
    std::optional<QString> link;
    std::optional<QString> app;
    QMap<QString, QString> names;
    bool fresh = false;
    // Processed: segments, summary and meeting.md are written.
    bool done = true;
    // Each speaker's label and seconds of talk; the segments take turns until each has talked
    // this long, without word lists.
    QList<std::pair<QString, double>> speakers;
    QString summaryTitle;
    QStringList shortPoints;
    // The summary's tasks, each for its first speaker.
    QStringList tasks;
    QString notes;
};

namespace LibraryFixture {

// Writes the folder; false when a file cannot be written.
bool write(const QString &root, const MeetingSpec &spec);

// Two processed meetings of one speaker: "older", two days old, and "long", a day old, which a
// window opens on. The path of "long"; none when a file cannot be written.
std::optional<QString> writeOlderAndNewest(const QString &root);

// Options of a library over `root` that keeps all audio and knows the user by `fullUserName`.
LibraryOptions options(const QString &root, const QString &fullUserName = QStringLiteral("Тест Тестов"));

// Every file under `root` with its contents, by its path under `root`. The root's own path
// inside a file reads "<root>", so that a library and its moved self compare equal when the
// records of its own recordings were re-pointed.
QMap<QString, QByteArray> files(const QString &root);

// A library (not a test run: it scans) that has listed its meetings and read their durations
// when this returns; none when the scan does not end in time.
std::unique_ptr<Library> open(const LibraryOptions &options);

} // namespace LibraryFixture
