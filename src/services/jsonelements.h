#pragma once
// A JSON array read one element at a time. Each element is parsed alone, by Qt's own reader and
// under the same rules as a whole document, and handed over while only it stands parsed in
// memory: a file of millions of small objects never becomes one parsed tree, which takes about
// ten times the file. Any thread.

#include <QByteArray>
#include <QJsonValue>

#include <functional>
#include <stop_token>

namespace JsonElements {

enum class Outcome {
    Taken,    // one JSON array, and every element was taken
    Refused,  // JSON, but not an array, or an element was refused
    NotJson,  // not JSON at all
    Stopped,  // `stop` was asked before the end
};

// Hands each element of the top-level array in `json` to `take`, in order. Once `take` refuses
// one (answers false) it is not called again, and the rest is only checked to be JSON. Bytes
// that are JSON but no array are checked whole, the one case that parses them at once. `stop` is
// asked before every element.
Outcome each(const QByteArray &json, const std::function<bool(const QJsonValue &)> &take,
             const std::stop_token &stop = {});

} // namespace JsonElements
