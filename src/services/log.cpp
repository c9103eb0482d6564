#include "services/log.h"

#include "services/paths.h"
#include "services/serialqueue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

SerialQueue &queue()
{
    static SerialQueue q("talvoren.log");
    return q;
}

QMutex fileMutex;
QString &fileSlot()
{
    static QString path;
    return path;
}

// The last refusal written for each file that has not taken a write since.
QMutex refusalsMutex;
QHash<QString, QString> &refusals()
{
    static QHash<QString, QString> messages;
    return messages;
}

void append(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        f.write(bytes);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile created(path);
    if (created.open(QIODevice::WriteOnly))
        created.write(bytes);
}

} // namespace

namespace Log {

QString file()
{
    QMutexLocker lock(&fileMutex);
    if (fileSlot().isEmpty())
        fileSlot() = Paths::logFile();
    return fileSlot();
}

void setFile(const QString &path)
{
    QMutexLocker lock(&fileMutex);
    fileSlot() = path;
}

void write(const QString &message)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QByteArray line = (stamp + QLatin1String("  ") + message + QLatin1Char('\n')).toUtf8();
    const QString path = file();
    queue().async([path, line = std::move(line)] { append(path, line); });
}

void refused(const QString &file, const QString &message)
{
    {
        QMutexLocker lock(&refusalsMutex);
        QString &last = refusals()[file];
        if (last == message)
            return;
        last = message;
    }
    write(message);
}

void written(const QString &file)
{
    QMutexLocker lock(&refusalsMutex);
    refusals().remove(file);
}

void flush()
{
    queue().drain();
}

} // namespace Log
