#pragma once
// Meetings and turns for the clip tests, the gallery and the benchmark: a turn built from its
// text and word times, a meeting folder holding it (with audio.m4a, real or an empty stand-in),
// and measures of fixed widths so that layouts do not depend on a font.

#include "clips/cliplayout.h"
#include "library/turns.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class EditableMeeting;

namespace ClipFixture {

// A turn of `text` whose words start at `times`; `phrases` are the character offsets of the
// segments after the first, each starting at the time of the word there.
Turn turn(qsizetype id, const QString &text, const QList<double> &times,
          const std::optional<QString> &speaker = QStringLiteral("SPEAKER_00"), const QList<qsizetype> &phrases = {});

// `count` words "а" one `step` apart from `start`.
Turn evenTurn(qsizetype id, int count, double step, double start = 0);

// A meeting in `folder` (made when missing), recorded on 5 March 2025 at 12:00, with `turns`
// and `slots` as its colour slots. With `audio` false there is no audio.m4a; otherwise an empty
// one stands in unless the folder already holds one.
std::unique_ptr<EditableMeeting> meeting(const QString &folder, const QList<Turn> &turns,
                                         const QHash<QString, int> &slots = {}, bool audio = true);

// Every word `perCharacter` × size / 70 points wide per character, a space size / 4.
ClipLayout::Measure proportional(double perCharacter = 30);

// Words of the widths given, at any size; a word not listed is `otherwise` wide.
ClipLayout::Measure fixed(const QHash<QString, double> &widths, double space, double otherwise = 10);

} // namespace ClipFixture
