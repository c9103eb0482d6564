#pragma once
// The real program as the whole-program benchmarks run it: on a sandbox library
// (TALVOREN_LIBRARY) in a temporary home with its own settings and runtime folders, its
// processor time read from /proc. `--against <another talvoren>` runs an earlier build in turns
// with this one, so both meet the same load on a shared machine.

#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace ProgramBench {

// User and system time of the process, in clock ticks; -1 once it is gone.
inline long long cpuTicks(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // Fields after the command name, which may hold blanks, closed by the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The binaries to measure: this build's, then the one after "--against", if any.
inline QStringList binaries(const QStringList &arguments, const QString &own)
{
    QStringList list{own};
    const qsizetype at = arguments.indexOf(QStringLiteral("--against"));
    if (at >= 0 && at + 1 < arguments.size())
        list.append(arguments.at(at + 1));
    return list;
}

// The number after `name` among the arguments, or `fallback`.
inline int option(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

// One run of the program in its own temporary home; it ends with the object.
class Run {
public:
    Run(const QString &binary, const QStringList &arguments, bool offscreen)
    {
        const QString library = m_home.file(QStringLiteral("Library"));
        QDir().mkpath(library);
        QProcessEnvironment env = TestSession::programEnvironment(library, m_runtime.path());
        if (offscreen)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(binary, arguments);
        m_started = m_program.waitForStarted();
    }

    ~Run()
    {
        m_program.terminate();
        if (!m_program.waitForFinished(20000))
            m_program.kill();
        m_program.waitForFinished(5000);
    }

    bool started() const { return m_started; }
    qint64 pid() const { return m_program.processId(); }

    // Share of one core (percent) the program used over the next `seconds`; -1 if it ended.
    double share(int seconds) const
    {
        const long long before = cpuTicks(pid());
        QThread::sleep(seconds);
        const long long after = cpuTicks(pid());
        if (before < 0 || after < 0)
            return -1;
        return 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / seconds;
    }

    // Waits up to `seconds` for the program's log to hold `text`.
    bool waitForLog(const QString &text, int seconds) const
    {
        const QString path = m_home.file(QStringLiteral(".local/state/Talvoren/Talvoren.log"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            QFile log(path);
            if (log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(text))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

private:
    TempHome m_home;
    QTemporaryDir m_runtime;
    QProcess m_program;
    bool m_started = false;
};

} // namespace ProgramBench
