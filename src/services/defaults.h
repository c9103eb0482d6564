#pragma once
// The user's settings: a QSettings file whose keys are exactly the names the rest of the
// program uses, overridden for the run by launch arguments of the form "-key value".
// The file keeps no types: a Boolean is the text true or false, and anything else is not a
// Boolean. No defaults are registered; every reader applies its own fallback (see settings.h
// for the typed readers). Lives on the GUI thread.
//
// Every write and removal of the standard settings is told through Defaults::notifier(), so a
// control bound to a setting follows a change that another window made.

#include <QHash>
#include <QObject>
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

    void set(const QString &key, const QVariant &value);
    void setBoolean(const QString &key, bool value);
    void remove(const QString &key);

    static QHash<QString, QString> parseArguments(const QStringList &arguments);

private:
    void told(const QString &key) const;

    std::unique_ptr<QSettings> m_settings;
    QHash<QString, QString> m_arguments;
};
