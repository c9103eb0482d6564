#pragma once
// The section "ИИ-агенты (MCP)" of the general tab: what connecting an AI agent gives, and the
// two texts that connect one, each behind a copy button (the command for Claude Code, the entry
// for the settings file of other agents). The page adds it only while the agent server script
// is among the resources. GUI thread only.

#include "services/clock.h"
#include "settings/settingsform.h"

#include <memory>

class CopyButton;

class AgentSection : public SettingsSection {
    Q_OBJECT
public:
    // The texts name `uv`, the script at `script` and the library at `root`.
    AgentSection(const QString &script, const QString &uv, const QString &root,
                 std::shared_ptr<Clock> clock = Clock::steady(), QWidget *parent = nullptr);

    CopyButton *commandButton() const { return m_command; }
    CopyButton *settingButton() const { return m_setting; }

private:
    CopyButton *m_command;
    CopyButton *m_setting;
};
