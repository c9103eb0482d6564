/*
 * Keeps one list of the children being stopped. terminate enters a child there, sends the signal
 * and sets the timer that kills it; adopt first makes an ownerless child delete itself, then goes
 * the same way; settle takes the list over and blocks until its children are gone or the time is
 * up.
 */
#include "engine/childstop.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace Engine::ChildStop {

namespace {

// Every child that has been sent SIGTERM and may still be running.
QList<QPointer<QProcess>> &stopping()
{
    static QList<QPointer<QProcess>> list;
    return list;
}

bool isRunning(const QProcess *process)
{
    return process && process->state() != QProcess::NotRunning;
}

} // namespace

void terminate(QProcess *process)
{
    if (!isRunning(process))
        return;
    QList<QPointer<QProcess>> &list = stopping();
    list.removeAll(nullptr);
    for (const QPointer<QProcess> &known : list)
        if (known == process)
            return;
    list.append(process);
    process->terminate();
    QPointer<QProcess> guard(process);
    // The process is the timer's context, so deleting it drops the call.
    QTimer::singleShot(grace, process, [guard] {
        if (isRunning(guard))
            guard->kill();
    });
}

void adopt(QProcess *process)
{
    if (!process)
        return;
    // Must precede the connections below, which it would otherwise remove too.
    process->disconnect();
    process->setParent(nullptr);
    if (!isRunning(process)) {
        delete process;
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A failed start never emits finished, so deletion needs this second path.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || error == QProcess::Crashed)
            process->deleteLater();
    });
    terminate(process);
}

bool settle(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    bool allEnded = true;
    QList<QPointer<QProcess>> list = std::exchange(stopping(), {});
    for (const QPointer<QProcess> &process : list) {
        if (!isRunning(process))
            continue;
        // The limit is shared: if the first child uses 4000 of 5000 ms, the next gets 1000, and
        // one met after the deadline still gets 1.
        if (!process->waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())))) {
            allEnded = false;
            process->kill();
            process->waitForFinished(1000);
        }
    }
    // The adopted ones have no owner left to delete them once the event loop is gone.
    for (const QPointer<QProcess> &process : list)
        if (process && !process->parent())
            delete process.data();
    return allEnded;
}

} // namespace Engine::ChildStop
