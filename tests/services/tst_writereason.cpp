// Why a write failed, in the words the person reads: the common reasons in a few Russian words,
// whether the failure comes as an error number, as the system's text or as a file that Qt
// reports on; any other reason keeps the system's own text.

#include "services/writereason.h"

#include "testmain.h"
#include "unwritablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// A real write that fails for the row's reason; none where only the number is tried.
enum class Condition { None, Immutable, FullDevice, MissingFolder, ThroughAFile, Folder };

} // namespace

Q_DECLARE_METATYPE(Condition)

class TestWriteReason : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<Condition>("condition");
        // What the person reads; empty where the system's text stays.
        QTest::addColumn<QString>("reason");

        QTest::newRow("no permission") << EACCES << Condition::None << "нет прав на запись";
        QTest::newRow("write-protected: an immutable file")
            << EPERM << Condition::Immutable << "файл или папка защищены от изменений";
        QTest::newRow("disk full: /dev/full") << ENOSPC << Condition::FullDevice << "диск заполнен";
        QTest::newRow("disk quota used up") << EDQUOT << Condition::None << "диск заполнен";
        QTest::newRow("read-only file system") << EROFS << Condition::None << "файловая система только для чтения";
        QTest::newRow("not found: the folder is gone")
            << ENOENT << Condition::MissingFolder << "файл или папка не найдены";
        QTest::newRow("not found: a file where a folder should be")
            << ENOTDIR << Condition::ThroughAFile << "файл или папка не найдены";
        QTest::newRow("input/output error: a failing disk") << EIO << Condition::None << "ошибка записи на диск";
        QTest::newRow("unknown: a folder where the file should be") << EISDIR << Condition::Folder << "";
        QTest::newRow("unknown: too many links") << EMLINK << Condition::None << "";
    }

    void reasons()
    {
        QFETCH(int, code);
        QFETCH(Condition, condition);
        QFETCH(QString, reason);
        const auto said = [&reason](const QString &system) { return reason.isEmpty() ? system : reason; };

        QCOMPARE(WriteReason::of(code), said(qt_error_string(code)));
        // Known by its text alone: Qt's words for it, and the C library's in this locale.
        QCOMPARE(WriteReason::of(qt_error_string(code)), said(qt_error_string(code)));
        const QString library = QString::fromLocal8Bit(std::strerror(code));
        QCOMPARE(WriteReason::of(library), said(library));
        if (condition == Condition::None)
            return;

        // A write that fails so, as Qt reports it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath(QStringLiteral("file"));
        std::unique_ptr<UnwritableFile> stuck;
        switch (condition) {
        case Condition::Immutable: {
            QFile made(path);
            QVERIFY(made.open(QIODevice::WriteOnly));
            made.close();
            stuck = std::make_unique<UnwritableFile>(path);
            if (!stuck->held())
                QSKIP("this file system cannot make a file immutable");
            break;
        }
        case Condition::FullDevice:
            path = QStringLiteral("/dev/full");
            if (!QFileInfo::exists(path))
                QSKIP("no /dev/full here");
            break;
        case Condition::MissingFolder:
            path = dir.filePath(QStringLiteral("gone/file"));
            break;
        case Condition::ThroughAFile: {
            QFile plain(dir.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            path = plain.fileName() + QStringLiteral("/file");
            break;
        }
        case Condition::Folder:
            path = dir.path();
            break;
        case Condition::None:
            break;
        }
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
            && file.write("x", 1) == 1;
        QVERIFY(!written);
        QCOMPARE(file.errorString(), qt_error_string(code));
        QCOMPARE(WriteReason::of(file), said(file.errorString()));
    }

    void readingReasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no permission") << EACCES << "нет прав на чтение";
        QTest::newRow("input/output error: a failing disk") << EIO << "ошибка чтения с диска";
        QTest::newRow("not found") << ENOENT << "файл или папка не найдены";
        QTest::newRow("unknown: too many links") << ELOOP << "";
    }

    // A file that could not be read is never said as one that could not be written.
    void readingReasons()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        const auto said = [&reason](const QString &system) { return reason.isEmpty() ? system : reason; };
        QCOMPARE(WriteReason::ofReading(qt_error_string(code)), said(qt_error_string(code)));
        const QString library = QString::fromLocal8Bit(std::strerror(code));
        QCOMPARE(WriteReason::ofReading(library), said(library));
    }

    // A reason that is no system's text is the caller's own and stays as it is.
    void ownWordsStay()
    {
        const QString own = QStringLiteral("не создаётся папка /home/u/.local/share");
        QCOMPARE(WriteReason::of(own), own);
    }
};

QTEST_GUILESS_MAIN(TestWriteReason)
#include "tst_writereason.moc"
