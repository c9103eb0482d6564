/*
 * Runs one command as a child process and brings its endings to finish or to the subclass's
 * exited. start checks the program and connects the signals before launching; output goes to the
 * subclass as it arrives, and onFinished reads the rest before passing the status on. cancel only
 * asks a running child to stop, and m_cancelled makes the later signal end the task as cancelled.
 */
#include "engine/childtask.h"

#include "engine/childstop.h"
#include "services/childprocess.h"
#include "services/log.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace Engine {

ChildTask::ChildTask(Command command, Output output, QObject *parent)
    : Task(parent), m_command(std::move(command)), m_output(output)
{
}

ChildTask::~ChildTask()
{
    if (!m_process)
        return;
    // The subclass is gone already: no signal of the dying child may reach it. A child that
    // still runs is stopped with its grace, never killed on the spot.
    m_process->disconnect(this);
    // adopt takes the child away from this parent, so the QObject destructor that follows does not
    // delete it while it runs.
    ChildStop::adopt(m_process);
}

void ChildTask::start()
{
    // Checked before starting so the user learns which status the system gave.
    if (::access(QFile::encodeName(m_command.program).constData(), X_OK) != 0) {
        logLaunchFailure(qt_error_string(errno));
        // launchFailure checks the program again for itself, so it does not depend on an errno
        // that logging may have changed.
        finish(Outcome{launchFailure(), false});
        return;
    }

    m_process = new QProcess(this);
    ChildProcess::endWithProgram(*m_process);
    m_process->setProgram(m_command.program);
    m_process->setArguments(m_command.arguments);
    if (!m_command.workingFolder.isEmpty())
        m_process->setWorkingDirectory(m_command.workingFolder);
    m_process->setProcessEnvironment(m_command.environment);
    // Nothing is ever typed into the engine; a child that asks reads the end of input at once.
    m_process->setStandardInputFile(QProcess::nullDevice());
    if (m_output == Output::Discard)
        m_process->setStandardOutputFile(QProcess::nullDevice());

    connect(m_process, &QProcess::readyReadStandardOutput, this,
            [this] { readOutput(m_process->readAllStandardOutput()); });
    connect(m_process, &QProcess::readyReadStandardError, this,
            [this] { readError(m_process->readAllStandardError()); });
    // Only a failed start is handled here, because finished does not follow it; after a crash
    // finished comes as well and ends the task there.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (m_cancelled) {
            finish(Outcome::wasCancelled());
            return;
        }
        logLaunchFailure(m_process->errorString());
        finish(Outcome{launchFailure(), false});
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode) { onFinished(exitCode); });
    m_process->start();
}

void ChildTask::drain()
{
    const QByteArray out = m_process->readAllStandardOutput();
    if (!out.isEmpty())
        readOutput(out);
    const QByteArray err = m_process->readAllStandardError();
    if (!err.isEmpty())
        readError(err);
}

void ChildTask::onFinished(int exitCode)
{
    // Comes before the cancel check, so a subclass may still be given output after cancel.
    drain();
    if (m_cancelled) {
        finish(Outcome::wasCancelled());
        return;
    }
    // A child killed by a signal reports the signal's number as its status.
    exited(exitCode);
}

void ChildTask::cancel()
{
    if (isFinished() || m_cancelled)
        return;
    // Set before the hook runs, so a cancel called from inside it returns at once.
    m_cancelled = true;
    cancelled();
    // A running child ends the task later, through its signals. With no child running no signal
    // would come, so the task is finished here.
    if (m_process && m_process->state() != QProcess::NotRunning)
        ChildStop::terminate(m_process);
    else
        finish(Outcome::wasCancelled());
}

void ChildTask::logLaunchFailure(const QString &reason) const
{
    Log::write(QStringLiteral("программа не запустилась: %1: %2").arg(m_command.program, reason));
}

// Looks for the cause in order: the program itself, then the working folder, whose absence also
// stops a start though the program is fine, then a plain sentence without a status.
Failure ChildTask::launchFailure() const
{
    const QString tool = QFileInfo(m_command.program).fileName();
    const QByteArray program = QFile::encodeName(m_command.program);
    if (::access(program.constData(), X_OK) != 0) {
        const int status = errno;
        if (status == ENOENT)
            return {withStatus(
                QCoreApplication::translate("Engine", "Не нашёл программу %1 — установи её и повтори").arg(tool), status)};
        return {withStatus(QCoreApplication::translate("Engine", "Не получилось запустить %1").arg(tool), status)};
    }
    if (!m_command.workingFolder.isEmpty() && !QFileInfo(m_command.workingFolder).isDir())
        return {withStatus(QCoreApplication::translate("Engine", "Не нашёл папку движка %1").arg(m_command.workingFolder),
                           ENOENT)};
    return {QCoreApplication::translate("Engine", "Не получилось запустить %1").arg(tool)};
}

QString exitText(const char *key, int status)
{
    // The key is translated with its %d still in place, since the lookup needs the text as
    // written; then "code %d" with status 2 becomes "code 2".
    return QCoreApplication::translate("Engine", key).replace(QLatin1String("%d"), QString::number(status));
}

} // namespace Engine
