// Copying a file whose source someone else may have put there: only a regular file is copied,
// and whatever else stands at the source (a FIFO without a writer, a socket, a device, a folder,
// a link) is refused with a word for the log, without waiting on it and without leaving
// anything at the target. Each copy runs against a deadline on a thread of its own, so a copy
// that blocks fails the test instead of hanging it.

#include "services/filecopy.h"

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <cerrno>
#include <sys/stat.h>

namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFileCopy : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QLocalServer m_socket;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(path("from")));
        QVERIFY(QDir().mkpath(path("from/folder")));
        QVERIFY(write(path("from/plain"), QByteArray(3 << 20, 'x') + "end"));
        QVERIFY(::mkfifo(QFile::encodeName(path("from/fifo")).constData(), 0644) == 0);
        QVERIFY(QFile::link(path("from/plain"), path("from/link")));
        m_socket.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(m_socket.listen(path("from/socket")));
    }

    void onlyARegularFileIsCopied_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("reason"); // empty: copied
        QTest::newRow("a regular file") << path("from/plain") << "";
        QTest::newRow("a FIFO without a writer") << path("from/fifo") << "не обычный файл";
        QTest::newRow("a socket") << path("from/socket") << "не обычный файл";
        // Reading it would never end.
        QTest::newRow("a device") << "/dev/zero" << "не обычный файл";
        QTest::newRow("a folder") << path("from/folder") << qt_error_string(EISDIR);
        QTest::newRow("a link to a regular file") << path("from/link") << "символическая ссылка";
        QTest::newRow("nothing there") << path("from/gone") << qt_error_string(ENOENT);
    }

    void onlyARegularFileIsCopied()
    {
        QFETCH(QString, source);
        QFETCH(QString, reason);
        const QString folder = path(QStringLiteral("to-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/copy";
        QFuture<std::optional<FileCopy::Failure>> copying =
            QtConcurrent::run([&] { return FileCopy::copy(source, target); });
        QVERIFY2(QTest::qWaitFor([&] { return copying.isFinished(); }, 5000), "the copy did not return");
        const std::optional<FileCopy::Failure> failure = copying.result();
        if (reason.isEmpty()) {
            QVERIFY2(!failure, failure ? qPrintable(failure->reason) : "");
            QCOMPARE(read(target), read(source));
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                     QStringList{"copy"});
        } else {
            QVERIFY(failure);
            QVERIFY(failure->reading);
            QCOMPARE(failure->reason, reason);
            QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        }
    }

    void holesStayHoles_data()
    {
        // Pieces of the file in order: "d<MiB>" written bytes, "h<MiB>" a hole.
        QTest::addColumn<QString>("layout");
        QTest::newRow("a hole in the middle") << "d1 h8 d1";
        QTest::newRow("a hole at the start") << "h8 d1";
        QTest::newRow("a hole at the end") << "d1 h8";
        QTest::newRow("nothing but a hole") << "h8";
    }

    // A sparse file is copied as it lies on the disk: its holes take no room in the copy either,
    // and it reads the same, zeros where the holes are.
    void holesStayHoles()
    {
        QFETCH(QString, layout);
        const QString source = path(QStringLiteral("sparse-%1").arg(QTest::currentDataTag()));
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            qint64 at = 0;
            for (const QString &piece : layout.split(' ')) {
                const qint64 size = piece.mid(1).toLongLong() << 20;
                if (piece.startsWith('d')) {
                    QVERIFY(file.seek(at));
                    QCOMPARE(file.write(QByteArray(size, 'd')), size);
                }
                at += size;
            }
            QVERIFY(file.resize(at));
        }
        struct stat original {};
        QCOMPARE(::stat(QFile::encodeName(source).constData(), &original), 0);
        if (qint64(original.st_blocks) * 512 >= original.st_size)
            QSKIP("this file system keeps no holes");
        const QString target = path(QStringLiteral("sparse-copy-%1").arg(QTest::currentDataTag()));
        const std::optional<FileCopy::Failure> failure = FileCopy::copy(source, target);
        QVERIFY2(!failure, failure ? qPrintable(failure->reason) : "");
        struct stat copied {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &copied), 0);
        QCOMPARE(copied.st_size, original.st_size);
        // The same room, give or take a block of the file system's own.
        QVERIFY2(copied.st_blocks <= original.st_blocks + 8,
                 qPrintable(QStringLiteral("%1 blocks, the original %2").arg(copied.st_blocks).arg(original.st_blocks)));
        QCOMPARE(read(target), read(source));
    }
};

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
