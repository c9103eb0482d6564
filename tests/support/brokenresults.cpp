#include "brokenresults.h"

#include "services/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace BrokenResults {

namespace {

bool isSummary(const QString &path)
{
    return QFileInfo(path).fileName() == QLatin1String("summary.json");
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

// The record with one number in it written as `number`.
QByteArray withNumber(const QString &path, const QByteArray &number)
{
    if (isSummary(path))
        return R"({"title": "Планёрка", "speakers": [], "short": [)" + number
            + R"(], "decisions": [], "tasks": [], "open_questions": []})";
    return R"([{"start": 0, "end": )" + number + R"(, "text": "Привет", "speaker": "SPEAKER_00"}])";
}

qint64 limitOf(const QString &path)
{
    return isSummary(path) ? RegularFile::summaryLimit : RegularFile::segmentsLimit;
}

} // namespace

QList<std::pair<const char *, Kind>> kinds()
{
    return {{"not JSON", Kind::NotJson},
            {"wrong types", Kind::WrongTypes},
            {"NaN", Kind::NotANumber},
            {"1e999", Kind::TooLarge},
            {"over the size limit", Kind::OverLimit},
            {"a FIFO", Kind::Fifo},
            {"a link to /dev/zero", Kind::DeviceLink},
            {"a link to itself", Kind::LinkLoop},
            {"mode 000", Kind::NoPermission}};
}

void addRows()
{
    QTest::addColumn<Kind>("broken");
    for (const auto &[name, kind] : kinds())
        QTest::newRow(name) << kind;
}

bool make(const QString &path, Kind kind)
{
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Kind::NotJson:
        return put(path, isSummary(path) ? "Резюме: всё хорошо\n" : "[{\"start\": 0, \"end\": 1, \"text\": ");
    case Kind::WrongTypes:
        return put(path, isSummary(path) ? R"({"title": 7, "speakers": {}, "short": "да", "decisions": [], "tasks": [], "open_questions": []})"
                                         : R"([{"start": "0", "end": 1, "text": ["Привет"]}])");
    case Kind::NotANumber:
        return put(path, withNumber(path, "NaN"));
    case Kind::TooLarge:
        return put(path, withNumber(path, "1e999"));
    case Kind::OverLimit: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(isSummary(path) ? "{" : "[") == 1
            && file.resize(limitOf(path) + 1);
    }
    case Kind::Fifo:
        return ::mkfifo(native.constData(), 0644) == 0;
    case Kind::DeviceLink:
        return ::symlink("/dev/zero", native.constData()) == 0;
    case Kind::LinkLoop:
        return ::symlink(native.constData(), native.constData()) == 0;
    case Kind::NoPermission:
        return put(path, withNumber(path, "1")) && ::chmod(native.constData(), 0) == 0;
    }
    return false;
}

bool readableHere(Kind kind)
{
    return kind == Kind::NoPermission && ::geteuid() == 0;
}

QString reason(Kind kind, const QString &path)
{
    switch (kind) {
    case Kind::NotJson:
    case Kind::NotANumber:
    case Kind::TooLarge:
        return QStringLiteral("не JSON");
    case Kind::WrongTypes:
        return QStringLiteral("не тот формат");
    case Kind::OverLimit:
        return QStringLiteral("больше %1 МБ").arg(limitOf(path) / RegularFile::MiB);
    case Kind::Fifo:
    case Kind::DeviceLink:
    case Kind::LinkLoop:
        return QStringLiteral("не обычный файл");
    case Kind::NoPermission:
        return qt_error_string(EACCES);
    }
    return {};
}

} // namespace BrokenResults
