#pragma once
// A file (or a folder, which then takes no new entry and lets none go) that nothing may replace
// or change while this lives, the administrator included (the tests run as root, whom plain
// permissions do not stop): it is made immutable with chattr +i, and held() says whether a
// write by this process really fails now. A test skips
// where it does not (a file system without the flag). The flag is taken off again at the end,
// so the test's temporary folder can go.

#include <QString>

class UnwritableFile {
public:
    explicit UnwritableFile(const QString &path);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile &) = delete;
    UnwritableFile &operator=(const UnwritableFile &) = delete;

    bool held() const { return m_held; }
    // Writable again.
    void release();

private:
    QString m_path;
    bool m_held = false;
};
