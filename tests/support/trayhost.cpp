/*
 * Runs trayer as a child process that start launches and waits for; the destructor goes through
 * stop, which asks it to end and waits up to three seconds.
 */
#include "trayhost.h"

TrayHost::~TrayHost()
{
    stop();
}

bool TrayHost::start()
{
    m_trayer.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                              "120", "--height", "24", "--transparent", "false"});
    return m_trayer.waitForStarted();
}

void TrayHost::stop()
{
    if (m_trayer.state() == QProcess::NotRunning)
        return;
    m_trayer.terminate();
    m_trayer.waitForFinished(3000);
}
