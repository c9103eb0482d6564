// The real program asked about a meeting, as a screen reader asks (fixtures/chatreader.py over
// the accessibility bus), while a chat service on 127.0.0.1 pours out tens of megabytes: an
// answer in small pieces, events that carry nearly nothing, and one line of 50 MB. The answer
// stops at 200,000 characters with a line that says so and the program stops reading, the
// window goes on answering the screen reader, and SIGTERM ends the program within 5 seconds.
#include "accessibilitybus.h"
#include "libraryfixture.h"
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr qint64 megabyte = qint64(1) << 20;
// Longer than any answer is kept: the program must stop well before it.
constexpr qint64 floodSize = 50 * megabyte;
const QString cutLine = QStringLiteral("Ответ оборван: он длиннее 200\u00A0000 знаков");

enum class Flood {
    // An answer in pieces of a few characters each, as services send them.
    Pieces,
    // Events with an empty delta and keep-alive comments, a word once in a while: the answer
    // stays short while the stream runs on.
    Chatter,
    // One event whose content is a single line of 50 MB.
    OneLine,
};

QByteArray event(const QString &content)
{
    const QJsonObject chunk{{"choices", QJsonArray{QJsonObject{{"delta", QJsonObject{{"content", content}}}}}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

// About 64 KB of the stream, written again and again.
QByteArray block(Flood flood)
{
    QByteArray out;
    switch (flood) {
    case Flood::Pieces: {
        const QString line = QStringLiteral("- Анна предложила **перенести релиз** на четверг [12:34], Борис согласился.\n");
        while (out.size() < 64 * 1024)
            for (qsizetype i = 0; i < line.size(); i += 7)
                out += event(line.mid(i, 7));
        break;
    }
    case Flood::Chatter:
        out += event(QStringLiteral("слово "));
        while (out.size() < 64 * 1024)
            out += "data: {\"choices\":[{\"delta\":{}}]}\n\n: keep-alive\n\n";
        break;
    case Flood::OneLine:
        out = QStringLiteral("ответ ").toUtf8().repeated(64 * 1024 / 11);
        break;
    }
    return out;
}

// A chat-completions service that answers the first question with `flood`, as fast as the
// program reads, until floodSize bytes have gone; the one line is followed by silence instead.
class FloodServer : public QObject {
public:
    explicit FloodServer(Flood flood) : m_flood(flood), m_block(block(flood))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                if (m_socket) {
                    socket->deleteLater();
                    continue;
                }
                m_socket = socket;
                connect(socket, &QTcpSocket::readyRead, this, &FloodServer::readRequest);
                connect(socket, &QTcpSocket::bytesWritten, this, &FloodServer::pump);
                connect(socket, &QTcpSocket::disconnected, this, [this] { m_open = false; });
            }
        });
    }

    ~FloodServer() override
    {
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
    }

    bool listen() { return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1"))); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray request() const { return m_request; }
    bool streaming() const { return m_streaming; }
    // The connection is still up (neither side has closed it).
    bool open() const { return m_open; }
    qint64 sent() const { return m_sent; }
    bool ended() const { return m_sent >= floodSize; }

private:
    void readRequest()
    {
        m_request += m_socket->readAll();
        const qsizetype headerEnd = m_request.indexOf("\r\n\r\n");
        if (m_streaming || headerEnd < 0)
            return;
        qint64 length = 0;
        for (const QByteArray &line : m_request.left(headerEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (m_request.size() < headerEnd + 4 + length)
            return;
        m_streaming = true;
        m_open = true;
        m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
        if (m_flood == Flood::OneLine)
            m_socket->write("data: {\"choices\":[{\"delta\":{\"content\":\"");
        pump();
    }

    void pump()
    {
        if (!m_streaming || !m_open)
            return;
        while (m_sent < floodSize && m_socket->bytesToWrite() < 4 * megabyte) {
            m_socket->write(m_block);
            m_sent += m_block.size();
        }
        if (m_sent >= floodSize && !m_finished) {
            m_finished = true;
            if (m_flood == Flood::OneLine)
                m_socket->write("\"}}]}\n\n");
            else
                m_socket->disconnectFromHost();
        }
    }

    Flood m_flood;
    QByteArray m_block;
    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_request;
    bool m_streaming = false;
    bool m_open = false;
    bool m_finished = false;
    qint64 m_sent = 0;
};

// Runs the screen reader's script and waits for it, while the server goes on streaming.
bool screenReader(const QStringList &arguments, QString *printed = nullptr)
{
    return AccessibilityBus::run(QStringLiteral(TEST_SOURCE_DIR "/fixtures/chatreader.py"), arguments, printed);
}

} // namespace

class TestHugeAnswer : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay() && TestSession::hasSessionBus(), "an X server and a session bus");
        // Without the accessibility bus and its Python client there is no screen reader to ask
        // with (scripts/setup installs both).
        if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        m_bus = std::make_unique<AccessibilityBus>();
        if (!m_bus->start())
            QSKIP("the accessibility bus did not start on the session bus");
    }

    void cleanupTestCase() { m_bus.reset(); }

    void aFloodingAnswerStopsAndTheProgramEndsOnSIGTERM_data()
    {
        QTest::addColumn<int>("flood");
        // A text the screen reader finds in the chat while the stream runs; none where the
        // answer is cut.
        QTest::addColumn<QString>("shown");
        // How much has streamed when the screen reader looks.
        QTest::addColumn<qint64>("streamed");
        QTest::newRow("an answer in small pieces") << int(Flood::Pieces) << QString() << qint64(0);
        QTest::newRow("events that carry nearly nothing")
            << int(Flood::Chatter) << QStringLiteral("слово") << 10 * megabyte;
        // Too long to be an event of any answer kept: it is dropped unread, and the answer
        // still waits for its first words.
        QTest::newRow("one line of 50 MB") << int(Flood::OneLine) << QStringLiteral("Читаю записи…") << floodSize;
    }

    void aFloodingAnswerStopsAndTheProgramEndsOnSIGTERM()
    {
        QFETCH(int, flood);
        QFETCH(QString, shown);
        QFETCH(qint64, streamed);

        TempHome home;
        QTemporaryDir runtime;
        const QString root = home.file(QStringLiteral("Library"));
        MeetingSpec spec;
        spec.folder = QStringLiteral("planning");
        spec.date = QDateTime::currentDateTime().addDays(-1);
        spec.title = QStringLiteral("Планёрка");
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 60}, {QStringLiteral("SPEAKER_01"), 30}};
        QVERIFY(LibraryFixture::write(root, spec));

        FloodServer server{Flood(flood)};
        QVERIFY(server.listen());

        QProcessEnvironment env = TestSession::programEnvironment(root, runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(TALVOREN_BINARY),
                      {QStringLiteral("-onboarded"), QStringLiteral("YES"), QStringLiteral("-summaryProvider"),
                       QStringLiteral("cloud"), QStringLiteral("-cloudURL"), server.address(),
                       QStringLiteral("-chatAll"), QStringLiteral("NO")});
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished();
            }
        });

        QVERIFY(screenReader({QStringLiteral("ask"), QStringLiteral("Что решили?")}));
        QVERIFY(QTest::qWaitFor([&] { return server.streaming(); }, 30000));
        QVERIFY(server.request().contains("\"content\":\"Что решили?\""));

        if (shown.isEmpty()) {
            // What arrived stays, with the line that says it was cut, and nothing more is read.
            QString length;
            QVERIFY(screenReader({QStringLiteral("read"), cutLine}, &length));
            QVERIFY2(length.toInt() <= 200'000 + 1 + cutLine.size(), qPrintable(length));
            QVERIFY(QTest::qWaitFor([&] { return !server.open(); }, 10000));
            QVERIFY2(!server.ended(), qPrintable(QString::number(server.sent())));
        } else {
            // Deep into the stream the window still answers the screen reader.
            QVERIFY(QTest::qWaitFor([&] { return server.sent() >= streamed; }, 60000));
            QVERIFY(screenReader({QStringLiteral("read"), shown}));
            QVERIFY2(server.open(), qPrintable(QString::number(server.sent())));
        }
        QCOMPARE(program.state(), QProcess::Running);

        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(10000);
        const qint64 took = quitting.elapsed();
        qInfo("ended %lld ms after SIGTERM, %lld MB streamed", took, server.sent() / megabyte);
        QVERIFY(ended);
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }
};

QTEST_GUILESS_MAIN(TestHugeAnswer)
#include "tst_hugeanswer.moc"
