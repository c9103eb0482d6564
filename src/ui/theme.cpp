/*
 * Holds the application's colours and fonts and installs them as a Qt palette on the Fusion style.
 * Named colours are light and dark pairs; apply() picks the side, records it in DynamicColor and
 * then sets the matching palette. For the System appearance it asks SystemScheme, which in turn
 * calls apply() again when the desktop's preference changes.
 */
#include "ui/theme.h"

#include "ui/systemscheme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The appearance asked for, not the resulting scheme; SystemScheme reads it through applied() to
// decide whether a desktop change concerns the theme.
Appearance g_applied = Appearance::System;

// Starts from the application font, so without `serif` the family stays the desktop's own. Sizes
// come in pixels and are set in points.
QFont systemFont(qreal pixels, QFont::Weight weight, bool serif)
{
    QFont f = QApplication::font();
    if (serif) {
        // Serif design through fontconfig: the first face the desktop has.
        f.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
        f.setStyleHint(QFont::Serif);
    }
    f.setPointSizeF(pixels * Font::pointsPerPixel);
    f.setWeight(weight);
    return f;
}

} // namespace

namespace Color {

// `l` is the light value and `d` the dark one. Each colour is built on its first call, and callers
// share that one object by reference.
#define TALVOREN_COLOR(name, l, d)                      \
    const DynamicColor &name()                          \
    {                                                   \
        static const DynamicColor c = DynamicColor::dynamic(l, d); \
        return c;                                       \
    }

TALVOREN_COLOR(paper, 0xFBF8F1, 0x1C1B19)
TALVOREN_COLOR(sheet, 0xF3EEE4, 0x242220)
TALVOREN_COLOR(ink, 0x2B2722, 0xE9E3D9)
TALVOREN_COLOR(inkSoft, 0x7D746A, 0x9C9488)
TALVOREN_COLOR(inkFaint, 0xB3AA9E, 0x6B645B)
TALVOREN_COLOR(rule, 0xE6DED0, 0x35322D)
TALVOREN_COLOR(well, 0xECE6DA, 0x2D2B28)
TALVOREN_COLOR(recording, 0xE5484D, 0xFF6369)
TALVOREN_COLOR(success, 0x2F9E5B, 0x4CC38A)
TALVOREN_COLOR(warning, 0xD27A00, 0xFFB224)
#undef TALVOREN_COLOR

QLinearGradient gradient(const QColor &color, const QRectF &rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    // The top is moved 14 % of the way to white, so a channel of 0.5 becomes 0.57; alpha is
    // unchanged.
    const QColor top = QColor::fromRgbF(color.redF() + (1 - color.redF()) * 0.14, color.greenF() + (1 - color.greenF()) * 0.14,
                                        color.blueF() + (1 - color.blueF()) * 0.14, color.alphaF());
    g.setColorAt(0, top);
    g.setColorAt(1, color);
    return g;
}

bool isLight(const QColor &color)
{
    if (!color.isValid())
        return false;
    const QColor rgb = color.toRgb();
    // Weighted brightness, in which green counts most. The brand orange comes to about 0.67 and is
    // just not light, while the dark scheme's warning colour, at about 0.72, is.
    return 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF() > 0.68;
}

QColor mix(const QColor &from, const QColor &to, qreal amount)
{
    // Amounts outside 0 to 1 give one of the two ends instead of overshooting. Alpha is mixed like
    // the other channels.
    const qreal t = qBound(0.0, amount, 1.0);
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

const QColor &brandBlue()
{
    static const QColor c(10, 132, 255);
    return c;
}

const QColor &brandOrange()
{
    static const QColor c(255, 159, 10);
    return c;
}

const QColor &brandPurple()
{
    static const QColor c(191, 90, 242);
    return c;
}

} // namespace Color

namespace Font {

QFont system(qreal pixels, QFont::Weight weight)
{
    return systemFont(pixels, weight, false);
}

QFont serif(qreal pixels, QFont::Weight weight)
{
    return systemFont(pixels, weight, true);
}

QFont monospaced(qreal pixels, QFont::Weight weight)
{
    QFont f = systemFont(pixels, weight, false);
    // Replaces the families taken from the application font; its other traits stay.
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    return f;
}

const QFont &reading()
{
    // Built once on first use, like the three titles below, so an application font set later does
    // not reach it. The first call belongs after the application exists and has its font.
    static const QFont f = systemFont(16, QFont::Normal, true);
    return f;
}

const QFont &pageTitle()
{
    static const QFont f = systemFont(26, QFont::Bold, false);
    return f;
}

const QFont &meetingTitle()
{
    static const QFont f = systemFont(26, QFont::Bold, true);
    return f;
}

const QFont &blockTitle()
{
    static const QFont f = systemFont(15, QFont::DemiBold, false);
    return f;
}

} // namespace Font

namespace Theme {

bool isDark()
{
    return DynamicColor::darkInEffect();
}

QPalette palette(bool d)
{
    // Resolved for the scheme passed in, not the one in effect, so the palette of either scheme
    // can be built at any time.
    const QColor paper = Color::paper().resolve(d);
    const QColor sheet = Color::sheet().resolve(d);
    const QColor ink = Color::ink().resolve(d);
    const QColor inkSoft = Color::inkSoft().resolve(d);
    const QColor inkFaint = Color::inkFaint().resolve(d);
    const QColor rule = Color::rule().resolve(d);
    const QColor well = Color::well().resolve(d);

    QPalette p;
    p.setColor(QPalette::Window, sheet);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, paper);
    p.setColor(QPalette::AlternateBase, well);
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::PlaceholderText, inkSoft);
    p.setColor(QPalette::Button, well);
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::BrightText, Color::recording().resolve(d));
    p.setColor(QPalette::ToolTipBase, paper);
    p.setColor(QPalette::ToolTipText, ink);
    p.setColor(QPalette::Highlight, Color::accent().resolve(d));
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::Link, Color::accent().resolve(d));
    p.setColor(QPalette::LinkVisited, Color::brandPurple());
    p.setColor(QPalette::Light, d ? well.lighter(130) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, rule);
    p.setColor(QPalette::Mid, inkFaint);
    p.setColor(QPalette::Dark, inkSoft);
    p.setColor(QPalette::Shadow, d ? QColor(Qt::black) : inkSoft);
    // Setting a role without a group covers all groups, so the disabled colours have to come after
    // the general ones or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, inkFaint);
    p.setColor(QPalette::Disabled, QPalette::Highlight, inkFaint);
    return p;
}

void apply(Appearance appearance)
{
    // Recorded before the check for an application, so applied() reports the choice even when
    // there is nothing to style yet.
    g_applied = appearance;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // Re-applying the theme keeps an existing Fusion style instead of creating another each time.
    if (!app->style() || app->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // Fetched for Light and Dark too: the first call constructs the object, which reads the
    // desktop's palette and so has to run before setPalette() below replaces it.
    SystemScheme &system = SystemScheme::instance();
    bool dark = false;
    switch (appearance) {
    case Appearance::Light: dark = false; break;
    case Appearance::Dark: dark = true; break;
    case Appearance::System: dark = system.prefersDark(); break;
    }
    // Set before the palette, so code that reacts to the palette change already gets the new
    // answer from isDark().
    DynamicColor::setDarkInEffect(dark);
    QApplication::setPalette(palette(dark));
}

Appearance applied()
{
    return g_applied;
}

} // namespace Theme
