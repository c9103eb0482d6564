#pragma once
// src/library: the meeting library. A meeting is one folder directly inside the library root,
// shared by three writers: the application (meta.json, notes.md), the transcription engine
// (segments.json, summary.json, meeting.md, audio.m4a) and the recorder (speakers.json,
// call.jsonl). This header holds the records read from and written to those files. They are
// plain values with strict readers: a file that breaks a presence or type rule reads as
// nothing at all, never as a partial record, and no reader throws or crashes on bad input.
// Every file is read through RegularFile: only a regular file within the limit of its kind,
// never waiting on a FIFO or reading a huge file whole; anything else reads as unreadable.
// The readers touch only the files they are given and may run on any thread; the `Meeting`
// objects built from them (meeting.h) live on the GUI thread.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class NewFile;

// The fixed names of the files of a meeting folder.
namespace MeetingFile {
inline const QString meta = QStringLiteral("meta.json");
inline const QString segments = QStringLiteral("segments.json");
inline const QString summary = QStringLiteral("summary.json");
inline const QString notes = QStringLiteral("notes.md");
inline const QString document = QStringLiteral("meeting.md");
inline const QString audio = QStringLiteral("audio.m4a");
inline const QString speakers = QStringLiteral("speakers.json");
inline const QString callLog = QStringLiteral("call.jsonl");
} // namespace MeetingFile

// Replaces the file at `path` with `bytes` in one step: a reader sees the old bytes or the new
// ones, and a write that cannot complete, a full disk included (told at the write, the sync or
// the close), leaves the old file as it was.
// False with the system's reason in `reason` when it fails (WriteReason::of() says it to the
// person).
// Once the program quits, a replacement asked for on the GUI thread (notes saved as the page
// goes, a glossary entry that follows a correction, a record) runs on a worker and is waited for
// only as long as the quit lets work finish (Quitting::finishBy()): one that a slow disk holds
// longer is given up whole, the file left as it was, and fails with `givenUpAtQuit` as its reason.
bool replaceFile(const QString &path, const QByteArray &bytes, QString *reason = nullptr);
inline const QString givenUpAtQuit = QStringLiteral("программа закрывается");
// The same in two steps, so that an edit that writes two files has both written before either
// changes: write() puts the new bytes beside the file, commit() puts them in its place. Dropped
// before commit(), it leaves the file as it was.
class PendingFile {
public:
    explicit PendingFile(const QString &path);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // False with the system's reason when the file may not be replaced or `bytes` cannot all be
    // written.
    bool write(const QByteArray &bytes, QString *reason = nullptr);
    // False with the system's reason when the written bytes cannot take the file's place: the
    // disk refused them at the sync or the close, or the new file could not take its name. False
    // with no reason when `stop` is asked by the time the new file is synced.
    bool commit(QString *reason = nullptr, const std::stop_token &stop = {});

private:
    QString m_path;
    std::unique_ptr<NewFile> m_file;
};
// Why the file at `path`, being there, may not be replaced (immutable, read-only), in the
// system's words and without the path; none when nothing stops it.
std::optional<QString> replaceRefusal(const QString &path);

// The application's own record of a meeting (meta.json). Members it does not know are dropped
// on the next write: the application is this file's only writer.
struct Meta {
    QString source;                 // absolute path of the audio file the meeting was made from
    QDateTime addedAt;              // UTC, whole seconds once it has been through a file
    QMap<QString, QString> names;   // speaker label -> the name the user gave
    QSet<QString> doneTasks;        // `what` texts of the tasks marked done
    std::optional<QString> link;
    std::optional<QString> app;
    std::optional<QString> title;
    std::optional<QString> exported;
    std::optional<bool> fresh;

    bool operator==(const Meta &) const = default;

    static std::optional<Meta> fromJson(const QJsonValue &value);
    static std::optional<Meta> fromJson(const QByteArray &data);
    // When a file is there but gives no record (not a regular file, too large, unreadable, not
    // JSON, not a record), `refusal` gets the reason in words for the log; a missing file
    // leaves it as it was.
    static std::optional<Meta> read(const QString &path, QString *refusal = nullptr);

    // Pretty-printed UTF-8 with sorted keys, unescaped slashes and UTC dates to the second.
    // None when `addedAt` is not a valid date, which no file could hold.
    std::optional<QByteArray> toJson() const;
    // Replaces the file in one step: a reader sees the old bytes or the new ones, and a write
    // that cannot complete leaves the old file as it was. The error text is the user's, its
    // reason in their words; the log has the system's (Log::refused()).
    bool write(const QString &path, QString *error = nullptr) const;
};

// A moment as meta.json stores it: "2025-03-12T14:05:33Z".
namespace MetaDate {
std::optional<QDateTime> parse(const QString &text);
QString format(const QDateTime &date);
} // namespace MetaDate

struct Phrase;

// One element of segments.json. `raw` is the parsed object, so that the application's rewrite
// keeps every member the engine wrote that this record does not name.
struct Segment {
    struct Word {
        QString word;
        std::optional<double> start;
        std::optional<double> end;
        QJsonObject raw;

        static std::optional<Word> fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
    };

    double start = 0;
    double end = 0;
    QString text;
    std::optional<QString> speaker;
    QList<Word> words;  // empty when the engine gave none
    QJsonObject raw;

    static std::optional<Segment> fromJson(const QJsonValue &value);
    // A segment with the light reading's fields and no words.
    static Segment fromPhrase(const Phrase &phrase);
    QJsonObject toJson() const;

    // The whole array in file order, or none when any element fails its record.
    static std::optional<QList<Segment>> listFromJson(const QByteArray &data);
    // `refusal` as for Meta::read().
    static std::optional<QList<Segment>> read(const QString &path, QString *refusal = nullptr);
    // The same reading one segment at a time: `take` gets each segment in file order while only
    // that element of the file stands parsed, so a reader that keeps less than whole segments
    // holds less than the file's parsed tree. False, with `refusal` as for read(), when the file
    // gives no list or `stop` was asked; `take` may have had some segments by then.
    static bool eachFromJson(const QByteArray &data, const std::function<void(Segment &&)> &take,
                             QString *refusal = nullptr, const std::stop_token &stop = {});
    static bool readEach(const QString &path, const std::function<void(Segment &&)> &take,
                         QString *refusal = nullptr, const std::stop_token &stop = {});
    // Compact JSON, as the application rewrites the file.
    static QByteArray listToJson(const QList<Segment> &segments);
};

// The light reading of a segments.json element: `words` is not looked at, so a malformed
// member there does not spoil it.
struct Phrase {
    double start = 0;
    double end = 0;
    QString text;
    std::optional<QString> speaker;

    static std::optional<Phrase> fromJson(const QJsonValue &value);
    // Read one element at a time, as Segment::readEach() reads; none also once `stop` is asked.
    static std::optional<QList<Phrase>> listFromJson(const QByteArray &data, const std::stop_token &stop = {});
    static std::optional<QList<Phrase>> read(const QString &path, const std::stop_token &stop = {});
};

// The engine's summary (summary.json, snake_case keys). Read whole or not at all.
struct Summary {
    struct Guess {
        QString label;
        std::optional<QString> name;
        QString evidence;

        bool operator==(const Guess &) const = default;
        static std::optional<Guess> fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
    };
    struct ActionItem {
        QString who;
        QString what;
        std::optional<QString> due;

        bool operator==(const ActionItem &) const = default;
        static std::optional<ActionItem> fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
    };

    QString title;
    QList<Guess> speakers;
    QStringList shortPoints;  // "short"; a C++ keyword otherwise
    QStringList decisions;
    QList<ActionItem> tasks;
    QStringList openQuestions;
    QJsonObject raw;

    static std::optional<Summary> fromJson(const QJsonValue &value);
    static std::optional<Summary> fromJson(const QByteArray &data);
    // `refusal` as for Meta::read().
    static std::optional<Summary> read(const QString &path, QString *refusal = nullptr);
    QJsonObject toJson() const;
};

// What the library reads of a recording's speaker timeline (speakers.json): only `me`.
struct Tile {
    std::optional<QString> me;  // the user's own name in the call; may be empty

    static std::optional<Tile> fromJson(const QJsonValue &value);
    static std::optional<Tile> fromJson(const QByteArray &data);
    static std::optional<Tile> read(const QString &path);
};
