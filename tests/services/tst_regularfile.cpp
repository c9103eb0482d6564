// Reading files that someone else put there: only regular files within their limit, never
// waiting on a FIFO, and a word for the log on every refusal. Each check runs against a deadline
// on a thread of its own, so a read that blocks fails the test instead of hanging it.

#include "services/outsidetext.h"
#include "services/regularfile.h"

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using RegularFile::Outcome;

namespace {

// True only if the file opened and took every byte, so fixtures can be checked with QVERIFY.
// Truncate lets lines() reuse one name for each row without leftovers, and empty bytes pass as 0
// == 0, leaving an empty file.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs `work` on a worker and waits at most five seconds for it.
template<typename Work>
auto withDeadline(Work work) -> std::optional<decltype(work())>
{
    QFuture<decltype(work())> future = QtConcurrent::run(work);
    // qWaitFor keeps handling events while it polls. Running out of time gives nullopt, which the
    // callers turn into a failure before they touch the result.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 5000))
        return std::nullopt;
    // result() would block on an unfinished future; here the work has ended, so it returns at
    // once.
    return future.result();
}

// Root may read any file; for as long as this lives, this thread may not.
class NoOverride {
public:
    // Saves the thread's capabilities, then drops two of them. If either system call fails,
    // m_active stays false and the destructor restores nothing.
    NoOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Version 3 of the interface splits each 64-bit set over two structs, so both are passed;
        // the two bits cleared here lie in the first.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Only the effective set shrinks. The permitted set keeps both bits, which is what lets
        // the destructor raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~NoOverride()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // Pid 0 means the calling thread, so construct and destroy the object on the same one.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace

// Qt Test runs initTestCase once before the other slots and feeds each test from the slot of the
// same name ending in _data. The files made at the start are shared, so tests that write use names
// of their own: "locked", "lines" and "many".
class TestRegularFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the socket closes while its folder still
    // exists.
    QLocalServer m_socket;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(write(path("plain"), "{\"a\": 1}"));
        QVERIFY(write(path("exactly"), QByteArray(100, 'x')));
        // One byte past the limit of 100 that whole() passes, next to "exactly", which just fits.
        QVERIFY(write(path("over"), QByteArray(101, 'x')));
        // No writer ever opens this FIFO, so a plain blocking open for reading would wait forever.
        QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644) == 0);
        QVERIFY(QDir().mkpath(path("folder")));
        QVERIFY(QFile::link(path("plain"), path("link")));
        QVERIFY(QFile::link(path("fifo"), path("link-to-fifo")));
        // "gone" is never created: it serves both as the target of this link and as the missing
        // file itself.
        QVERIFY(QFile::link(path("gone"), path("dangling")));
        m_socket.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(m_socket.listen(path("socket")));
        // Three gibibytes that take no disk.
        QVERIFY(write(path("sparse"), {}));
        // The LL makes the shift 64 bits wide: 3 << 30 is 3,221,225,472, more than a 32-bit int
        // holds.
        QVERIFY(::truncate(QFile::encodeName(path("sparse")).constData(), 3LL << 30) == 0);
    }

    void whole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refuseLinks");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a regular file") << "plain" << false << int(Outcome::Read) << "";
        QTest::newRow("exactly the limit") << "exactly" << false << int(Outcome::Read) << "";
        QTest::newRow("one byte over") << "over" << false << int(Outcome::TooLarge) << "больше 100 байт";
        QTest::newRow("sparse and huge") << "sparse" << false << int(Outcome::TooLarge) << "больше 100 байт";
        QTest::newRow("nothing there") << "gone" << false << int(Outcome::Missing) << "";
        // "plain" is a file, so nothing can lie under it; that counts as Missing, with no reason
        // to log, not as Failed.
        QTest::newRow("under a file") << "plain/meta.json" << false << int(Outcome::Missing) << "";
        QTest::newRow("a FIFO without a writer") << "fifo" << false << int(Outcome::NotRegular) << "не обычный файл";
        QTest::newRow("a socket") << "socket" << false << int(Outcome::NotRegular) << "не обычный файл";
        QTest::newRow("a folder") << "folder" << false << int(Outcome::NotRegular) << "не обычный файл";
        QTest::newRow("a link, followed") << "link" << false << int(Outcome::Read) << "";
        QTest::newRow("a link, refused") << "link" << true << int(Outcome::NotRegular) << "символическая ссылка";
        // Following a link does not excuse its target: the type at the far end decides.
        QTest::newRow("a link to a FIFO") << "link-to-fifo" << false << int(Outcome::NotRegular) << "не обычный файл";
        QTest::newRow("a dangling link") << "dangling" << false << int(Outcome::Missing) << "";
        QTest::newRow("a device") << "/dev/zero" << false << int(Outcome::NotRegular) << "не обычный файл";
    }

    void whole()
    {
        QFETCH(QString, name);
        QFETCH(bool, refuseLinks);
        QFETCH(int, outcome);
        QFETCH(QString, reason);
        // "/dev/zero" is absolute and stays as it is; the other names are taken inside the
        // temporary folder.
        const QString file = name.startsWith('/') ? name : path(name);
        const auto links = refuseLinks ? RegularFile::Links::Refuse : RegularFile::Links::Follow;
        const auto read = withDeadline([&] { return RegularFile::read(file, 100, links); });
        QVERIFY2(read, "the read did not return");
        QCOMPARE(int(read->outcome), outcome);
        QCOMPARE(read->reason, reason);
        // Size tells the two readable contents apart: {"a": 1} is 8 bytes, also when reached
        // through the link, since QFileInfo follows it; "exactly" is 100.
        if (read->ok())
            QCOMPARE(read->bytes, QFileInfo(file).size() == 8 ? QByteArray("{\"a\": 1}") : QByteArray(100, 'x'));
        else
            QVERIFY(read->bytes.isEmpty());
        // A refused file still exists; only Missing means that nothing is there.
        QCOMPARE(read->exists(), outcome != int(Outcome::Missing));
    }

    void unreadableSaysWhy()
    {
        const QString file = path("locked");
        QVERIFY(write(file, "secret"));
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
        // Must come before the probe and the read. The read runs directly on this thread because
        // capabilities belong to a thread, and a pool worker started earlier would keep its own.
        NoOverride asUser;
        QFile probe(file);
        // If the file still opens, the refusal cannot be provoked here, so the test is skipped.
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this process reads a file without read permission");
        const RegularFile::Result read = RegularFile::read(file, 100);
        QCOMPARE(read.outcome, Outcome::Failed);
        QVERIFY(!read.reason.isEmpty());
        QVERIFY(read.exists());
    }

    void lines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("skipped");
        QTest::newRow("ended by a line feed") << QByteArray("a\nbb\n") << QStringList{"a", "bb"} << qint64(0);
        QTest::newRow("last line open") << QByteArray("a\nbb") << QStringList{"a", "bb"} << qint64(0);
        // Three line feeds make three lines; nothing follows the last one, so no fourth empty line
        // is reported.
        QTest::newRow("empty lines are lines") << QByteArray("\na\n\n") << QStringList{"", "a", ""} << qint64(0);
        QTest::newRow("too long, in the middle") << QByteArray("a\n0123456789\nb\n") << QStringList{"a", "b"} << qint64(1);
        QTest::newRow("too long, at the end") << QByteArray("a\n0123456789") << QStringList{"a"} << qint64(1);
        // The line feed does not count towards the length: five characters fit the limit of 5.
        QTest::newRow("exactly the longest") << QByteArray("01234\n") << QStringList{"01234"} << qint64(0);
        // Longer than one read: the line goes across the reads and is still passed over whole.
        QTest::newRow("longer than a chunk") << QByteArray("x").repeated(200 * 1024) + "\nlast" << QStringList{"last"}
                                             << qint64(1);
    }

    void lines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        QFETCH(qint64, skipped);
        const QString file = path("lines");
        QVERIFY(write(file, content));
        QStringList seen;
        // Starts at -1 so that a row expecting 0 also proves the counter was written.
        qint64 passed = -1;
        // The size limit of 1,048,576 bytes leaves room for the largest row, 204,805 bytes, so
        // only the line limit of 5 is at work.
        const RegularFile::Result read = RegularFile::forEachLine(
            file, 1 << 20, 5, [&seen](const QByteArray &line) {
                seen << QString::fromUtf8(line);
                return true;
            }, RegularFile::Links::Follow, &passed);
        QVERIFY(read.ok());
        QCOMPARE(seen, lines);
        QCOMPARE(passed, skipped);
    }

    void linesStopWhenAsked()
    {
        const QString file = path("many");
        QVERIFY(write(file, "1\n2\n3\n"));
        QStringList seen;
        RegularFile::forEachLine(file, 100, 10, [&seen](const QByteArray &line) {
            seen << QString::fromUtf8(line);
            // True after "1" (1 < 2), false after "2" (2 < 2), so "3" must never arrive.
            return seen.size() < 2;
        });
        QCOMPARE(seen, (QStringList{"1", "2"}));
    }

    void linesOfWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("outcome");
        QTest::newRow("FIFO") << "fifo" << int(Outcome::NotRegular);
        // Too large for the 1 MiB limit, and calls must stay 0: the size is judged before any line
        // is handed out.
        QTest::newRow("sparse and huge") << "sparse" << int(Outcome::TooLarge);
        QTest::newRow("refused link") << "link" << int(Outcome::NotRegular);
    }

    void linesOfWhatIsNoRegularFile()
    {
        QFETCH(QString, name);
        QFETCH(int, outcome);
        int calls = 0;
        const auto read = withDeadline([&] {
            return RegularFile::forEachLine(path(name), 1 << 20, 100, [&calls](const QByteArray &) {
                ++calls;
                return true;
            }, RegularFile::Links::Refuse);
        });
        QVERIFY2(read, "the read did not return");
        QCOMPARE(int(read->outcome), outcome);
        QCOMPARE(calls, 0);
    }

    void outsideTextIsCutForShowing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "Планёрка" << "Планёрка";
        QTest::newRow("exactly 200") << QString(200, u'я') << QString(200, u'я');
        // The limit counts UTF-16 units with the ellipsis included: 199 + 1 = 200. In the
        // surrogate row, 199 units would keep half of the first emoji, so 198 remain and the
        // result is 199 long.
        QTest::newRow("201") << QString(201, u'я') << QString(199, u'я') + u'…';
        QTest::newRow("300,000") << QString(300000, u'a') << QString(199, u'a') + u'…';
        // The cut falls inside a character of two units: it goes whole.
        QTest::newRow("surrogate pair at the cut")
            << QString(198, u'a') + QString::fromUtf8("😀😀") << QString(198, u'a') + u'…';
    }

    void outsideTextIsCutForShowing()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(OutsideText::cut(text), shown);
    }

    void outsideTextForTheLogIsOneLine()
    {
        // Breaks are removed, not replaced by spaces, and that includes the Unicode line
        // separator. QStringLiteral takes its length from the literal, so the null character does
        // not end the text early.
        QCOMPARE(OutsideText::loggable(QStringLiteral("a\nb\rc\u2028d\u0000e")), QStringLiteral("abcde"));
        QCOMPARE(OutsideText::loggable(QString(1'000'000, u'x')).size(), 200);
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
