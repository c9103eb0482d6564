/*
 * Checks the log through the file it leaves behind: line format, order across threads, and
 * recovery when the file or its folder is missing or blocked. The static calls of Log share one
 * target file, so each test first points it at a path in a temporary directory of its own.
 * Log::write() queues its line, so the tests look at the result through read(), which flushes
 * before it opens the file.
 */
#include "services/log.h"

#include "testmain.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <thread>
#include <vector>

class TestLog : public QObject {
    Q_OBJECT

    QString read(const QString &path)
    {
        Log::flush();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

private Q_SLOTS:
    void lineFormat_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expectedAfterStamp");
        QTest::newRow("plain") << "запись остановлена: 12 с" << "  запись остановлена: 12 с\n";
        QTest::newRow("empty message ends with the two spaces") << "" << "  \n";
        QTest::newRow("line break spans two lines") << "первая\nвторая" << "  первая\nвторая\n";
    }

    void lineFormat()
    {
        QFETCH(QString, message);
        QFETCH(QString, expectedAfterStamp);
        QTemporaryDir dir;
        // The folder does not exist yet: the first write creates it.
        const QString path = dir.filePath("Logs/Talvoren.log");
        Log::setFile(path);
        Log::write(message);
        const QString text = read(path);
        // The stamp is 19 characters long, 10 for the date, a space and 8 for the time; mid(19)
        // below therefore starts at the two spaces before the message.
        static const QRegularExpression stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
        QVERIFY2(stamp.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(text.mid(19), expectedAfterStamp);
    }

    void recreatedAfterDeletion()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Talvoren.log");
        Log::setFile(path);
        Log::write("раз");
        // Without this flush the first line might still be queued when the file is removed, and
        // would then be written to the new file as well.
        Log::flush();
        QVERIFY(QFile::remove(path));
        Log::write("два");
        const QString text = read(path);
        QCOMPARE(text.count('\n'), 1);
        QVERIFY(text.endsWith("  два\n"));
    }

    void manyThreadsLoseNothingAndKeepOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Talvoren.log");
        Log::setFile(path);
        constexpr int threads = 8;
        constexpr int perThread = 500;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([t] {
                for (int i = 0; i < perThread; ++i)
                    Log::write(QStringLiteral("поток %1 строка %2").arg(t).arg(i));
            });
        for (auto &w : workers)
            w.join();
        const QStringList lines = read(path).split('\n', Qt::SkipEmptyParts);
        // 8 threads of 500 lines make 4000; a lost line changes the count, and two lines run
        // together fail the pattern below.
        QCOMPARE(lines.size(), threads * perThread);
        // Within one thread the calls were queued in order, so they must stand in order.
        QList<int> next(threads, 0);
        static const QRegularExpression re(R"(^.{19}  поток (\d+) строка (\d+)$)");
        for (const QString &line : lines) {
            const auto m = re.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(1).toInt();
            // next[t] is the number due from thread t. Lines of other threads may stand between,
            // as they are counted separately.
            QCOMPARE(m.captured(2).toInt(), next[t]);
            ++next[t];
        }
    }

    void unwritableFileIsSilent()
    {
        // A plain file where the log's folder should be: nothing can be written, even as root.
        QTemporaryDir dir;
        const QString blocker = dir.filePath("Logs");
        QFile block(blocker);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        const QString path = blocker + "/Talvoren.log";
        Log::setFile(path);
        Log::write("потеряна");
        // Forces the failed attempt to happen while the blocker is still in place; otherwise the
        // lost line could be written after its removal.
        Log::flush();
        QVERIFY(!QFile::exists(path));

        // The caller went on; once the place is writable again, later lines are written.
        QVERIFY(QFile::remove(blocker));
        Log::write("записана");
        const QString text = read(path);
        QVERIFY2(text.endsWith("  записана\n"), qPrintable(text));
        QVERIFY(!text.contains("потеряна"));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
