#pragma once
// The desktop's light-or-dark preference as the look needs it. The application object installs
// the desktop's watcher (platform/linux/portalcolorscheme.h); without one, or until it knows,
// the lightness of the palette the desktop gave the application decides (ui/systemscheme.h).
// GUI thread only.

#include <QObject>

#include <optional>

class ColorSchemeWatcher : public QObject {
    Q_OBJECT
public:
    explicit ColorSchemeWatcher(QObject *parent = nullptr) : QObject(parent) {}

    // True for dark, false for light, none while the desktop states no preference.
    virtual std::optional<bool> prefersDark() const = 0;

Q_SIGNALS:
    // prefersDark() answers something else now.
    void changed();
};
