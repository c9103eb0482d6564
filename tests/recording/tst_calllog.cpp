// The call log: the extension's snapshot bodies while idle and while recording, the one log
// line per recording, call.jsonl as an append-only file that no failure wipes, and the recent
// page addresses that stand for a browser's tabs.

#include "filesizelimit.h"
#include "manualclock.h"
#include "testmain.h"
#include "recording/bridge/calllog.h"
#include "library/callsnapshot.h"
#include "recording/bridge/extensionlink.h"
#include "services/defaults.h"
#include "services/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The marker keeps a missing or unreadable file apart from an empty one, which would otherwise
// both compare equal to an empty QByteArray.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces the whole content, unlike CallLog::append. It reports a short write as failure, so a
// test does not go on with a half-made file.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Root may write any file; for as long as this lives, this thread may not.
class NoOverride {
public:
    // If either system call fails, m_active stays false and nothing has changed. The test using
    // this class therefore probes the file itself before relying on it.
    NoOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // The capability bits below 32 live in the first of the two structs. Only the effective
        // set is reduced; the permitted set keeps the bit, which is what allows the destructor to
        // raise it again.
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~NoOverride()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // Version 3 of the interface uses two data structs, hence the arrays of two. The pid 0 stands
    // for the calling thread, so construct and destroy this object on the same thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

// The address has a query and a fragment on purpose: the log line must leave both out, while
// link() must keep them.
const QByteArray meetSnapshot =
    "{\"platform\":\"meet\",\"url\":\"https://meet.google.com/abc-defg-hij?authuser=0&pwd=secret#x\",\"t\":1700000000000,\"participants\":[]}";

} // namespace

class TestCallLog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The link holds a raw pointer to this store, and the log is built on a reference to the link.
    // That fixes the order of creation in init() and the reverse order in cleanup().
    std::unique_ptr<Defaults> m_store;
    std::unique_ptr<ExtensionLink> m_link;
    // Shared with the log, so a test can move the log's time forward with advance() instead of
    // sleeping.
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<CallLog> m_log;

    QString logFile() const { return m_dir.filePath("Talvoren.log"); }
    QString folder() const { return m_dir.filePath("recording"); }
    QString callLog() const { return QDir(folder()).filePath("call.jsonl"); }
    QStringList logLines()
    {
        // Flushed first so that lines still waiting to be written are in the file when it is read.
        Log::flush();
        QStringList lines;
        // Without this check readAll() would return its marker, and a log that was never written
        // would look like one with a single line.
        if (!QFile::exists(logFile()))
            return lines;
        for (const QString &line : QString::fromUtf8(readAll(logFile())).split('\n', Qt::SkipEmptyParts))
            lines.append(line.mid(21)); // after "yyyy-MM-dd HH:mm:ss  "
        return lines;
    }

private Q_SLOTS:
    void init()
    {
        // m_dir lives as long as the test object, so files left by an earlier test or data row
        // have to be cleared here.
        QFile::remove(logFile());
        QDir(folder()).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
        Log::setFile(logFile());
        m_store = std::make_unique<Defaults>(m_dir.filePath("Talvoren.conf"));
        // The settings file also survives from test to test. A leftover value could make
        // lastSeen() look set before any body arrived.
        m_store->remove("extensionLastSeen");
        m_link = std::make_unique<ExtensionLink>(m_store.get());
        m_clock = std::make_shared<ManualClock>();
        m_log = std::make_unique<CallLog>(*m_link, m_clock);
    }

    void cleanup()
    {
        // Torn down from user to used: the log first, then the link it refers to, then the store
        // behind the link.
        m_log.reset();
        m_link.reset();
        m_store.reset();
        Log::flush();
    }

    void idleBodyTouchesOnlyTheLatestAndTheLink()
    {
        m_log->received(meetSnapshot);
        QCOMPARE(m_log->lastSnapshot()->body, meetSnapshot);
        QVERIFY(m_link->lastSeen().has_value());
        QCOMPARE(m_link->platform(), std::optional<QString>("meet"));
        // The counter covers bodies received during a recording. Outside one, a body updates the
        // latest snapshot and the link, and leaves the folder untouched.
        QCOMPARE(m_log->snapshots(), 0);
        QCOMPARE(m_log->link(), std::nullopt);
        QVERIFY(QDir(folder()).isEmpty());
        QCOMPARE(logLines(), QStringList());
    }

    void undecodableBodyStillCountsAsContact()
    {
        m_log->received("not json");
        // Contact is noted even if the body cannot be decoded, because it still proves that the
        // extension is there. The platform stays unknown.
        QVERIFY(m_link->lastSeen().has_value());
        QCOMPARE(m_link->platform(), std::nullopt);
    }

    void firstSnapshotLogsOnce_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("query and fragment left out")
            << meetSnapshot << "пошли снимки созвона из браузера: meet, https://meet.google.com/abc-defg-hij";
        // With no address the comma goes too, and the next row shows a question mark in place of a
        // missing platform.
        QTest::newRow("no address") << QByteArray("{\"platform\":\"zoom\",\"t\":1,\"participants\":[]}")
                                    << "пошли снимки созвона из браузера: zoom";
        QTest::newRow("no platform") << QByteArray("{\"url\":\"https://zoom.us/j/1\",\"t\":1,\"participants\":[]}")
                                     << "пошли снимки созвона из браузера: ?, https://zoom.us/j/1";
        QTest::newRow("undecodable") << QByteArray("{oops") << "пошли снимки созвона из браузера: ?";
        // NUL, line feed, carriage return and U+2028 are removed, not replaced by a space, so
        // "me", NUL, "et" becomes "meet". A line break in a body therefore cannot start a second
        // line in the log.
        QTest::newRow("control characters")
            << QByteArray("{\"platform\":\"me\\u0000et\\nfake line\",\"url\":\"https://a.b/\\r\\u2028c\",\"t\":1,\"participants\":[]}")
            << "пошли снимки созвона из браузера: meetfake line, https://a.b/c";
    }

    void firstSnapshotLogsOnce()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        m_log->begin(folder());
        m_log->received(body);
        // The second and third bodies go to call.jsonl and raise the counter, but add nothing to
        // the application log.
        m_log->received(meetSnapshot);
        m_log->received(body);
        QCOMPARE(logLines(), QStringList{line});
        QCOMPARE(m_log->snapshots(), 3);
        QCOMPARE(readAll(callLog()), body + '\n' + meetSnapshot + '\n' + body + '\n');

        // The next recording logs its own first snapshot.
        m_log->end();
        // begin() resets both the counter and the "already logged" state, so the same body
        // produces its line again.
        m_log->begin(folder());
        QCOMPARE(m_log->snapshots(), 0);
        m_log->received(body);
        QCOMPARE(logLines(), (QStringList{line, line}));
    }

    void linkIsTheLatestAddressKeptWhole()
    {
        m_log->begin(folder());
        m_log->received(meetSnapshot);
        QCOMPARE(m_log->link(), std::optional<QString>("https://meet.google.com/abc-defg-hij?authuser=0&pwd=secret#x"));
        // A snapshot without an address does not clear the one already known.
        m_log->received("{\"platform\":\"meet\",\"t\":2,\"participants\":[]}");
        QCOMPARE(m_log->link(), std::optional<QString>("https://meet.google.com/abc-defg-hij?authuser=0&pwd=secret#x"));
        m_log->end();
        // After end() the link stays readable, but bodies that arrive later no longer change it or
        // the counter.
        m_log->received("{\"url\":\"https://zoom.us/j/1\",\"t\":3,\"participants\":[]}");
        QCOMPARE(m_log->link(), std::optional<QString>("https://meet.google.com/abc-defg-hij?authuser=0&pwd=secret#x"));
        QCOMPARE(m_log->snapshots(), 2);
        QCOMPARE(m_log->folder(), std::nullopt);
    }

    void undecodableAndEmptyBodiesAreLines()
    {
        m_log->begin(folder());
        // Bodies are stored as received, without checking them first. The empty one becomes a bare
        // line break and still counts.
        m_log->received("not json");
        m_log->received("");
        m_log->received("{\"t\":1,\"participants\":[{\"name\":\"A\",\"self\":true,\"speaking\":false}]}");
        QCOMPARE(m_log->snapshots(), 3);
        QCOMPARE(readAll(callLog()),
                 QByteArray("not json\n\n") + "{\"t\":1,\"participants\":[{\"name\":\"A\",\"self\":true,\"speaking\":false}]}" + "\n");
        // The counter and the reader measure different things: three lines were taken, yet reading
        // them back yields no snapshots.
        QCOMPARE(CallSnapshot::readLog(callLog()).size(), 0);
    }

    void recentSnapshotStartsTheFile_data()
    {
        QTest::addColumn<int>("ageMs");
        QTest::addColumn<bool>("carried");
        QTest::newRow("9 s before") << 9000 << true;
        QTest::newRow("just under 10 s") << 9999 << true;
        // The bound is exclusive: at 9999 ms the snapshot is carried over, at exactly 10000 ms it
        // is not.
        QTest::newRow("10 s before") << 10000 << false;
        QTest::newRow("11 s before") << 11000 << false;
    }

    void recentSnapshotStartsTheFile()
    {
        QFETCH(int, ageMs);
        QFETCH(bool, carried);
        m_log->received(meetSnapshot);
        // Age is measured on the log's clock, from the moment of arrival. The "t" inside the body
        // plays no part.
        m_clock->advance(std::chrono::milliseconds(ageMs));
        m_log->begin(folder());
        QCOMPARE(QFile::exists(callLog()), carried);
        if (carried) {
            QCOMPARE(readAll(callLog()), meetSnapshot + '\n');
            QVERIFY(m_log->link().has_value());
        } else {
            QCOMPARE(m_log->link(), std::nullopt);
        }
        // The carried snapshot is in the file but not in the counter, which starts with the first
        // body received during the recording.
        QCOMPARE(m_log->snapshots(), 0);
        m_log->received("{\"platform\":\"meet\",\"t\":5,\"participants\":[]}");
        // One line in both cases: the carried snapshot neither logs a line of its own nor uses up
        // the one for the first received body.
        QCOMPARE(logLines().size(), 1);
    }

    void appendNeverRewrites()
    {
        const QString file = callLog();
        CallLog::append("one", file);
        CallLog::append("two", file);
        QCOMPARE(readAll(file), QByteArray("one\ntwo\n"));
        // Changes the file behind the log's back. The next append has to continue after the new
        // content, not at a remembered position.
        QVERIFY(write(file, "kept\n"));
        CallLog::append("three", file);
        QCOMPARE(readAll(file), QByteArray("kept\nthree\n"));
    }

    void unopenableFileKeepsItsBytes()
    {
        const QString file = callLog();
        QVERIFY(write(file, "earlier\n"));
        // The file stays readable but cannot be opened for writing, so the append fails at the
        // open, before it could change a byte.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        {
            NoOverride asUser;
            QFile probe(file);
            // If the file opens anyway, the test would prove nothing here, so it is skipped.
            if (probe.open(QIODevice::Append))
                QSKIP("this process may write a read-only file");
            CallLog::append("lost", file);
        }
        QCOMPARE(readAll(file), QByteArray("earlier\n"));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    }

    void fullDiskLosesOnlyThatLine()
    {
        const QString file = callLog();
        QVERIFY(write(file, "earlier\n"));
        const QByteArray big(100, 'x');
        {
            // The file already holds 8 bytes, which leaves room for 50 of the 101 that the line
            // and its line break need. The write can therefore begin but not finish.
            FileSizeLimit limit(8 + 50);
            QVERIFY(limit.active());
            CallLog::append(big, file);
        }
        // The part that did fit must be gone again. Otherwise the next line would be glued to a
        // fragment.
        QCOMPARE(readAll(file), QByteArray("earlier\n"));
        CallLog::append("next", file);
        QCOMPARE(readAll(file), QByteArray("earlier\nnext\n"));
    }

    void appendKeepsItsBounds_data()
    {
        QTest::addColumn<int>("body");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("size");
        // The file holds 8 bytes already.
        QTest::newRow("fits") << 91 << qint64(100) << int(CallLog::Appended::Written) << qint64(100);
        // The line break counts: 8 + 91 + 1 is exactly 100 and fits, while 8 + 92 + 1 is 101. The
        // line is then left out entirely and the file stays at 8 bytes.
        QTest::newRow("one byte too many") << 92 << qint64(100) << int(CallLog::Appended::Full) << qint64(8);
        QTest::newRow("the longest body") << int(CallLog::longestBody) << qint64(1 << 20) << int(CallLog::Appended::Written)
                                          << qint64(8 + CallLog::longestBody + 1);
        // The limit of 1 MiB is the same as in the row above, so the one extra byte in the body is
        // what changes the outcome.
        QTest::newRow("longer than a body may be") << int(CallLog::longestBody) + 1 << qint64(1 << 20)
                                                   << int(CallLog::Appended::TooLong) << qint64(8);
    }

    void appendKeepsItsBounds()
    {
        QFETCH(int, body);
        QFETCH(qint64, limit);
        QFETCH(int, outcome);
        QFETCH(qint64, size);
        const QString file = callLog();
        QVERIFY(write(file, "earlier\n"));
        QCOMPARE(int(CallLog::append(QByteArray(body, 'x'), file, limit)), outcome);
        QCOMPARE(QFileInfo(file).size(), size);
    }

    void aLongBodyIsNotCarriedIntoARecording()
    {
        // The address alone is longer than a body may be, so the body passes the bound whatever
        // surrounds it.
        const QByteArray longBody = "{\"url\":\"https://a.example/" + QByteArray(CallLog::longestBody, 'x') + "\",\"t\":1,\"participants\":[]}";
        m_log->received(longBody);
        // The clock has not moved, so the snapshot is recent enough. It is left out for its
        // length, and its address does not become the link either.
        m_log->begin(folder());
        QVERIFY(!QFile::exists(callLog()));
        QCOMPARE(m_log->link(), std::nullopt);
        // The address the tab query sees is cut.
        QCOMPARE(m_log->addressesWithin(10s).value(0).size(), CallLog::longestAddress);
    }

    void aFullLogStaysFullUntilTheNextRecording()
    {
        // Room for exactly three lines, with the line break of each counted. Of the five bodies
        // below, three are written and two are not.
        m_log->setFileLimit(3 * (meetSnapshot.size() + 1));
        m_log->begin(folder());
        for (int i = 0; i < 5; ++i)
            m_log->received(meetSnapshot);
        QCOMPARE(m_log->snapshots(), 3);
        QCOMPARE(m_log->unwritten(), 2);
        QVERIFY(m_log->isFull());
        // A short body that would still fit goes unwritten too: the log ends where it stopped.
        m_log->received("{}");
        QCOMPARE(m_log->unwritten(), 3);
        QCOMPARE(readAll(callLog()), (meetSnapshot + '\n').repeated(3));
        // One line for the first snapshot and one for reaching the limit. The second is logged
        // once, although three bodies went unwritten.
        QCOMPARE(logLines().size(), 2);
        QVERIFY(logLines().last().startsWith("снимки созвона больше не пишутся: call.jsonl дошёл до предела ("));

        m_log->end();
        // Clears the old file, so that the next recording in the same folder has room for its
        // snapshots.
        QFile::remove(callLog());
        m_log->begin(folder());
        QVERIFY(!m_log->isFull());
        QCOMPARE(m_log->unwritten(), 0);
        m_log->received(meetSnapshot);
        QCOMPARE(m_log->snapshots(), 1);
    }

    void aLinkInPlaceOfTheFileIsNotWrittenThrough()
    {
        const QString elsewhere = m_dir.filePath("elsewhere.txt");
        QVERIFY(write(elsewhere, "mine\n"));
        // A symbolic link now sits where the log expects its file. Following it would add the body
        // to a file outside the recording folder.
        QVERIFY(QFile::link(elsewhere, callLog()));
        QCOMPARE(CallLog::append("body", callLog()), CallLog::Appended::Failed);
        QCOMPARE(readAll(elsewhere), QByteArray("mine\n"));
        QFile::remove(callLog());
        QFile::remove(elsewhere);
    }

    void missingFolderIsIgnored()
    {
        m_log->begin(m_dir.filePath("gone"));
        m_log->received(meetSnapshot);
        // The snapshot is counted although there is no folder to write into. The folder is not
        // created on the way either.
        QCOMPARE(m_log->snapshots(), 1);
        QVERIFY(!QFile::exists(m_dir.filePath("gone")));
    }

    void recentAddressesStandForTabs()
    {
        QVERIFY(!m_log->contactWithin(120s));
        m_log->received("{\"url\":\"https://a.example/1\",\"t\":1,\"participants\":[]}");
        m_clock->advance(2s);
        m_log->received("{\"url\":\"https://b.example/2\",\"t\":2,\"participants\":[]}");
        // Neither this body nor the next one has an address, so they add nothing to the list.
        m_log->received("not json");
        m_log->received("{\"t\":2,\"participants\":[]}");
        m_clock->advance(2s);
        m_log->received("{\"url\":\"https://a.example/1\",\"t\":3,\"participants\":[]}");
        QVERIFY(m_log->contactWithin(120s));
        // The clock stands at 4 s, with a seen at 0 and 4 and b at 2. Each address appears once,
        // ordered by its first sighting inside the window.
        QCOMPARE(m_log->addressesWithin(10s), (QStringList{"https://a.example/1", "https://b.example/2"}));
        // Three seconds back from 4 s leaves out the first sighting of a. Now b at 2 comes before
        // a at 4, so the order turns round.
        QCOMPARE(m_log->addressesWithin(3s), (QStringList{"https://b.example/2", "https://a.example/1"}));
        // At 13 s b is 11 s old and drops out, while a is 9 s old and stays. Two seconds later a
        // is 11 s old and the list is empty.
        m_clock->advance(9s);
        QCOMPARE(m_log->addressesWithin(10s), QStringList{"https://a.example/1"});
        m_clock->advance(2s);
        QCOMPARE(m_log->addressesWithin(10s), QStringList());
    }

    void receiverHopsToTheGuiThread()
    {
        BrowserBridge::Receive receive = m_log->receiver();
        std::thread([receive] { receive(meetSnapshot); }).join();
        // The thread has finished, yet nothing has arrived: the call is queued for this thread and
        // runs once its event loop turns, which QTRY_VERIFY does next.
        QCOMPARE(m_log->lastSnapshot(), std::nullopt);
        QTRY_VERIFY(m_log->lastSnapshot().has_value());
        QCOMPARE(m_log->lastSnapshot()->body, meetSnapshot);

        // A log that is gone is simply not told.
        m_log.reset();
        // The copied callback outlives the log, so it has to notice by itself that its target is
        // gone.
        std::thread([receive] { receive(meetSnapshot); }).join();
        // Turns the event loop, so that a call wrongly queued for the destroyed log would run now
        // and not go unnoticed.
        QTest::qWait(20);
    }
};

QTEST_GUILESS_MAIN(TestCallLog)
#include "tst_calllog.moc"
