/*
 * Runs the xdotool program once per call and returns its trimmed output; windowOf keeps the first
 * line of a search. If the program cannot be started, the result is simply empty.
 */
#include "xdotool.h"

#include <QProcess>

namespace XDoTool {

QString run(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString windowOf(qint64 pid)
{
    return run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                QStringLiteral("--name"), QStringLiteral(".")})
        .section(QLatin1Char('\n'), 0, 0);
}

} // namespace XDoTool
