#pragma once
// The desktop's accessibility bus (AT-SPI) in the headless session, for tests that work the real
// program as a screen reader does: the bus launcher runs for as long as the object lives, and
// Python scripts with pyatspi (Debian's python3-pyatspi, for /usr/bin/python3) talk to the
// program over it.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class AccessibilityBus {
public:
    AccessibilityBus() = default;
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    // What is missing for a screen reader's client on this machine (the bus launcher or
    // pyatspi), as a sentence; empty when nothing is.
    static QString missing();

    // Starts the bus launcher; true once the session bus knows the accessibility bus.
    bool start();

    // Runs `script` with `arguments` under /usr/bin/python3 and waits at most `seconds` for it;
    // true when it ends with status 0. Its standard output goes into `printed`, its errors pass
    // through to the test's.
    static bool run(const QString &script, const QStringList &arguments, QString *printed = nullptr,
                    int seconds = 60);
    // Starts `script` with `arguments` under /usr/bin/python3 and returns at once, for a script
    // that listens while the test acts; its errors pass through to the test's. None when it
    // does not start.
    static std::unique_ptr<QProcess> launch(const QString &script, const QStringList &arguments);

private:
    QProcess m_launcher;
};
