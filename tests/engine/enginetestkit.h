#pragma once
// What the engine tests share: a sandbox with its own home, settings, log, keychain and engine
// places (every tool folder a temporary one), a scripted stand-in for `uv`, a clock the test
// moves itself, and a wait for a command's end.

#include "engine/clock.h"
#include "engine/engine.h"
#include "services/defaults.h"
#include "services/keychain.h"
#include "services/log.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace EngineTest {

// Name to value, as a data column.
using Vars = QMap<QString, QString>;

// The places of a test: every folder lies in the temporary home. `bundled` chooses between an
// engine inside the application and a development build.
class Sandbox {
public:
    explicit Sandbox(bool bundled = true)
    {
        Defaults::resetStandard();
        Log::setFile(home.file(QStringLiteral("Talvoren.log")));
        Keychain::setStore(secrets);

        places.helpers = folder(QStringLiteral("helpers"));
        places.tools = folder(QStringLiteral("data/com.brenholt.talvoren/bin"));
        places.systemFolders = {folder(QStringLiteral("usr-local-bin")), folder(QStringLiteral("usr-bin"))};
        places.home = home.path();
        mkdir(QStringLiteral(".local/bin"));
        mkdir(QStringLiteral(".cargo/bin"));
        // Not created: a tool found nowhere is started from here and fails to start.
        places.fallbackFolder = home.file(QStringLiteral("fallback-bin"));
        places.environmentFolder = folder(QStringLiteral("cache/Talvoren/engine"));
        places.developmentProject = folder(QStringLiteral("dev/engine"));
        mkdir(QStringLiteral("dev/engine/.venv"));
        if (bundled)
            places.bundled = folder(QStringLiteral("share/talvoren/engine"));
        places.glossary = home.file(QStringLiteral("library/glossary.txt"));
        mkdir(QStringLiteral("library"));
        Engine::setPlaces(places);
    }

    ~Sandbox()
    {
        Log::flush();
        Engine::resetPlaces();
        Engine::setClock(nullptr);
        Keychain::setStore(nullptr);
        Defaults::resetStandard();
    }

    // The search folders by name, in the order `locate` tries them.
    QString searchFolder(const QString &name) const
    {
        static const QStringList names{QStringLiteral("helpers"), QStringLiteral("tools"), QStringLiteral("system1"),
                                       QStringLiteral("system2"), QStringLiteral("local"), QStringLiteral("cargo")};
        return places.searchFolders().value(names.indexOf(name));
    }

    QString folder(const QString &relative)
    {
        mkdir(relative);
        return home.file(relative);
    }

    void mkdir(const QString &relative) { QDir(home.path()).mkpath(relative); }

    void setSetting(const QString &key, const QString &value) { Defaults::standard().set(key, value); }

    QString log() const
    {
        Log::flush();
        QFile file(home.file(QStringLiteral("Talvoren.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TempHome home;
    Engine::Places places;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

inline bool writeFile(const QString &path, const QByteArray &contents,
                      QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

inline constexpr QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;

// A stand-in for a tool: a shell script that records its arguments, working folder and
// environment next to itself (<name>.args, <name>.cwd, <name>.env), then runs `body`.
class StandIn {
public:
    StandIn(const QString &folder, const QString &name, const QByteArray &body) : m_path(folder + u'/' + name)
    {
        const QByteArray record = QByteArrayLiteral("#!/bin/sh\n"
                                                    "record=\"$0\"\n"
                                                    "printf '%s\\0' \"$@\" > \"$record.args\"\n"
                                                    "pwd > \"$record.cwd\"\n"
                                                    "env -0 > \"$record.env\"\n");
        ok = writeFile(m_path, record + body + '\n', executable);
    }

    QString path() const { return m_path; }

    QStringList arguments() const
    {
        QStringList args = QString::fromUtf8(read(QStringLiteral(".args"))).split(QChar(0));
        args.removeLast();
        return args;
    }

    QString workingFolder() const { return QString::fromUtf8(read(QStringLiteral(".cwd"))).trimmed(); }

    QMap<QString, QString> environment() const
    {
        QMap<QString, QString> env;
        for (const QString &entry : QString::fromUtf8(read(QStringLiteral(".env"))).split(QChar(0), Qt::SkipEmptyParts))
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        return env;
    }

    bool ran() const { return QFile::exists(m_path + QStringLiteral(".args")); }

    bool ok = false;

private:
    QByteArray read(const QString &suffix) const
    {
        QFile file(m_path + suffix);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_path;
};

// A monotonic clock whose time moves only when something waits on it: a wait jumps straight to
// its end, so every instant a test sees is exact and no test sleeps.
class VirtualClock : public Engine::Clock {
public:
    Instant now() const override { return m_now; }

    void wakeAt(Instant instant, QObject *context, std::function<void()> wake) override
    {
        waits.append(instant - m_now);
        m_now = std::max(m_now, instant);
        if (holding)
            m_held.append({context, std::move(wake)});
        else
            QMetaObject::invokeMethod(context, std::move(wake), Qt::QueuedConnection);
    }

    double seconds() const { return std::chrono::duration<double>(m_now).count(); }

    // Lets the held wakes go, to receivers that still exist.
    void release()
    {
        for (auto &[context, wake] : std::exchange(m_held, {}))
            if (context)
                QMetaObject::invokeMethod(context.data(), std::move(wake), Qt::QueuedConnection);
    }

    QList<Instant> waits;
    // Keeps every wake until release(), as if the wait had not ended yet.
    bool holding = false;

private:
    Instant m_now{};
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_held;
};

// Waits for the one `finished` of an engine command.
template<typename Task>
std::optional<Engine::Outcome> outcomeOf(Task *task, int timeoutMs = 20000)
{
    auto outcome = std::make_shared<std::optional<Engine::Outcome>>();
    QObject::connect(task, &Task::finished, task, [outcome](const Engine::Outcome &o) { *outcome = o; });
    static_cast<void>(QTest::qWaitFor([&] { return outcome->has_value(); }, timeoutMs));
    return *outcome;
}

inline QString shownText(const std::optional<Engine::Outcome> &outcome)
{
    if (!outcome || !outcome->failure)
        return QStringLiteral("<no failure>");
    return outcome->failure->errorDescription.value_or(QStringLiteral("<no description>"));
}

} // namespace EngineTest
