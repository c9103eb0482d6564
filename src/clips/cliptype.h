#pragma once
// The clip's type faces. Which cuts are valid depends on how wide their words are, so
// the faces are fixed font files loaded by path, never what fontconfig would choose, and they
// are measured and outlined without hinting from their design units: a word is exactly as wide
// at every size and scale and on every machine. Each thread keeps its own fonts, so any thread
// may measure and outline.

#include <QPainterPath>
#include <QString>

#include <optional>

namespace ClipType {

enum class Face {
    Words,    // the caption's words: serif regular
    Brand,    // the product name under the card: serif bold
    Name,     // the speaker's name: sans bold, standing for a semibold
    Caption,  // date and time code: sans regular
};

// The font file of `face`.
QString file(Face face);

// The typographic width of `text` set in `face` at `size` points, kerning and ligatures
// included; none when the face's file cannot be read.
std::optional<double> width(const QString &text, Face face, double size);

// The outline of `text` in `face` at `size`, with its baseline origin at (0, 0) and y down;
// empty when the face's file cannot be read.
QPainterPath path(const QString &text, Face face, double size);

// `text` when it is at most `room` wide at `size`; otherwise its longest beginning, whole
// characters only and trailing blanks dropped, followed by "…", that fits (just "…" when none
// does).
QString elided(const QString &text, Face face, double size, double room);

} // namespace ClipType
