#include "services/dynamiccolor.h"

namespace {

bool g_dark = false;

} // namespace

QColor DynamicColor::resolve(bool darkScheme) const
{
    const quint32 v = darkScheme ? dark : light;
    return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

QColor DynamicColor::current() const
{
    return resolve(g_dark);
}

void DynamicColor::setDarkInEffect(bool dark)
{
    g_dark = dark;
}

bool DynamicColor::darkInEffect()
{
    return g_dark;
}

namespace Color {

const std::array<DynamicColor, speakerColorCount> &speakers()
{
    static const std::array<DynamicColor, speakerColorCount> list = {{
        {0x854400, 0xFCA867},
        {0x1B9AC3, 0x71CBEF},
        {0x6E7A00, 0x667020},
        {0xD170A3, 0xA24679},
        {0x1E683D, 0x74D697},
        {0xBA7F39, 0xB27E43},
        {0x8E2D63, 0xF59FC8},
        {0x3F9775, 0x3F9775},
    }};
    return list;
}

const DynamicColor &accent()
{
    static const DynamicColor c = DynamicColor::dynamic(0x007AFF, 0x0A84FF);
    return c;
}

const DynamicColor &gray()
{
    static const DynamicColor c = DynamicColor::dynamic(0x8E8E93, 0x8E8E93);
    return c;
}

} // namespace Color
