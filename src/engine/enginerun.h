#pragma once
// The engine's run over one meeting. The processing queue starts it, follows its paced stage
// reports on the GUI thread, may cancel it, and on `finished` gets success or the failure text
// to show (the engine's last error line or its exit status).
//
//     auto *run = Engine::run(source, folder, names, secrets,
//                             [](const QString &stage, double progress) { ... });
//     connect(run, &Engine::Run::finished, this, [](const Engine::Outcome &outcome) { ... });
//     run->cancel();   // SIGTERM to the engine; the run then ends cancelled
//
// The run deletes itself after `finished`; keep it in a QPointer.

#include "engine/childtask.h"
#include "engine/clock.h"
#include "engine/outputbuffers.h"
#include "engine/stagepace.h"

#include <QList>

#include <functional>
#include <memory>

namespace Engine {

class Run : public ChildTask {
    Q_OBJECT
public:
    // Called on the run's thread, in order, one at a time; never with "done".
    using ProgressHandler = std::function<void(const QString &stage, double progress)>;

    Run(Command command, const QString &folder, ProgressHandler progress, std::shared_ptr<Clock> clock,
        QObject *parent = nullptr);

    // How many lines of the error output the failure log keeps.
    static constexpr qsizetype tailLines = 10;

protected:
    void readOutput(const QByteArray &chunk) override;
    void readError(const QByteArray &chunk) override;
    void exited(int status) override;
    void cancelled() override;

private:
    friend Run *run(const QString &, const QString &, const Variables &, const Variables &, ProgressHandler,
                    QObject *);

    // Ends without starting the engine, with `why` as the failure the person reads.
    void refuse(const QString &why);
    void take(const QByteArray &line);
    void pump();
    bool deliver(const Progress &report);
    void conclude();

    QString m_folder;
    ProgressHandler m_progress;
    std::shared_ptr<Clock> m_clock;
    LineBuffer m_lines;
    ErrorTail m_tail;
    StagePace m_pace;
    QList<Progress> m_pending;
    bool m_waiting = false;
    std::optional<int> m_exitStatus;
};

// Starts the engine over the meeting in `folder`, made from the audio file `source`;
// `names` are the user's speaker names, `secrets` the provider keys and summary variables.
Run *run(const QString &source, const QString &folder, const Variables &names, const Variables &secrets,
         Run::ProgressHandler progress, QObject *parent = nullptr);

} // namespace Engine
