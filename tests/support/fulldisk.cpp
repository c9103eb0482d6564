#include "fulldisk.h"

#include <QByteArray>
#include <QFile>

#include <sys/mount.h>
#include <sys/statvfs.h>

FullDisk::FullDisk(qint64 size)
{
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    m_mounted = m_dir.isValid()
        && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                   options.constData())
            == 0;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 FullDisk::free() const
{
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &disk) != 0)
        return 0;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

bool FullDisk::fill(qint64 left)
{
    const qint64 taken = free() - left;
    if (!m_mounted || taken < 0)
        return false;
    QFile filler(m_dir.filePath(QStringLiteral(".filler")));
    if (!filler.open(QIODevice::Append))
        return false;
    const QByteArray block(int(std::min<qint64>(taken, 1 << 20)), 'f');
    for (qint64 written = 0; written < taken;) {
        const qint64 n = filler.write(block.constData(), std::min<qint64>(block.size(), taken - written));
        if (n <= 0)
            return false;
        written += n;
    }
    return filler.flush() && free() <= left;
}
