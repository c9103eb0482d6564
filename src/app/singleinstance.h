#pragma once
// One running Talvoren per user. Being the first is one atomic step: an exclusive lock on a
// file beside the socket, held for the whole run. The holder then listens on a local socket in
// the runtime folder; a later launch, refused the lock, asks it to reopen and, once it answers
// that it did, exits. An instance started by relaunch() first waits for the old one to let the
// lock go. GUI thread only.

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // Failed: neither lock nor socket could be set up (no runtime folder), so nothing tells
    // whether another copy runs. Unanswered: another copy holds the lock but has not answered
    // within the allowance (it hangs, is stopped, or is in the middle of quitting). Abandoned:
    // `stop` said to stop waiting first (the program was told to quit).
    enum class Claim { Primary, HandedOver, Failed, Unanswered, Abandoned };
    // Becomes the running instance, or hands a reopen request to the one already running.
    // `stop` is asked between the short waits of which the claim's waiting is made.
    Claim claim(std::chrono::milliseconds waitForPrevious = std::chrono::milliseconds(0),
                std::chrono::milliseconds answerAllowance = std::chrono::seconds(10),
                const std::function<bool()> &stop = {});

    QString lockPath() const;

Q_SIGNALS:
    // Another launch asked this instance to reopen.
    void reopenRequested();

private:
    // Reopened: the running copy came forward. Silent: it took the request and said nothing
    // until `until`. NoServer: nothing listens, or it went without answering. Stopped: `stop`
    // said so first.
    enum class Answer { Reopened, Silent, NoServer, Stopped };
    Answer askToReopen(QDeadlineTimer until, const std::function<bool()> &stop) const;
    bool takeLock();
    Claim listen();

    QString m_path;
    QLocalServer *m_server = nullptr;
    int m_lock = -1;
};
