#include "settings/agentconnection.h"

#include <QChar>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AgentConnection {

std::optional<QString> script(const QString &resources)
{
    const QString path = resources + QStringLiteral("/mcp/server.py");
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

QStringList launchLine(const QString &script, const QString &uv, const QString &root)
{
    return {uv, QStringLiteral("run"), QStringLiteral("--script"), script, root};
}

QString quoted(const QString &word)
{
    // An empty word quoted stays one argument; left bare it would vanish from the command.
    if (word.isEmpty())
        return QStringLiteral("''");
    static const QString plain = QStringLiteral("/._-:");
    bool bare = true;
    for (const char32_t c : word.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || (c < 0x80 && plain.contains(QChar(char16_t(c)))))
            continue;
        bare = false;
        break;
    }
    if (bare)
        return word;
    QString out = word;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString claudeCode(const QString &script, const QString &uv, const QString &root)
{
    QStringList words;
    for (const QString &word : launchLine(script, uv, root))
        words << quoted(word);
    return QStringLiteral("claude mcp add --scope user talvoren -- ") + words.join(QLatin1Char(' '));
}

QString json(const QString &script, const QString &uv, const QString &root)
{
    const QStringList line = launchLine(script, uv, root);
    QJsonArray args;
    for (const QString &argument : line.mid(1))
        args.append(argument);
    // QJsonObject keeps its keys sorted, so "args" comes before "command".
    const QJsonObject server{{QStringLiteral("args"), args}, {QStringLiteral("command"), line.first()}};
    const QJsonObject value{
        {QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("talvoren"), server}}}};
    const QByteArray text = QJsonDocument(value).toJson(QJsonDocument::Indented);
    if (text.isEmpty())
        return {};
    return QString::fromUtf8(text).trimmed();
}

} // namespace AgentConnection
