#pragma once
// The transcript side of the search over all meetings: whether one meeting's transcript holds a
// query, and the snippet around its first match. The text is the one the meeting holds, else the
// one the library's index cache keeps, read a part at a time and only as far as the first match
// and its snippet reach (a word most meetings hold is found in the first part), else the one its
// segments.json gives as the index makes it. The matcher (TextSearch) decides every hit; the
// cache's signatures (IndexCache::mayHold) only spare the texts that cannot hold the query.
// Any thread; touches no meeting.

#include "library/textsearch.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class IndexCache;

namespace TranscriptSearch {

// One transcript to check: a text the meeting holds, or only the meeting's folder.
struct Pending {
    QString folder;
    std::optional<QString> text;
};

struct Found {
    QString folder;
    std::optional<TextSearch::Snippet> snippet;
};

// The snippet (TextSearch::snippet with `before` and `after`) of the first match of `query` in
// the transcript of `pending`; none when it holds no match or no transcript can be read.
Found scan(const Pending &pending, const QString &query, int before, int after, IndexCache *cache = nullptr);

// scan() of each of `pending`, in order; `starting` (tests) is called before each. Once the
// program quits, those still to come are passed over without a snippet.
QList<Found> scanEach(const QList<Pending> &pending, const QString &query, int before, int after, IndexCache *cache,
                      const std::function<void()> &starting = {});

} // namespace TranscriptSearch
