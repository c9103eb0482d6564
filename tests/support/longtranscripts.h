#pragma once
// segments.json files far longer than a usual meeting's, written straight to disk for the quit
// tests and the memory benchmark. Each is written in pieces, so making one costs little memory.

#include <QString>

namespace LongTranscripts {

// Two thousand segments of a thousand engine words each, under the text "t": no word the engine
// heard is a word of the text. About 59 MB.
bool writeMismatched(const QString &path);

// Two million words in ten thousand segments of three speakers taking turns, each word with a
// start and every tenth with an end: about 60 MB, inside the 64 MiB a transcript may take.
bool writeTwoMillionWords(const QString &path);

// Three hours of talk as the engine writes it: about 30,000 words in 2,400 segments of two
// speakers, every word with its start, end and score.
bool writeThreeHours(const QString &path);

// Languages written without blanks between words.
enum class Unspaced { Chinese, Thai };

// Two hours of talk in such a language: 400 short turns of two speakers taking turns, about
// 36,000 characters, and as turn `longTurn` one phrase of 300,000 characters without a blank,
// Chinese with its own commas and full stops, Thai as it is written, without them, after a
// dozen words of its own that stand apart.
inline constexpr int longTurn = 2;
bool writeUnspaced(const QString &path, Unspaced language);

} // namespace LongTranscripts
