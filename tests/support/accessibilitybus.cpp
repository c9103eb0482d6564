#include "accessibilitybus.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString python = QStringLiteral("/usr/bin/python3");

} // namespace

QString AccessibilityBus::missing()
{
    if (!QFile::exists(launcher))
        return QStringLiteral("needs the accessibility bus (at-spi2-core)");
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    const bool client =
        probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    if (probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished();
    }
    return client ? QString() : QStringLiteral("needs python3-pyatspi for /usr/bin/python3");
}

bool AccessibilityBus::start()
{
    m_launcher.setProgram(launcher);
    m_launcher.setArguments({QStringLiteral("--launch-immediately")});
    // The bus and the registry it starts are the launcher's children: in a group of their own
    // they all go with it, and none of them holds the test's output open after the test.
    m_launcher.setChildProcessModifier([] { ::setsid(); });
    m_launcher.setStandardOutputFile(QProcess::nullDevice());
    m_launcher.setStandardErrorFile(QProcess::nullDevice());
    m_launcher.start();
    if (!m_launcher.waitForStarted())
        return false;
    // Up once the session bus knows its name.
    return QTest::qWaitFor(
        [] {
            QProcess ask;
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.a11y.Bus.GetAddress")});
            return ask.waitForFinished(5000) && ask.exitCode() == 0;
        },
        10000);
}

AccessibilityBus::~AccessibilityBus()
{
    const pid_t group = pid_t(m_launcher.processId());
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    if (!m_launcher.waitForFinished(5000))
        m_launcher.kill();
    m_launcher.waitForFinished(5000);
    // Whatever of the group outlived its leader.
    ::kill(-group, SIGKILL);
}

bool AccessibilityBus::run(const QString &script, const QStringList &arguments, QString *printed, int seconds)
{
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(python, QStringList{script} + arguments);
    if (!reader.waitForStarted())
        return false;
    // Whatever the test serves on this thread (a server the program talks to) goes on meanwhile.
    if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, seconds * 1000)) {
        reader.kill();
        reader.waitForFinished();
        return false;
    }
    if (printed)
        *printed = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    return reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0;
}

std::unique_ptr<QProcess> AccessibilityBus::launch(const QString &script, const QStringList &arguments)
{
    auto reader = std::make_unique<QProcess>();
    reader->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader->start(python, QStringList{script} + arguments);
    if (!reader->waitForStarted())
        return nullptr;
    return reader;
}
