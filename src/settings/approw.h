#pragma once
// A row of the recording tab's applications and browsers: the application's own icon, its name
// and the switch that lets its calls start a recording by themselves ("autoRecord.<first bundle
// id>", through MeetingApp). The switch writes at once and follows the setting when another
// window writes it; nothing is written until the user switches. GUI thread only.

#include "permissions/installedapps.h"
#include "recording/detect/meetingapp.h"
#include "settings/settingsform.h"

#include <QIcon>

class Defaults;
class ToggleSwitch;

// The icon of an installed application, 24 px square: the image file its desktop entry names,
// else the icon theme's icon of that name, else the application's drawing in the catalogue.
class AppIconView : public QWidget {
    Q_OBJECT
public:
    AppIconView(const InstalledApp &installed, const QString &fallback, QWidget *parent = nullptr);

    static constexpr int side = 24;

    enum class Source { ImageFile, Theme, Catalogue };
    Source source() const { return m_source; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Source m_source;
    QImage m_image;
    QIcon m_themeIcon;
    QString m_fallback;
};

class AppRow : public SettingsRow {
    Q_OBJECT
public:
    AppRow(const MeetingApp &app, const InstalledApp &installed, Defaults &store, QWidget *parent = nullptr);

    const MeetingApp &app() const { return m_app; }
    ToggleSwitch *toggle() const { return m_toggle; }
    AppIconView *icon() const { return m_icon; }
    // What the switch shows: the stored choice, else the application's fallback.
    bool isOn() const;

private:
    void follow();

    MeetingApp m_app;
    Defaults &m_store;
    AppIconView *m_icon;
    ToggleSwitch *m_toggle;
};
