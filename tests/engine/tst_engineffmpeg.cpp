// Installing ffmpeg from a download, against an HTTP server of the test's own on 127.0.0.1.

#include "enginetestkit.h"

#include "engine/ffmpeginstall.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace EngineTest;

namespace {

// Answers each GET with the route's status and body, then closes the connection.
class FileServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray location;
    };

    FileServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    QHash<QByteArray, Answer> routes;
    QList<QByteArray> requested;

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray path = request.split(' ').value(1);
        m_pending.remove(socket);
        requested << path;
        const Answer answer = routes.value(path, Answer{404, "not here", {}});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: "
            + QByteArray::number(answer.body.size()) + "\r\nContent-Type: application/octet-stream\r\n";
        if (!answer.location.isEmpty())
            reply += "Location: " + answer.location + "\r\n";
        reply += "Connection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEngineFFmpeg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void install_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<QString>("text");
        QTest::newRow("answers like ffmpeg") << "/good" << false << "";
        QTest::newRow("replaces an earlier copy") << "/good" << true << "";
        QTest::newRow("follows a redirect") << "/moved" << false << "";
        QTest::newRow("answers like something else")
            << "/liar" << false << "Скачанный файл не похож на ffmpeg — ставить его не стал";
        QTest::newRow("refused, the earlier copy stays")
            << "/liar" << true << "Скачанный файл не похож на ffmpeg — ставить его не стал";
        QTest::newRow("the right words but a failing status")
            << "/failing" << false << "Скачанный файл не похож на ffmpeg — ставить его не стал";
        QTest::newRow("not a program at all")
            << "/page" << false << "Скачанный файл не похож на ffmpeg — ставить его не стал";
        QTest::newRow("not found") << "/missing" << true << "Не получилось скачать ffmpeg (код 404)";
        QTest::newRow("no server") << "closed" << false << "Не получилось скачать ffmpeg — проверь связь с интернетом";
    }

    void install()
    {
        QFETCH(QString, path);
        QFETCH(bool, previous);
        QFETCH(QString, text);
        Sandbox sandbox;
        const QString ranFrom = sandbox.home.file("ran-from");
        const QByteArray good = "#!/bin/sh\necho \"$0 $* key=$OPENAI_API_KEY\" >> '" + ranFrom.toUtf8()
            + "'\n[ \"$1\" = -version ] || exit 1\n"
              "echo 'ffmpeg version 4.2.2-static https://johnvansickle.com/ffmpeg/  Copyright (c) 2000-2019'\n";
        FileServer server;
        server.routes["/good"] = {200, good, {}};
        server.routes["/moved"] = {302, {}, server.url("/good").toEncoded()};
        server.routes["/liar"] = {200, "#!/bin/sh\necho 'hello, I am a perfectly normal program'\n", {}};
        server.routes["/failing"] = {200, "#!/bin/sh\necho 'ffmpeg version 9'\nexit 1\n", {}};
        server.routes["/page"] = {200, "<html><body>Moved elsewhere</body></html>\n", {}};

        const QString target = sandbox.places.tools + "/ffmpeg";
        const QByteArray old = "#!/bin/sh\necho 'ffmpeg version 1.0 (old)'\n";
        if (previous)
            QVERIFY(writeFile(target, old, executable));

        QUrl source = server.url(path);
        if (path == "closed") {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            source = QUrl(QString("http://127.0.0.1:%1/ffmpeg").arg(probe.serverPort()));
        }

        qputenv("OPENAI_API_KEY", "sk-live-0123456789abcdef");
        const auto outcome = outcomeOf(Engine::installFFmpeg(source));
        qunsetenv("OPENAI_API_KEY");
        QVERIFY(outcome);
        const QString log = sandbox.log();
        if (text.isEmpty()) {
            QVERIFY2(outcome->succeeded(), qPrintable(shownText(outcome) + "\n" + log));
            QCOMPARE(readAll(target), good);
            const QFileDevice::Permissions userBits =
                QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
            QCOMPARE(QFile::permissions(target) & ~userBits, executable);
            QCOMPARE(Engine::locate("ffmpeg"), std::optional<QString>(target));
            QVERIFY(log.contains("ffmpeg поставлен: " + target));
            // The download answered "-version" before it came anywhere near the tools folder,
            // and without seeing the application's secrets.
            const QString ran = QString::fromUtf8(readAll(ranFrom)).trimmed();
            QVERIFY2(ran.endsWith(" -version key=") && !ran.startsWith(sandbox.places.tools + u'/'), qPrintable(ran));
        } else {
            QCOMPARE(shownText(outcome), text);
            QCOMPARE(readAll(target), previous ? old : QByteArray());
            QVERIFY(log.contains("ffmpeg не поставился: "));
            QVERIFY(!log.contains("ffmpeg поставлен"));
        }
        // Nothing of the download is left behind, whatever happened.
        const QDir staging(QFileInfo(sandbox.places.tools).path());
        QCOMPARE(staging.entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(sandbox.places.tools).entryList(QDir::Files | QDir::Hidden),
                 (previous || text.isEmpty()) ? QStringList{"ffmpeg"} : QStringList());
    }

    void pinnedBuilds_data()
    {
        QTest::addColumn<QString>("architecture");
        QTest::addColumn<QString>("url");
        QTest::newRow("x86_64") << "x86_64"
                                << "https://github.com/imageio/imageio-binaries/raw/master/ffmpeg/ffmpeg-linux64-v4.2.2";
        QTest::newRow("arm64")
            << "arm64" << "https://github.com/imageio/imageio-binaries/raw/master/ffmpeg/ffmpeg-linuxaarch64-v4.2.2";
        QTest::newRow("no build for this processor") << "riscv64" << "";
    }

    void pinnedBuilds()
    {
        QFETCH(QString, architecture);
        QFETCH(QString, url);
        QCOMPARE(Engine::ffmpegDownload(architecture).toString(), url);
    }

    void noBuildForThisProcessor()
    {
        Sandbox sandbox;
        const auto outcome = outcomeOf(Engine::installFFmpeg(QUrl()));
        QCOMPARE(shownText(outcome),
                 QString("Для этого процессора нет готовой сборки ffmpeg — поставь его из пакетов системы"));
        QVERIFY(!QFile::exists(sandbox.places.tools + "/ffmpeg"));
    }
};

QTEST_GUILESS_MAIN(TestEngineFFmpeg)
#include "tst_engineffmpeg.moc"
