#pragma once
// An engine command that ends once: it tells `finished` exactly once, never before the call
// that started it has returned (the signal is queued), and then deletes itself. Hold it in a
// QPointer. Lives on the thread that made it (the GUI thread).

#include "engine/engine.h"

#include <QObject>

namespace Engine {

class Task : public QObject {
    Q_OBJECT
public:
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void finished(const Engine::Outcome &outcome);

protected:
    explicit Task(QObject *parent) : QObject(parent) {}

    // The first call wins; later ones do nothing.
    void finish(const Outcome &outcome);

private:
    bool m_finished = false;
};

} // namespace Engine
