#include "engine/enginerun.h"

#include "engine/recognition.h"
#include "services/cloudaddress.h"
#include "services/log.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace Engine {

Run::Run(Command command, const QString &folder, ProgressHandler progress, std::shared_ptr<Clock> clock,
         QObject *parent)
    : ChildTask(std::move(command), Output::Pipe, parent),
      m_folder(folder),
      m_progress(std::move(progress)),
      m_clock(std::move(clock))
{
}

void Run::readOutput(const QByteArray &chunk)
{
    for (const QByteArray &line : m_lines.append(chunk))
        take(line);
    pump();
}

void Run::readError(const QByteArray &chunk)
{
    m_tail.append(chunk);
}

void Run::take(const QByteArray &line)
{
    if (auto report = Progress::fromJson(line))
        m_pending.append(*report);
}

void Run::exited(int status)
{
    if (auto last = m_lines.finish())
        take(*last);
    m_exitStatus = status;
    pump();
}

void Run::cancelled()
{
    m_pending.clear();
}

void Run::pump()
{
    while (!m_waiting && !m_pending.isEmpty() && !isCancelled()) {
        const Progress next = m_pending.takeFirst();
        const Clock::Instant now = m_clock->now();
        const Clock::Instant wait = m_pace.wait(next.stage, now);
        if (wait > Clock::Instant::zero()) {
            m_waiting = true;
            m_clock->wakeAt(now + wait, this, [this, next] {
                m_waiting = false;
                if (isCancelled() || !deliver(next))
                    return;
                pump();
            });
            return;
        }
        if (!deliver(next))
            return;
    }
    if (!m_waiting && m_pending.isEmpty() && m_exitStatus && !isCancelled())
        conclude();
}

bool Run::deliver(const Progress &report)
{
    if (report.stage == QLatin1String("done") || !m_progress)
        return true;
    QPointer<Run> alive(this);
    m_progress(report.stage, report.progress);
    return alive && !isCancelled();
}

void Run::conclude()
{
    const int status = *m_exitStatus;
    if (status == 0) {
        markReady();
        finish(Outcome::success());
        return;
    }

    QStringList tail = m_tail.lastLines(tailLines);
    for (QString &line : tail)
        line = redact(line, command().environment);
    const QString indent = QStringLiteral("\n    ");
    Log::write(QStringLiteral("движок упал на «") + QFileInfo(QDir::cleanPath(m_folder)).fileName()
               + QStringLiteral("»:") + indent + tail.join(indent));
    finish(Outcome::failed(tail.isEmpty() ? exitText("движок завершился с кодом %d", status) : tail.last()));
}

Run *run(const QString &source, const QString &folder, const Variables &names, const Variables &secrets,
         Run::ProgressHandler progress, QObject *parent)
{
    auto *task = new Run(runCommand(source, folder, names, secrets), folder, std::move(progress), clock(), parent);
    // Speech heard in the cloud with an address that was refused would go to the built-in one,
    // which answers nowhere: the person is told at once why, and where to give another.
    if (Recognition::current() == Recognition::Cloud) {
        if (const std::optional<QString> refused = CloudAddress::refusal()) {
            Log::write(QStringLiteral("адрес сервиса распознавания не принят, движок не запущен"));
            task->refuse(*refused);
            return task;
        }
    }
    task->start();
    return task;
}

void Run::refuse(const QString &why)
{
    finish(Outcome::failed(why));
}

} // namespace Engine
