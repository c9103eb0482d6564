#include "engine/enginepreparation.h"

#include "services/log.h"
#include "services/texttrim.h"

#include <QPointer>

namespace Engine {

namespace {

// Succeeds when the child exits with 0; its last error line goes to the log otherwise.
class ImportCheck : public ChildTask {
public:
    explicit ImportCheck(Command command, QObject *parent) : ChildTask(std::move(command), Output::Discard, parent) {}
    using ChildTask::start;

protected:
    void readError(const QByteArray &chunk) override
    {
        for (const QByteArray &line : m_lines.append(chunk))
            remember(line);
    }

    void exited(int status) override
    {
        if (auto last = m_lines.finish())
            remember(*last);
        finish(status == 0 ? Outcome::success() : Outcome::failed(m_last));
    }

private:
    void remember(const QByteArray &line)
    {
        const QString text = redact(Text::trimmedSpacesAndTabs(QString::fromUtf8(line)), command().environment);
        if (!text.isEmpty())
            m_last = text;
    }

    LineBuffer m_lines;
    QString m_last;
};

} // namespace

Command localCheckCommand()
{
    Command command;
    command.program = locateOrFallback(QStringLiteral("uv"));
    command.workingFolder = project();
    command.arguments = {QStringLiteral("run"),     QStringLiteral("--no-sync"), QStringLiteral("--extra"),
                         QStringLiteral("local"),   QStringLiteral("python"),    QStringLiteral("-c"),
                         QStringLiteral("import faster_whisper, pyannote.audio")};
    command.environment = environment({});
    return command;
}

Preparation::Preparation(Command command, std::optional<Command> localCheck, DetailHandler detail, QObject *parent)
    : ChildTask(std::move(command), Output::Discard, parent), m_localCheck(std::move(localCheck)),
      m_detail(std::move(detail))
{
}

void Preparation::readError(const QByteArray &chunk)
{
    for (const QByteArray &line : m_lines.append(chunk))
        if (!take(line))
            return;
}

bool Preparation::take(const QByteArray &bytes)
{
    // A progress display redraws its line with carriage returns; each redraw is a line.
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    for (const QString &piece : text.split(QLatin1Char('\r'))) {
        m_last = redact(Text::trimmedSpacesAndTabs(piece), command().environment);
        if (m_last.isEmpty() || !m_detail)
            continue;
        QPointer<Preparation> alive(this);
        m_detail(m_last);
        if (!alive || isCancelled())
            return false;
    }
    return true;
}

void Preparation::exited(int status)
{
    if (auto last = m_lines.finish(); last && !take(*last))
        return;
    if (status == 0 && m_localCheck) {
        auto *check = new ImportCheck(*m_localCheck, this);
        m_check = check;
        connect(check, &Task::finished, this, &Preparation::checked);
        check->start();
        return;
    }
    if (status == 0) {
        markReady();
        finish(Outcome::success());
        return;
    }
    Log::write(QStringLiteral("окружение движка не собралось: ") + m_last);
    finish(Outcome::failed(m_last.isEmpty() ? exitText("uv завершился с кодом %d", status) : m_last));
}

void Preparation::checked(const Outcome &outcome)
{
    if (outcome.cancelled || isCancelled())
        return;
    if (outcome.succeeded()) {
        markReady();
        finish(Outcome::success());
        return;
    }
    Log::write(QStringLiteral("окружение движка не собралось: локальные пакеты не импортируются: ")
               + outcome.failure->errorDescription.value_or(QString()));
    finish(Outcome::failed(tr("Локальное распознавание не готово: его пакеты не установились")));
}

void Preparation::cancelled()
{
    if (m_check)
        m_check->cancel();
}

Preparation *runPreparation(Preparation::DetailHandler detail, QObject *parent)
{
    std::optional<Command> localCheck;
    if (!extras().isEmpty())
        localCheck = localCheckCommand();
    auto *task = new Preparation(prepareCommand(), std::move(localCheck), std::move(detail), parent);
    task->start();
    return task;
}

} // namespace Engine
