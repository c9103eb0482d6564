#pragma once
// One state of a browser call as the extension posts it to the bridge, and the call log
// (call.jsonl) that a recording keeps of them: one snapshot body per line, exactly the bytes
// the extension sent. The recorder appends lines; the speaker timeline and the library's
// speaker names read them back. Decoding is strict and never throws: a body that breaks the
// schema anywhere, in any participant too, is no snapshot at all. Pure values; any thread.

#include "services/regularfile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct CallSnapshot {
    // The longest body the recorder writes into a call log (a 50-person snapshot is about 5 KB);
    // readers pass over longer lines.
    static constexpr qsizetype longestBody = 64 * 1024;

    struct Participant {
        QString name;
        bool isSelf = false;  // "self": the user of this computer
        bool speaking = false;
        bool muted = false;

        bool operator==(const Participant &) const = default;
        static std::optional<Participant> fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
    };

    std::optional<QString> platform;
    std::optional<QString> url;
    double t = 0;  // milliseconds since 1970-01-01 00:00 UTC, fractions allowed
    QList<Participant> participants;
    std::optional<bool> blind;  // true while the extension cannot see the call

    bool operator==(const CallSnapshot &) const = default;

    static std::optional<CallSnapshot> fromJson(const QJsonValue &value);
    // One body or one line of the call log.
    static std::optional<CallSnapshot> fromJson(const QByteArray &body);
    // Compact, on one line, as the extension posts it.
    QByteArray toJson() const;

    // The snapshots of a call log in file order, skipping empty lines and lines that do not
    // decode. Readers that need time order sort by `t` themselves.
    static QList<CallSnapshot> fromLog(const QByteArray &log);
    // The same for a file, read line by line; one that cannot be read (not a regular file, over
    // RegularFile::callLogLimit) holds no snapshots.
    static QList<CallSnapshot> readLog(const QString &path,
                                       RegularFile::Links links = RegularFile::Links::Follow);
    // Hands each snapshot of the file to `each` in file order, never holding more than one line
    // of it. False when the file could not be read.
    static bool forEachInLog(const QString &path, const std::function<void(CallSnapshot &&)> &each,
                             RegularFile::Links links = RegularFile::Links::Follow);
};
