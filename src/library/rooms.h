#pragma once
// The names the user gave standing rooms: rooms.json in the library root maps a call link's
// room key (Meeting::room) to its name, and every meeting of that room takes the name as its
// title. The store keeps the map and renames everywhere (Library::rename, rooms.cpp); the file
// functions here touch no store state and run on any thread.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace Rooms {

// "<root>/rooms.json".
QString file(const QString &root);
// The map in `path`; empty when the file is missing or holds nothing but white space. A file that
// is there but is no object of texts (not JSON, not UTF-8, over the limit, no regular file) is
// empty too, and `problem` gets why in words for the log: it still holds the names the user
// gave, so it must not be written over.
QMap<QString, QString> read(const QString &path, std::optional<QString> *problem = nullptr);
// The file's bytes for `rooms`.
QByteArray toJson(const QMap<QString, QString> &rooms);
// Replaces the file in one step, so a crash mid-write cannot cost every room its name. False
// with the reason when it cannot be written.
bool write(const QString &path, const QMap<QString, QString> &rooms, QString *reason = nullptr);

} // namespace Rooms
