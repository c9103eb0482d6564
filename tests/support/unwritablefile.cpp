#include "unwritablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

bool chattr(const QString &flag, const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("chattr"), {flag, path});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Whether a write by this process is refused; an immutable file refuses being replaced too, and
// an immutable folder refuses every new entry.
bool refusesWrites(const QString &path)
{
    if (QFileInfo(path).isDir()) {
        QFile probe(path + QStringLiteral("/.unwritable-probe"));
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        probe.remove();
        return false;
    }
    QFile file(path);
    return !file.open(QIODevice::Append);
}

} // namespace

UnwritableFile::UnwritableFile(const QString &path)
    : m_path(path)
{
    if (QFileInfo::exists(path) && chattr(QStringLiteral("+i"), path))
        m_held = refusesWrites(path);
}

UnwritableFile::~UnwritableFile()
{
    release();
}

void UnwritableFile::release()
{
    if (QFileInfo::exists(m_path))
        chattr(QStringLiteral("-i"), m_path);
    m_held = false;
}
