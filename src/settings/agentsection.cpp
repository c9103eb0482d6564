#include "settings/agentsection.h"

#include "engine/setup.h"
#include "services/futures.h"
#include "services/workpools.h"
#include "settings/agentconnection.h"
#include "settings/settingscontrols.h"
#include "ui/copybutton.h"
#include "ui/themedlabel.h"

#include <QShowEvent>
#include <QtConcurrent/QtConcurrentRun>

AgentSection::AgentSection(const QString &script, const std::optional<QString> &uv, LocateUv locate,
                           const QString &root, std::shared_ptr<Clock> clock, QWidget *parent)
    : SettingsSection(tr("ИИ-агенты (MCP)"), parent)
    , m_script(script)
    , m_root(root)
    , m_clock(std::move(clock))
    , m_locate(std::move(locate))
{
    auto *intro = new ThemedLabel(tr("Claude и другие агенты с MCP отвечают по твоим встречам: что решили, кто что "
                                     "обещал, когда обсуждали. Только чтение\u00A0— менять встречи агент не может."),
                                  Color::inkSoft(), Font::system(12));
    intro->setWordWrap(true);
    addRow(QString())->addContent(intro);

    m_commandRow = addRow(QStringLiteral("Claude Code"));
    m_commandRow->setSubtitle(tr("Вставь команду в терминал"));
    m_settingRow = addRow(tr("Claude Desktop, Cursor и другие"));
    m_settingRow->setSubtitle(tr("Вставь в mcpServers их файла настроек"));
    m_uvRow = addRow(needUvText());
    m_uvRow->setSubtitle(tr("Без него команда для агента не запустится"));

    addFooter(tr("Встречи уходят только в ту программу, которую подключил ты, и только когда агент сам спросит."));
    setUv(uv);
}

QString AgentSection::needUvText()
{
    return tr("Нужен uv — ") + Setup::uvCommand();
}

void AgentSection::setUv(const std::optional<QString> &uv)
{
    if (m_built && uv == m_uv)
        return;
    m_built = true;
    m_uv = uv;
    if (uv) {
        m_command = settingsCopyButton(tr("Скопировать команду"), AgentConnection::claudeCode(m_script, *uv, m_root),
                                       m_clock);
        m_setting = settingsCopyButton(tr("Скопировать настройку"), AgentConnection::json(m_script, *uv, m_root),
                                       m_clock);
    } else {
        m_command = nullptr;
        m_setting = nullptr;
    }
    m_commandRow->setTrailing(m_command);
    m_settingRow->setTrailing(m_setting);
    m_commandRow->setVisible(uv.has_value());
    m_settingRow->setVisible(uv.has_value());
    m_uvRow->setVisible(!uv);
}

void AgentSection::showEvent(QShowEvent *event)
{
    SettingsSection::showEvent(event);
    if (event->spontaneous() || !m_locate)
        return;
    whenFinished(this, QtConcurrent::run(WorkPools::brief(), m_locate),
                 [this](const QFuture<std::optional<QString>> &found) { setUv(found.result()); });
}
