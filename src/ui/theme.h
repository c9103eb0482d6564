#pragma once
// The one source of the application's look: paper-and-ink colours with a light and a dark
// value each, eight speaker colours, three brand colours and four named fonts. Views take
// colours by name and resolve them against the scheme in effect, so switching between light
// and dark recolours everything. Used on the GUI thread only.

#include "library/speakers.h"
#include "services/appearance.h"

#include <QColor>
#include <QFont>
#include <QPalette>

#include <array>

// A colour with one 0xRRGGBB value for light and one for dark (the top byte is ignored).
struct DynamicColor {
    quint32 light;
    quint32 dark;

    static DynamicColor dynamic(quint32 light, quint32 dark) { return {light, dark}; }
    QColor resolve(bool darkScheme) const;
    // Resolved against the scheme in effect now.
    QColor current() const;
};

namespace Color {

const DynamicColor &paper();
const DynamicColor &sheet();
const DynamicColor &ink();
const DynamicColor &inkSoft();
const DynamicColor &inkFaint();
const DynamicColor &rule();
const DynamicColor &well();
const DynamicColor &recording();
const DynamicColor &success();
const DynamicColor &warning();
const std::array<DynamicColor, Speakers::colorCount> &speakers();

const QColor &brandBlue();
const QColor &brandOrange();
const QColor &brandPurple();

} // namespace Color

namespace Font {

const QFont &reading();
const QFont &pageTitle();
const QFont &meetingTitle();
const QFont &blockTitle();

} // namespace Font

namespace Theme {

// Whether dark colours are in effect.
bool isDark();

// The application palette for one scheme, built from the named colours.
QPalette palette(bool darkScheme);

// Applies the setting to the whole application: Fusion style and our palette. For
// `System` the desktop's preference decides (see SystemScheme), and keeps deciding.
void apply(Appearance appearance);

// What apply() last chose.
Appearance applied();

} // namespace Theme
