#include "engine/enginepreparation.h"

#include "engine/texttrim.h"
#include "services/log.h"

#include <QPointer>

namespace Engine {

Preparation::Preparation(Command command, DetailHandler detail, QObject *parent)
    : ChildTask(std::move(command), Output::Discard, parent), m_detail(std::move(detail))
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
        m_last = redact(trimmedSpacesAndTabs(piece), command().environment);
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
    if (status == 0) {
        markReady();
        finish(Outcome::success());
        return;
    }
    Log::write(QStringLiteral("окружение движка не собралось: ") + m_last);
    finish(Outcome::failed(m_last.isEmpty() ? exitText("uv завершился с кодом %d", status) : m_last));
}

Preparation *prepare(Preparation::DetailHandler detail, QObject *parent)
{
    auto *task = new Preparation(prepareCommand(), std::move(detail), parent);
    task->start();
    return task;
}

} // namespace Engine
