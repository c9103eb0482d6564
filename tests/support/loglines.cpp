#include "loglines.h"

#include "services/log.h"

#include <QFile>

LogLines::LogLines(const QString &path, CacheMade cacheMade)
    : m_path(path)
    , m_cacheMade(cacheMade)
{
    Log::setFile(path);
}

QStringList LogLines::all() const
{
    Log::flush();
    QFile file(m_path);
    QStringList lines;
    if (file.open(QIODevice::ReadOnly)) {
        // A line is "<date> <time>  <message>".
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString message = line.section(QLatin1String("  "), 1);
            if (m_cacheMade == CacheMade::Left && message.startsWith(QStringLiteral("кэш библиотеки создан заново (его не было)")))
                continue;
            lines.append(message);
        }
    }
    return lines;
}

QStringList LogLines::take()
{
    const QStringList lines = all();
    const QStringList fresh = lines.mid(m_seen);
    m_seen = lines.size();
    return fresh;
}
