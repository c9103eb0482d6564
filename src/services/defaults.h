#pragma once
// The user's settings: a QSettings file whose keys are exactly the names the rest of the
// program uses, overridden for the run by launch arguments of the form "-key value".
// The file keeps no types: a Boolean is the text true or false, and anything else is not a
// Boolean. No defaults are registered; every reader applies its own fallback (see settings.h
// for the typed readers). Lives on the GUI thread.
//
// Every write and removal of the standard settings is told through Defaults::notifier(), so a
// control bound to a setting follows a change that another window made.
//
// A write is done only once it is in the file. QSettings keeps a value the file refused in its
// own copy, shows it to every reader in the process (a fresh QSettings on the same file too)
// and writes it out with whatever it writes next; so a refused write is taken back from that
// copy at once, and every reader goes on seeing what the next start will read.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// Tells the key of every write and removal of the standard settings in this process.
class DefaultsNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed(const QString &key);
    // A write or removal of `key` did not reach the file (told after changed()).
    void unwritten(const QString &key);
};

class Defaults {
public:
    // `file` is the settings file; `arguments` the program's launch arguments.
    explicit Defaults(const QString &file, const QStringList &arguments = {});

    // The settings of this run: Paths::settingsFile() and the launch arguments given to
    // setLaunchArguments().
    static Defaults &standard();
    static void setLaunchArguments(const QStringList &arguments);
    // Drops the standard instance so the next use re-reads the environment (tests).
    static void resetStandard();
    static DefaultsNotifier &notifier();

    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;

    // Whether the key was given among the launch arguments.
    bool isArgument(const QString &key) const;

    // Whether the value reached the file; when not, nothing of it stays, and the log says so
    // once until a write of that key goes through.
    bool set(const QString &key, const QVariant &value);
    bool setBoolean(const QString &key, bool value);
    bool remove(const QString &key);

    // Whether the file itself holds `value` under `key` (none: no value), read apart from this
    // process's copy of it: the proof the few settings that guard the library ask for.
    bool fileHolds(const QString &key, const std::optional<QVariant> &value) const;

    static QHash<QString, QString> parseArguments(const QStringList &arguments);

private:
    bool write(const QString &key, const std::optional<QVariant> &value);
    // What the file holds under `key`; `readable` false when the file could not be read.
    std::optional<QVariant> fileValue(const QString &key, bool *readable = nullptr) const;
    void reopen();
    void told(const QString &key) const;

    QString m_file;
    std::unique_ptr<QSettings> m_settings;
    // The keys whose last write did not reach the file, told in the log once.
    QSet<QString> m_unwritten;
    QHash<QString, QString> m_arguments;
};
