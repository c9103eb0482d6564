#include "library/transcriptsearch.h"

#include "library/indexcache.h"
#include "library/libraryscan.h"
#include "services/quitting.h"

#include <QFileInfo>

#include <limits>

namespace TranscriptSearch {

namespace {

// The snippet of the first match in the cache's parts of one text. The outer none: the cache
// could not give the text (it has none, or a part is missing or broken), so it is read elsewhere.
std::optional<std::optional<TextSearch::Snippet>> scanParts(IndexCache &cache, const QString &name,
                                                            const QString &query, int before, int after)
{
    const QString needle = TextSearch::foldYo(query);
    if (needle.isEmpty())
        return std::optional<TextSearch::Snippet>();
    // Each part ends where a word ends, so the text read so far finds what the whole would find
    // in it, graphemes and cases alike.
    // The first part alone, which a word most texts hold is found in, then the second, then the
    // rest at once, with one lookup.
    QString text;
    QString folded;
    bool whole = false;
    QList<QByteArray> waiting;
    bool waitingLast = false;
    int next = 0;
    const auto more = [&] {
        if (waiting.isEmpty()) {
            if (whole)
                return false;
            const std::optional<IndexCache::StoredParts> stored =
                cache.textParts(name, next, next < 2 ? 1 : std::numeric_limits<int>::max());
            if (!stored)
                return false;
            waiting = stored->parts;
            waitingLast = stored->last;
            next += int(waiting.size());
        }
        const std::optional<QString> part = IndexCache::uncompress(waiting.takeFirst());
        if (!part)
            return false;
        text += *part;
        folded += TextSearch::foldYo(*part);
        whole = waiting.isEmpty() && waitingLast;
        return true;
    };
    if (!more())
        return std::nullopt;

    std::optional<TextRange> match;
    qsizetype from = 0;
    while (!(match = TextSearch::firstMatch(folded, needle, from)) && !whole) {
        // A match that ends in the next part begins no earlier than this.
        from = std::max<qsizetype>(0, folded.size() - needle.size() + 1);
        if (!more())
            return std::nullopt;
    }
    if (!match)
        return std::optional<TextSearch::Snippet>();
    // The snippet may reach into the parts after the match.
    for (;;) {
        qsizetype end = 0;
        const TextSearch::Snippet piece = TextSearch::snippetAround(text, *match, before, after, &end);
        if (end < text.size() || whole)
            return std::optional(piece);
        if (!more())
            return std::nullopt;
    }
}

} // namespace

Found scan(const Pending &pending, const QString &query, int before, int after, IndexCache *cache)
{
    if (pending.text)
        return Found{pending.folder, TextSearch::snippet(*pending.text, query, before, after)};
    if (cache)
        if (auto found = scanParts(*cache, QFileInfo(pending.folder).fileName(), query, before, after))
            return Found{pending.folder, *found};
    if (const std::optional<QString> text = LibraryScan::searchText(pending.folder))
        return Found{pending.folder, TextSearch::snippet(*text, query, before, after)};
    return Found{pending.folder, std::nullopt};
}

QList<Found> scanEach(const QList<Pending> &pending, const QString &query, int before, int after, IndexCache *cache,
                      const std::function<void()> &starting)
{
    QList<Found> out;
    out.reserve(pending.size());
    for (const Pending &one : pending) {
        if (Quitting::hasBegun()) {
            out.append({one.folder, std::nullopt});
            continue;
        }
        if (starting)
            starting();
        out.append(scan(one, query, before, after, cache));
    }
    return out;
}

} // namespace TranscriptSearch
