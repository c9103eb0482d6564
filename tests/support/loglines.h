#pragma once
// The application's log pointed at a file of the test's, read back as messages without their
// time stamps: either all of them, or those written since the last take().

#include <QString>
#include <QStringList>

class LogLines {
public:
    explicit LogLines(const QString &path);

    // Every message in the file so far.
    QStringList all() const;
    // The messages written since the last call.
    QStringList take();

private:
    QString m_path;
    qsizetype m_seen = 0;
};
