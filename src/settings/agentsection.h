#pragma once
// The section "ИИ-агенты (MCP)" of the general tab: what connecting an AI agent gives, and the
// two texts that connect one, each behind a copy button (the command for Claude Code, the entry
// for the settings file of other agents). Both start the agent server through `uv`: while `uv`
// is not installed the section says how to install it instead of offering texts that cannot
// run, and it looks for `uv` again, off the GUI thread, each time it is shown. The page adds it
// only while the agent server script is among the resources. GUI thread only.

#include "services/clock.h"
#include "settings/settingsform.h"

#include <functional>
#include <memory>
#include <optional>

class CopyButton;

class AgentSection : public SettingsSection {
    Q_OBJECT
public:
    // Where `uv` is now; none when it is not installed. Called off the GUI thread.
    using LocateUv = std::function<std::optional<QString>()>;

    // The texts name `uv` as `locate` finds it, the script at `script` and the library at
    // `root`; `uv` is what was found before the section was made.
    AgentSection(const QString &script, const std::optional<QString> &uv, LocateUv locate, const QString &root,
                 std::shared_ptr<Clock> clock = Clock::steady(), QWidget *parent = nullptr);

    // None while `uv` is missing.
    CopyButton *commandButton() const { return m_command; }
    CopyButton *settingButton() const { return m_setting; }
    // The row that says how to install `uv`; shown only while it is missing.
    SettingsRow *uvRow() const { return m_uvRow; }
    static QString needUvText();

    // The section shows what `uv` at that place (none: missing) gives.
    void setUv(const std::optional<QString> &uv);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_script;
    QString m_root;
    std::shared_ptr<Clock> m_clock;
    LocateUv m_locate;
    std::optional<QString> m_uv;
    bool m_built = false;
    SettingsRow *m_commandRow;
    SettingsRow *m_settingRow;
    SettingsRow *m_uvRow;
    CopyButton *m_command = nullptr;
    CopyButton *m_setting = nullptr;
};
