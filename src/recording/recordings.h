#pragma once
// Where recordings live on disk and what they are called. The recordings folder lies directly
// in the library root and is named in the application's language ("Записи", "Recordings", …);
// an existing entry of any of the six names is reused. A recording is a folder in it named
// "<call word> <date> <time>" ("Созвон 05.03.2026 14-07-09", "Call 2026-03-05 14-07-09")
// holding "system.aac", "mic.aac", "call.jsonl" and the lock file ".writing"; its hand-over
// leaves "<name>.m4a" with "<name>.speakers.json" and "<name>.call.jsonl" beside it.
//
// Pure functions over names, plus a few that look at the disk (`recordingsFolder`,
// `freeName`, `makeFolder`, `remove`); any thread.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace Recordings {

// Language code to the recordings folder's name, and to the word that begins a recording's name.
const QMap<QString, QString> &folderNames();
const QMap<QString, QString> &callWords();

// The language code of a locale name ("ru_RU" gives "ru"); "en" when it has none.
QString language(const QString &localeName);

// The recordings folder in `root` for `language`: the language's own name, unless an entry of
// the own name or of one of the six names (in sorted order) already exists there, folder or
// file, in which case the first such entry. Looks only at which names exist.
QString recordingsFolder(const QString &root, const QString &language);

// The recording name of `date` in local time, with ASCII digits.
QString name(const QDateTime &date, const QString &language);

// The start a recording name gives: its last 19 characters read as "dd.MM.yyyy HH-mm-ss", else
// as "yyyy-MM-dd HH-mm-ss", in local time; none when neither fits.
std::optional<QDateTime> date(const QString &name);

// The name of a recording that starts at `date` in `recordings`: `date`'s own, or, when a
// folder or a "<name>.m4a" of that name is there already (a recording of the same second), the
// first later second whose name is free. Names have a resolution of one second, and a second
// recording must never write into the first one's folder or overwrite its mixed file.
QString freeName(const QString &recordings, const QDateTime &date, const QString &language);

// Makes the folder of a recording that starts at `date` under the name `freeName` gives: the
// recordings folder and its parents as needed, then the recording's own folder exclusively. A
// name another program takes meanwhile (a second copy of the program starting in the same
// second) moves the attempt on to the next free second, so two recordings never share a folder.
// The folder's path; an empty path and the system's reason in `failure` when none can be made.
QString makeFolder(const QString &recordings, const QDateTime &date, const QString &language, QString *failure);

// The files that a recording folder can hold of the recorder's own, in no particular order.
QStringList ownFiles();

// The mixed file of a recording folder: "<name>.m4a" beside the folder.
QString mixedFile(const QString &folder);

// The call log of the recording in `folder`: its own "call.jsonl", or, when a hand-over whose
// record the library refused has already moved it, "<name>.call.jsonl" beside the mixed file (a
// regular file, never a link); the folder's own when neither is there.
QString callLog(const QString &folder);

// Deletes the recorder's own files from `folder` (never anything else, never through a symbolic
// link) and then the folder when that left it empty. Failures are ignored; true when the folder
// is gone.
bool remove(const QString &folder);

} // namespace Recordings

// The recordings folder of one run: worked out at its first use, on whichever thread, and fixed
// for the rest of the run even when the library root moves.
class RecordingsFolder {
public:
    RecordingsFolder(QString root, QString language) : m_root(std::move(root)), m_language(std::move(language)) {}

    QString get();

private:
    std::mutex m_mutex;
    QString m_root;
    QString m_language;
    std::optional<QString> m_folder;
};
