#include "loglines.h"

#include "services/log.h"

#include <QFile>

LogLines::LogLines(const QString &path)
    : m_path(path)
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
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines.append(line.section(QLatin1String("  "), 1));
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
