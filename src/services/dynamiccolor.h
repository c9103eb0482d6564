#pragma once
// Colours with a light and a dark value, below every layer that draws: the model hands out a
// speaker's colour pair and the interface resolves it against the scheme in effect. The
// interface's theme says which scheme that is (GUI thread only).

#include <QColor>

#include <array>

// A colour with one 0xRRGGBB value for light and one for dark (the top byte is ignored).
struct DynamicColor {
    quint32 light;
    quint32 dark;

    static DynamicColor dynamic(quint32 light, quint32 dark) { return {light, dark}; }
    bool operator==(const DynamicColor &) const = default;
    QColor resolve(bool darkScheme) const;
    // Resolved against the scheme in effect now.
    QColor current() const;

    // Set by the theme whenever it applies an appearance.
    static void setDarkInEffect(bool dark);
    static bool darkInEffect();
};

namespace Color {

// The number of speaker colours; the model's colour slots index this palette.
inline constexpr int speakerColorCount = 8;
const std::array<DynamicColor, speakerColorCount> &speakers();

// The application's accent ("AccentColor" of the asset catalogue): the palette's highlight and
// every accent-coloured text, bar and button. Defined here and nowhere else.
const DynamicColor &accent();

// The neutral gray of a speaker without a colour of their own (no label, or no slot).
const DynamicColor &gray();

} // namespace Color
