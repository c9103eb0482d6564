#pragma once
// A stand-in for a meeting application: a copy of a sound-server client under the
// application's process name, so the server reports that binary (a copy of pacat named "zoom"
// reports "zoom"). Copy pacat to play or record a file, or the test sound helper
// (tests/helpers/soundhelper.cpp) to play corked tones and bursts on command.
//
// The process is killed and waited for when the stand-in goes.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class StandIn {
public:
    // `binary`: the name the copy runs under. `program`: a path, or a name looked up in PATH.
    explicit StandIn(const QString &binary, const QString &program = QStringLiteral("pacat"));
    ~StandIn();

    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    bool start(const QStringList &arguments);
    void stop();
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

    // For the sound helper: waits for its "ready" line.
    bool waitUntilReady(int timeoutMs = 10000);
    // For the sound helper: sends "cork"/"uncork" (with a stream name or not) and answers the
    // CLOCK_MONOTONIC time just before the server was asked; none when it did not answer.
    std::optional<double> command(const QString &line, int timeoutMs = 5000);

    // The sound helper program built with the tests.
    static QString soundHelper();

private:
    std::optional<QString> readLine(int timeoutMs);

    QTemporaryDir m_dir;
    QString m_copy;
    QProcess m_process;
};
