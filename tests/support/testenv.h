#pragma once
// Shared helpers for the tests: a private home with its own XDG folders, a fake keychain, and
// checks for the pieces of the headless session that some tests need.

#include "services/keychain.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// Points HOME and the XDG folders at a fresh temporary folder for as long as it lives, and
// restores the old values after.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QHash<QByteArray, QByteArray> m_saved;
};

// A keychain kept in memory. `failStores` makes every store refuse, as a locked or broken
// keyring would.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    bool store(const QString &service, const QString &account, const QByteArray &value) override;
    bool remove(const QString &service, const QString &account) override;

    QHash<QPair<QString, QString>, QByteArray> items;
    bool failStores = false;
};

namespace TestSession {
// Each is true only inside scripts/test-session (or an equivalent desktop session).
bool hasDisplay();
bool hasSessionBus();
bool hasSoundServer();
bool hasSecretService();

// The environment the real program runs in when a test or benchmark starts it: this process's
// own, with the program's library and runtime folder given, Russian as its language, and
// without the marker that tells the program it runs inside a test.
QProcessEnvironment programEnvironment(const QString &library, const QString &runtime);
} // namespace TestSession

// Skips the current test when a piece of the session is missing.
#define REQUIRE_SESSION(check, what)                                             \
    do {                                                                         \
        if (!(check))                                                            \
            QSKIP("needs " what "; run the tests through scripts/test-session"); \
    } while (false)
