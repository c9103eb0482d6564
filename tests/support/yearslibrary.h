#pragma once
// A library like a user's after years of meetings, for the benchmarks: eight recorded calls a
// working day going back from today, each processed, with a transcript of five minutes to two and
// a half hours of speech (about 23,700 characters on average) in segments of several speakers,
// word times on the last year's, a summary on most, speaker names and notes on some, and the
// sound of the last year's (small real audio files). A library is written once and kept in the
// temporary folder under a name that holds its size and the generator's version, so later runs
// start at once.

#include <QString>

#include <optional>

namespace YearsLibrary {

// One meeting in this many speaks of the rare word (as "криптовалюты").
constexpr int wordEvery = 250;
inline const QString rareWord = QStringLiteral("криптовалют");

struct Generated {
    QString root;
    int meetings = 0;
    // How many meetings speak of the rare word.
    int withWord = 0;
    double averageChars = 0;
};

// Where the libraries and the sound files their meetings share are kept.
QString cacheFolder();

// The library of `count` meetings, written unless an earlier run left it complete; what a run
// added to it and could not take away again goes. None when a file cannot be written.
std::optional<Generated> library(int count);

} // namespace YearsLibrary
