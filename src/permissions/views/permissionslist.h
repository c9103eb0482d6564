#pragma once
// The permissions as a list of rows, in two styles: the native style of the settings window's
// permissions tab (a plain column, one row per installed browser) and the onboarding style (a
// required and an optional panel, the browsers in one row, and the login item).
//
// While on screen the list keeps the model fresh: a refresh when it appears, the next one a
// second after the previous has finished (so one list never runs two at once), none once it is
// hidden, and one more whenever the application becomes active, so that a change made in the
// desktop's settings shows without the user doing anything. GUI thread only.

#include "permissions/views/permissionrow.h"
#include "services/clock.h"

#include <QWidget>

#include <memory>

class BrowsersRow;
class LaunchAtLoginRow;
class QVBoxLayout;

class PermissionsList : public QWidget {
    Q_OBJECT
public:
    // `clock` times the refresh loop (none: the steady clock).
    PermissionsList(PermissionStyle style, Permissions &permissions, std::shared_ptr<Clock> clock = nullptr,
                    QWidget *parent = nullptr);
    ~PermissionsList() override;

    PermissionStyle style() const { return m_style; }
    // Every permission row in order, the browsers' included.
    QList<PermissionRow *> rows() const;
    // The onboarding's browsers row; none in the native style or without an installed browser.
    BrowsersRow *browsersRow() const;
    // The onboarding's login row; none in the native style.
    LaunchAtLoginRow *launchAtLoginRow() const { return m_launchAtLogin; }

    static constexpr std::chrono::seconds refreshPause{1};
    // Whether a refresh of the loop is under way (the pause is timed from its end).
    bool refreshing() const { return m_refreshing; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildNative();
    void buildOnboarding();
    PermissionRow *makeRow(const PermissionRowSpec &spec, std::function<void()> request);
    void rebuildBrowsers();
    void updateStatuses();
    void loopRefresh();

    PermissionStyle m_style;
    Permissions &m_permissions;
    std::shared_ptr<Clock> m_clock;
    PermissionRow *m_microphone = nullptr;
    PermissionRow *m_systemAudio = nullptr;
    PermissionRow *m_notifications = nullptr;
    QList<PermissionRow *> m_browserRows;
    QVBoxLayout *m_browserColumn = nullptr;
    QWidget *m_browsersBlock = nullptr;
    BrowsersRow *m_browsers = nullptr;
    LaunchAtLoginRow *m_launchAtLogin = nullptr;

    bool m_shown = false;
    bool m_refreshing = false;
    // Counts the showings; a wake from an earlier one starts nothing.
    quint64 m_showing = 0;
};
