#pragma once
// One running Talvoren per user. The first instance listens on a local socket in the runtime
// folder; a later launch finds it there, asks it to reopen, and exits. An instance started by
// relaunch() first waits for the old one's socket to go. GUI thread only.

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    enum class Claim { Primary, HandedOver, Failed };
    // Becomes the running instance, or hands a reopen request to the one already running.
    Claim claim(std::chrono::milliseconds waitForPrevious = std::chrono::milliseconds(0));

Q_SIGNALS:
    // Another launch asked this instance to reopen.
    void reopenRequested();

private:
    bool sendReopen() const;

    QString m_path;
    QLocalServer *m_server = nullptr;
};
