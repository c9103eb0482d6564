#pragma once
// The library refusing a new meeting's record, as a disk or a mount does: "folder" makes the
// library folder take no new entry (a read-only folder), "record" finds the disk full when
// meta.json is synced. told() is the library's own sentence for it. The library takes writes
// again once this is healed or goes.

#include "unwritablefile.h"

#include <QString>

#include <memory>

class RefusedRecord {
public:
    // `root` is the library folder, `meetingFolder` the meeting's folder it would make.
    RefusedRecord(const QString &refused, const QString &root, const QString &meetingFolder);
    ~RefusedRecord();
    RefusedRecord(const RefusedRecord &) = delete;
    RefusedRecord &operator=(const RefusedRecord &) = delete;

    // False where this file system cannot make a folder immutable: the test skips then.
    bool held() const;
    const QString &told() const { return m_told; }
    void heal();

private:
    std::unique_ptr<UnwritableFile> m_stuck;
    QString m_told;
};
