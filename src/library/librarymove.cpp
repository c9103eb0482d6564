#include "library/librarymove.h"

#include "library/formats.h"
#include "library/library.h"
#include "services/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("LibraryMove", text);
}

struct Failure {
    QString text;
};

bool allowed(const LibraryMove::Options &options, const QString &step)
{
    return !options.fault || options.fault(step);
}

// Copies a tree without following symbolic links; throws Failure on the first error.
void copyTree(const QString &from, const QString &to, const LibraryMove::Options &options)
{
    if (!QDir().mkpath(to))
        throw Failure{tr("Не удалось создать папку %1").arg(to)};
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QFileInfo info(source);
        const QString target = to + source.mid(from.size());
        if (!allowed(options, QStringLiteral("copy")))
            throw Failure{tr("Не удалось скопировать %1").arg(source)};
        if (info.isSymLink()) {
            // The link is copied as written, relative targets included; never what it points at.
            char buffer[4096];
            const ssize_t n = ::readlink(QFile::encodeName(source).constData(), buffer, sizeof buffer - 1);
            if (n < 0 || ::symlink(QByteArray(buffer, int(n)).constData(), QFile::encodeName(target).constData()) != 0)
                throw Failure{tr("Не удалось скопировать ссылку %1").arg(source)};
        } else if (info.isDir()) {
            if (!QDir().mkpath(target))
                throw Failure{tr("Не удалось создать папку %1").arg(target)};
        } else if (!QFile::copy(source, target)) {
            throw Failure{tr("Не удалось скопировать %1").arg(source)};
        }
    }
}

// Every file of `from` exists in `to` with the same size.
bool sameTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QFileInfo a(source);
        const QFileInfo b(to + source.mid(from.size()));
        if (a.isSymLink()) {
            if (!b.isSymLink())
                return false;
        } else if (a.isDir() != b.isDir() || !b.exists() || (!a.isDir() && a.size() != b.size())) {
            return false;
        }
    }
    return true;
}

struct Rewritten {
    QString path;
    QByteArray original;
};

// Re-points records whose source lies in the old library. Remembers what it changed so that
// the caller can put it back.
void rewriteRecords(const QString &root, const QString &oldPrefix, const QString &newPrefix,
                    QList<Rewritten> &done, const LibraryMove::Options &options)
{
    const QFileInfoList entries = QDir(root).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath() + QLatin1Char('/') + MeetingFile::meta;
        RegularFile::Result read = RegularFile::read(path, RegularFile::metaLimit);
        if (!read.ok())
            continue;
        const QByteArray original = std::move(read.bytes);
        auto meta = Meta::fromJson(original);
        if (!meta || !meta->source.startsWith(oldPrefix))
            continue;
        meta->source = newPrefix + meta->source.mid(oldPrefix.size());
        QString error;
        if (!allowed(options, QStringLiteral("record")) || !meta->write(path, &error))
            throw Failure{error.isEmpty() ? tr("Не удалось записать %1").arg(path) : error};
        done << Rewritten{path, original};
    }
}

void restore(const QList<Rewritten> &done)
{
    for (const Rewritten &r : done) {
        QFile f(r.path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(r.original);
    }
}

} // namespace

namespace LibraryMove {

std::optional<QString> run(const QString &oldRootIn, const QString &newRootIn, const Options &options)
{
    const QString oldRoot = QDir::cleanPath(QDir::current().absoluteFilePath(oldRootIn));
    const QString newRoot = QDir::cleanPath(QDir::current().absoluteFilePath(newRootIn));
    if (oldRoot == newRoot)
        return std::nullopt;
    if (newRoot.startsWith(oldRoot + QLatin1Char('/')))
        return tr("Новая папка библиотеки не может лежать внутри старой");
    if (!QFileInfo(oldRoot).isDir())
        return tr("Папка библиотеки не найдена: %1").arg(oldRoot);

    const QFileInfo target(newRoot);
    if (target.exists() || target.isSymLink()) {
        // An empty folder is in the way only by name; anything else belongs to someone.
        if (!target.isDir() || target.isSymLink()
            || !QDir(newRoot).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            return tr("В папке назначения уже что-то есть: %1").arg(newRoot);
        if (!QDir().rmdir(newRoot))
            return tr("Не удалось освободить место для библиотеки: %1").arg(newRoot);
    }
    if (!QDir().mkpath(target.absolutePath()))
        return tr("Не удалось создать папку %1").arg(target.absolutePath());

    const QString oldPrefix = oldRoot + QLatin1Char('/');
    const QString newPrefix = newRoot + QLatin1Char('/');
    QList<Rewritten> rewritten;

    bool renamed = false;
    if (!options.forceCopy) {
        if (!allowed(options, QStringLiteral("rename")))
            return tr("Не удалось переместить библиотеку: %1").arg(QString::fromLocal8Bit(std::strerror(EACCES)));
        if (::rename(QFile::encodeName(oldRoot).constData(), QFile::encodeName(newRoot).constData()) == 0)
            renamed = true;
        else if (errno != EXDEV)
            return tr("Не удалось переместить библиотеку: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }

    if (renamed) {
        try {
            rewriteRecords(newRoot, oldPrefix, newPrefix, rewritten, options);
        } catch (const Failure &failure) {
            restore(rewritten);
            ::rename(QFile::encodeName(newRoot).constData(), QFile::encodeName(oldRoot).constData());
            return failure.text;
        }
        return std::nullopt;
    }

    // Across file systems: the old library is deleted only once the copy is complete, checked
    // and re-pointed.
    try {
        copyTree(oldRoot, newRoot, options);
        if (!sameTree(oldRoot, newRoot))
            throw Failure{tr("Копия библиотеки не совпала с оригиналом")};
        rewriteRecords(newRoot, oldPrefix, newPrefix, rewritten, options);
    } catch (const Failure &failure) {
        QDir(newRoot).removeRecursively();
        return failure.text;
    }
    // The new library is complete; what cannot be removed of the old one is only left over.
    QDir(oldRoot).removeRecursively();
    return std::nullopt;
}

} // namespace LibraryMove

std::optional<QString> Library::move(const QString &oldRoot, const QString &newRoot)
{
    return LibraryMove::run(oldRoot, newRoot);
}
