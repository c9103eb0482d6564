/*
 * Copies a program under another name into its own folder, runs the copy and talks to it in lines
 * over standard input and output. start() comes first, then waitUntilReady() takes the greeting,
 * and command() sends a line and reads its answer.
 */
#include "standin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

StandIn::StandIn(const QString &binary, const QString &program)
{
    // A name with a slash is used as a path, others are searched for in PATH. If nothing is found
    // or copied, start() returns false.
    const QString source = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    m_copy = m_dir.filePath(binary);
    if (!source.isEmpty() && QFile::copy(source, m_copy))
        QFile::setPermissions(m_copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Keeps error output out of the lines that readLine() parses.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

StandIn::~StandIn()
{
    stop();
}

bool StandIn::start(const QStringList &arguments)
{
    if (!QFile::exists(m_copy))
        return false;
    m_process.start(m_copy, arguments);
    return m_process.waitForStarted(5000);
}

void StandIn::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

// Each wait gets only the time that is left, so output arriving in pieces cannot stretch the
// timeout. A complete line already buffered is returned even if the process has ended.
std::optional<QString> StandIn::readLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_process.canReadLine()) {
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return std::nullopt;
        m_process.waitForReadyRead(left);
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

bool StandIn::waitUntilReady(int timeoutMs)
{
    const auto line = readLine(timeoutMs);
    return line && *line == QLatin1String("ready");
}

// "done 12.5" gives 12.5: the five characters of "done " are cut off and the rest must be a
// number. The timeout applies to the writing and the reading separately.
std::optional<double> StandIn::command(const QString &line, int timeoutMs)
{
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    m_process.waitForBytesWritten(timeoutMs);
    const auto answer = readLine(timeoutMs);
    if (!answer || !answer->startsWith(QLatin1String("done ")))
        return std::nullopt;
    bool ok = false;
    const double at = answer->mid(5).toDouble(&ok);
    return ok ? std::optional(at) : std::nullopt;
}

QString StandIn::soundHelper()
{
    return QStringLiteral(TALVOREN_SOUNDHELPER);
}
