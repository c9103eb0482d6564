#pragma once
// The onboarding's row for starting with the session: a switch that shows whether the autostart
// entry is on, or, when the desktop's session settings have switched it off, a button to where
// it is switched on again. The switch shows the status as read back, not the user's gesture.
// GUI thread only.

#include "permissions/permissions.h"

#include <QWidget>

class FadingSlot;
class ThemedLabel;
class ToggleSwitch;

class LaunchAtLoginRow : public QWidget {
    Q_OBJECT
public:
    explicit LaunchAtLoginRow(Permissions &permissions, QWidget *parent = nullptr);

    // The switch, or none while the button is shown instead.
    ToggleSwitch *toggle() const;
    QWidget *control() const;
    bool controlShown() const;
    QString detail() const;

    static QString title() { return QStringLiteral("Запускать при входе"); }

private:
    void refresh(bool animate);

    Permissions &m_permissions;
    ThemedLabel *m_detail;
    FadingSlot *m_control;
    bool m_deniedShown = false;
    bool m_built = false;
};
