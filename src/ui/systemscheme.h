#pragma once
// The desktop's light-or-dark preference: what the installed watcher reports (the
// freedesktop portal's "color-scheme" in the program); until it knows, or without one, the
// lightness of the palette the desktop gave the application. A change re-applies the theme
// when it follows the system. GUI thread only.

#include <QObject>

#include <memory>

class ColorSchemeWatcher;

class SystemScheme : public QObject {
    Q_OBJECT
public:
    static SystemScheme &instance();

    bool prefersDark() const;

    // The application object installs the desktop's watcher; none forgets it.
    void setWatcher(std::shared_ptr<ColorSchemeWatcher> watcher);

Q_SIGNALS:
    void changed();

private:
    SystemScheme();
    void watcherChanged(bool before);

    bool m_desktopPaletteDark = false;
    std::shared_ptr<ColorSchemeWatcher> m_watcher;
};
