#include "settings/agentsection.h"

#include "settings/agentconnection.h"
#include "settings/settingscontrols.h"
#include "ui/copybutton.h"
#include "ui/themedlabel.h"

AgentSection::AgentSection(const QString &script, const QString &uv, const QString &root,
                           std::shared_ptr<Clock> clock, QWidget *parent)
    : SettingsSection(tr("ИИ-агенты (MCP)"), parent)
{
    auto *intro = new ThemedLabel(tr("Claude и другие агенты с MCP отвечают по твоим встречам: что решили, кто что "
                                     "обещал, когда обсуждали. Только чтение\u00A0— менять встречи агент не может."),
                                  Color::inkSoft(), Font::system(12));
    intro->setWordWrap(true);
    addRow(QString())->addContent(intro);

    m_command = settingsCopyButton(tr("Скопировать команду"), AgentConnection::claudeCode(script, uv, root), clock);
    addRow(QStringLiteral("Claude Code"), m_command)->setSubtitle(tr("Вставь команду в терминал"));

    m_setting = settingsCopyButton(tr("Скопировать настройку"), AgentConnection::json(script, uv, root), clock);
    addRow(tr("Claude Desktop, Cursor и другие"), m_setting)->setSubtitle(tr("Вставь в mcpServers их файла настроек"));

    addFooter(tr("Встречи уходят только в ту программу, которую подключил ты, и только когда агент сам спросит."));
}
