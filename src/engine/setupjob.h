#pragma once
// The two pieces of the engine's set-up that the user starts from a window: preparing the
// engine's package environment and installing ffmpeg. Each is one job for the whole program,
// living apart from any window: asking for it while it runs joins the run under way instead of
// starting a second `uv` on the same environment, and a window opened mid-run finds the job
// running with its latest progress line.
//
//     Engine::SetupJob *job = Engine::prepare();   // starts it, or joins the run under way
//     connect(job, &Engine::SetupJob::line, view, &View::showDetail);
//     connect(job, &Engine::SetupJob::finished, view, &View::showOutcome);
//
// `finished` comes once per run, never before the call that started the run has returned, so a
// caller may connect after asking. GUI thread only; the jobs are never deleted.

#include "engine/childtask.h"
#include "engine/engine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace Engine {

class SetupJob : public QObject {
    Q_OBJECT
public:
    // Starts one run of the work: `line` takes each progress line, in order.
    using Launch = std::function<ChildTask *(std::function<void(const QString &line)> line)>;

    explicit SetupJob(Launch launch, QObject *parent = nullptr);
    ~SetupJob() override;

    bool isRunning() const { return bool(m_task); }
    // The latest progress line of the run under way, or of the last run; empty before the
    // first line.
    const QString &lastLine() const { return m_lastLine; }

    // Starts a run unless one is under way.
    void start();
    // Stops the run under way (its child gets SIGTERM); the run then ends cancelled.
    void cancel();

Q_SIGNALS:
    void runningChanged(bool running);
    void line(const QString &text);
    void finished(const Engine::Outcome &outcome);

private:
    Launch m_launch;
    QPointer<ChildTask> m_task;
    QString m_lastLine;
};

// The program's preparation of the engine environment for the current recognition choice
// (`uv sync`, see enginepreparation.h), started unless it runs; its lines are uv's progress.
SetupJob *prepare();
// The program's installation of ffmpeg into the tools folder (see ffmpeginstall.h), started
// unless it runs. It reports no lines.
SetupJob *installFFmpeg();

// The same jobs without starting them: to follow a run that someone else started.
SetupJob &preparation();
SetupJob &ffmpegInstallation();

} // namespace Engine
