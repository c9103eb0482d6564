/*
 * Answers whether the desktop prefers dark, asking the watcher first and falling back to the
 * palette lightness read at construction. Both a watcher's signal and its replacement end in
 * watcherChanged(), which acts only if the answer really differs.
 */
#include "ui/systemscheme.h"

#include "services/colorscheme.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QPalette>

SystemScheme &SystemScheme::instance()
{
    static SystemScheme *s = new SystemScheme;
    return *s;
}

SystemScheme::SystemScheme()
{
    // Taken before the application palette is replaced with ours.
    const QPalette desktop = QGuiApplication::palette();
    m_desktopPaletteDark = desktop.color(QPalette::Window).lightness() < 128;
}

bool SystemScheme::prefersDark() const
{
    if (m_watcher)
        if (const std::optional<bool> dark = m_watcher->prefersDark())
            return *dark;
    return m_desktopPaletteDark;
}

void SystemScheme::setWatcher(std::shared_ptr<ColorSchemeWatcher> watcher)
{
    // Read before the swap, so replacing a watcher with one of the same opinion stays silent.
    const bool before = prefersDark();
    if (m_watcher)
        m_watcher->disconnect(this);
    m_watcher = std::move(watcher);
    if (m_watcher) {
        // The value before each change is the one this object last saw.
        auto last = std::make_shared<bool>(prefersDark());
        connect(m_watcher.get(), &ColorSchemeWatcher::changed, this, [this, last] {
            const bool before = *last;
            *last = prefersDark();
            watcherChanged(before);
        });
    }
    watcherChanged(before);
}

void SystemScheme::watcherChanged(bool before)
{
    if (prefersDark() == before)
        return;
    // The theme is re-applied before the signal, so listeners already find the new colours.
    if (Theme::applied() == Appearance::System)
        Theme::apply(Appearance::System);
    Q_EMIT changed();
}
