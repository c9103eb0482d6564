#include "engine/setupjob.h"

#include "engine/enginepreparation.h"
#include "engine/ffmpeginstall.h"

namespace Engine {

SetupJob::SetupJob(Launch launch, QObject *parent) : QObject(parent), m_launch(std::move(launch))
{
}

SetupJob::~SetupJob()
{
    // A child of a run still under way is stopped with its grace (see childstop.h).
    if (m_task)
        m_task->cancel();
}

void SetupJob::start()
{
    if (m_task)
        return;
    m_lastLine.clear();
    QPointer<SetupJob> self(this);
    ChildTask *task = m_launch([self](const QString &text) {
        if (!self)
            return;
        self->m_lastLine = text;
        Q_EMIT self->line(text);
    });
    m_task = task;
    connect(task, &Task::finished, this, [this](const Outcome &outcome) {
        m_task = nullptr;
        Q_EMIT runningChanged(false);
        Q_EMIT finished(outcome);
    });
    Q_EMIT runningChanged(true);
}

void SetupJob::cancel()
{
    if (m_task)
        m_task->cancel();
}

SetupJob &preparation()
{
    static SetupJob *job = new SetupJob([](std::function<void(const QString &)> line) {
        return runPreparation(std::move(line));
    });
    return *job;
}

SetupJob &ffmpegInstallation()
{
    static SetupJob *job = new SetupJob([](std::function<void(const QString &)>) { return runFFmpegInstall(); });
    return *job;
}

SetupJob *prepare()
{
    preparation().start();
    return &preparation();
}

SetupJob *installFFmpeg()
{
    ffmpegInstallation().start();
    return &ffmpegInstallation();
}

} // namespace Engine
