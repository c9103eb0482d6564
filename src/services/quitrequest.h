#pragma once
// A quit the person asks for from the program itself (Ctrl+Q in any of its windows, the menu's
// "Выйти", the tray panel's), as against one by a signal or the session's end, which nobody is
// there to answer. Such a quit may still be turned down while it would lose something typed:
// first every editor hands what it holds to its model (settling()), then the decider that the
// composition root installs quits or asks first. Without a decider the program quits at once.
// GUI thread only; process-wide, hence one shared object.

#include <QObject>

#include <functional>

class QuitRequest : public QObject {
    Q_OBJECT
public:
    static QuitRequest &shared();

    void ask();
    // Quits, or asks the person first; none: the program quits at once.
    void decideBy(std::function<void()> decide);

Q_SIGNALS:
    // Editors save what they hold now, so that the decider sees what did not go.
    void settling();

private:
    QuitRequest() = default;
    std::function<void()> m_decide;
};
