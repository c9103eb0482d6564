#include "engine/task.h"

namespace Engine {

void Task::finish(const Outcome &outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
            Q_EMIT finished(outcome);
            deleteLater();
        },
        Qt::QueuedConnection);
}

} // namespace Engine
