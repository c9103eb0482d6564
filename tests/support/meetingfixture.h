#pragma once
// Processed meetings for tests, the gallery and benchmarks: a folder with meeting.md and a
// segments.json whose words carry times, read back into a Meeting as the library would.

#include "library/formats.h"

#include <QList>
#include <QString>

namespace MeetingFixture {

// A few turns of a Russian working meeting by two speakers, one long enough for paragraphs,
// naming "Kubernetes" and "Постгрес" for a glossary to tint.
QList<Segment> conversation();

// One turn by `speaker` (none: nobody was found speaking) from `start`, its words following each
// other every 0.36 s.
Segment turn(const std::optional<QString> &speaker, const QString &text, double start);

// `turns` turns of about `wordsPerTurn` words by `speakers` speakers, one word every 0.36 s,
// deterministic for a seed.
QList<Segment> generated(int turns, int wordsPerTurn, int speakers, unsigned seed);

// Writes segments.json and meeting.md into `folder` (made when missing).
bool write(const QString &folder, const QList<Segment> &segments);

} // namespace MeetingFixture
