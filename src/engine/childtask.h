#pragma once
// One engine command as a child process, driven by QProcess's signals on the thread the task
// lives on (the GUI thread). Subclasses read the output; this base starts the child, turns a
// failed start into the user's sentence and a line in the log, sends SIGTERM on cancel and
// tells `finished` exactly once, never before the starting call has returned, and then deletes
// itself.

#include "engine/engine.h"
#include "engine/task.h"

#include <QObject>
#include <QProcess>

namespace Engine {

class ChildTask : public Task {
    Q_OBJECT
public:
    ~ChildTask() override;

    // Terminates the child (SIGTERM); the task then ends cancelled. Nothing after it finished.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

protected:
    enum class Output { Pipe, Discard };
    ChildTask(Command command, Output output, QObject *parent);

    void start();
    const Command &command() const { return m_command; }

    virtual void readOutput(const QByteArray &) {}
    virtual void readError(const QByteArray &) {}
    // The child has exited and all its output was read; not called once cancelled.
    virtual void exited(int status) = 0;
    virtual void cancelled() {}

private:
    void drain();
    void onFinished(int exitCode);
    Failure launchFailure() const;
    // The log's line of a child that did not start, in the system's words.
    void logLaunchFailure(const QString &reason) const;

    Command m_command;
    Output m_output;
    QProcess *m_process = nullptr;
    bool m_cancelled = false;
};

// "<key with %d>" with the status put in: the texts of a tool's bare exit status.
QString exitText(const char *key, int status);

} // namespace Engine
