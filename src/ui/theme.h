#pragma once
// The one source of the application's look: paper-and-ink colours with a light and a dark
// value each, eight speaker colours, three brand colours and four named fonts. Views take
// colours by name and resolve them against the scheme in effect, so switching between light
// and dark recolours everything. Used on the GUI thread only.

#include "services/appearance.h"
#include "services/dynamiccolor.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>

#include <array>

// A colour as a view keeps it: a dynamic colour, resolved each time it is drawn so the view
// follows the scheme, or a fixed colour (brand colours, white on a tile).
class ThemeColor {
public:
    ThemeColor(const DynamicColor &color) : m_dynamic(true), m_pair(color) {}
    ThemeColor(const QColor &color) : m_fixed(color) {}
    ThemeColor(Qt::GlobalColor color) : m_fixed(color) {}

    QColor resolve() const { return m_dynamic ? m_pair.current() : m_fixed; }

private:
    bool m_dynamic = false;
    DynamicColor m_pair{0, 0};
    QColor m_fixed;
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

// The toolkit's gradient of a colour over `rect`: a little lighter at the top, the colour itself
// at the bottom.
QLinearGradient gradient(const QColor &color, const QRectF &rect);
// Whether text on the colour should be dark: its sRGB luma (0.299 R + 0.587 G + 0.114 B) is
// above 0.68. A colour that cannot be taken to sRGB counts as not light.
bool isLight(const QColor &color);
// The colour `amount` of the way from `from` to `to` (alpha included), for states that move on a
// spring between two theme colours; amounts outside 0..1 are held at the ends.
QColor mix(const QColor &from, const QColor &to, qreal amount);

const QColor &brandBlue();
const QColor &brandOrange();
const QColor &brandPurple();

} // namespace Color

namespace Font {

// Sizes are given in logical pixels at 96 dpi, as the designs measure them; the font gets the
// matching point size (pixels × 0.75) so the desktop's text scaling still applies.
inline constexpr qreal pointsPerPixel = 0.75;
QFont system(qreal pixels, QFont::Weight weight = QFont::Normal);
QFont serif(qreal pixels, QFont::Weight weight = QFont::Normal);
// Addresses, paths, keys and tool output: every character as wide as the next.
QFont monospaced(qreal pixels, QFont::Weight weight = QFont::Normal);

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
