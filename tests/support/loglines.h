#pragma once
// The application's log pointed at a file of the test's, read back as messages without their
// time stamps: either all of them, or those written since the last take().

#include <QString>
#include <QStringList>

class LogLines {
public:
    // A library opened in a test's fresh home makes its index cache outside the library and says
    // so in a line of its own, which tests of other things leave out; the cache's tests ask for it.
    enum class CacheMade { Left, Kept };

    explicit LogLines(const QString &path, CacheMade cacheMade = CacheMade::Left);

    // Every message in the file so far.
    QStringList all() const;
    // The messages written since the last call.
    QStringList take();

private:
    QString m_path;
    CacheMade m_cacheMade;
    qsizetype m_seen = 0;
};
