#pragma once
// A meeting's change to the index cache as the index makes it once it has read a segments.json
// that gives `text`: for tests that fill the cache without a library scan.

#include "library/indexcache.h"

#include <QString>

inline IndexCache::Change storedTranscript(const QString &folder, const QString &text)
{
    IndexCache::Change change;
    change.folder = folder;
    change.segmentsRead = true;
    change.entry.segmentsKey = "key";
    change.entry.transcript = true;
    change.text = text;
    return change;
}
