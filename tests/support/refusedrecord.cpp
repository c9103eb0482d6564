/*
 * Sets up one of two failures in the constructor, along with the message expected for it, and
 * heal() undoes whichever was set.
 */
#include "refusedrecord.h"

#include "services/newfile.h"

#include <QDir>

#include <cerrno>

RefusedRecord::RefusedRecord(const QString &refused, const QString &root, const QString &meetingFolder)
{
    // "folder" is the one value compared; others take the full-disk way below.
    if (refused == QLatin1String("folder")) {
        m_stuck = std::make_unique<UnwritableFile>(root);
        m_told = QStringLiteral("Не удалось создать папку встречи %1: файл или папка защищены от изменений").arg(meetingFolder);
        return;
    }
    // The path is captured by value because the fault outlives this constructor. The prefix match
    // also covers longer names that begin with meta.json; other steps and paths get 0, no error.
    DiskSync::setFault([meta = QDir(meetingFolder).filePath(QStringLiteral("meta.json"))](DiskSync::Step step,
                                                                                        const QString &path) {
        return step == DiskSync::Step::Sync && path.startsWith(meta) ? ENOSPC : 0;
    });
    m_told = QStringLiteral("Не удалось сохранить %1/meta.json: диск заполнен").arg(meetingFolder);
}

RefusedRecord::~RefusedRecord()
{
    heal();
}

// The full-disk case has no stuck folder and so counts as held.
bool RefusedRecord::held() const
{
    return !m_stuck || m_stuck->held();
}

void RefusedRecord::heal()
{
    m_stuck.reset();
    DiskSync::setFault(nullptr);
}
