#include "services/windowhandoff.h"

namespace {

std::optional<QString> g_pending;
WindowHandOff::Opener g_opener;

} // namespace

namespace WindowHandOff {

std::optional<QString> pending()
{
    return g_pending;
}

void setPending(std::optional<QString> id)
{
    g_pending = std::move(id);
    flush();
}

bool hasOpener()
{
    return bool(g_opener);
}

void setOpener(Opener opener)
{
    g_opener = std::move(opener);
    flush();
}

void flush()
{
    if (!g_pending || !g_opener)
        return;
    const QString id = *g_pending;
    g_pending.reset();
    // The opener shows the window, brings it forward and activates it.
    g_opener(id);
}

void reset()
{
    g_pending.reset();
    g_opener = nullptr;
}

} // namespace WindowHandOff
