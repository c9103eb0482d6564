#pragma once
// In-app tips: a tip shows until the user closes it or does what it teaches (it is then
// invalidated); either way it is done for good, kept in the settings as "tip.<id>". A group shows
// the first of its tips that is not done. Views ask here and hear of changes through notifier().
// GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Tips : public QObject {
    Q_OBJECT
public:
    static Tips &notifier();

    static bool isDone(const QString &id);
    // The user closed the tip.
    static void close(const QString &id);
    // The user did what the tip teaches.
    static void invalidate(const QString &id);
    // The first tip of `group` that is not done.
    static std::optional<QString> current(const QStringList &group);

Q_SIGNALS:
    void changed(const QString &id);

private:
    static void finish(const QString &id, const QString &how);
    using QObject::QObject;
};
