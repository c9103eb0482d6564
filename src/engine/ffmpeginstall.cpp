#include "engine/ffmpeginstall.h"

#include "services/log.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

constexpr auto executable = std::filesystem::perms::owner_all | std::filesystem::perms::group_read
    | std::filesystem::perms::group_exec | std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

} // namespace

namespace Engine {

QUrl ffmpegDownload(const QString &architecture)
{
    QString build;
    if (architecture == QLatin1String("x86_64"))
        build = QStringLiteral("linux64");
    else if (architecture == QLatin1String("arm64"))
        build = QStringLiteral("linuxaarch64");
    else
        return {};
    return QUrl(QLatin1String(ffmpegDownloadBase) + QStringLiteral("ffmpeg-") + build + QStringLiteral("-v")
                + QLatin1String(ffmpegVersion));
}

QUrl ffmpegDownload()
{
    return ffmpegDownload(QSysInfo::currentCpuArchitecture());
}

FFmpegInstall::FFmpegInstall(const QUrl &source, QObject *parent) : Task(parent), m_source(source)
{
    m_checkTimeout.setSingleShot(true);
    m_checkTimeout.setInterval(answerTimeoutMs);
    connect(&m_checkTimeout, &QTimer::timeout, this, [this] {
        if (m_check)
            m_check->kill();
    });
}

FFmpegInstall::~FFmpegInstall()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_check) {
        m_check->disconnect(this);
        delete m_check;
    }
    if (!m_staged.isEmpty())
        QFile::remove(m_staged);
}

void FFmpegInstall::start()
{
    if (m_source.isEmpty()) {
        fail(tr("Для этого процессора нет готовой сборки ffmpeg — поставь его из пакетов системы"),
             QStringLiteral("нет сборки для ") + QSysInfo::currentCpuArchitecture());
        return;
    }

    // Downloaded beside the tools folder, never into it: an unchecked file must not be found
    // there, and the final move stays on one file system.
    const QString tools = Engine::tools();
    m_staging = QFileInfo(tools).path();
    std::error_code error;
    std::filesystem::create_directories(fsPath(tools), error);
    if (error) {
        fail(withStatus(tr("Не получилось создать папку для ffmpeg"), error.value()),
             QString::fromStdString(error.message()));
        return;
    }

    m_file = std::make_unique<QTemporaryFile>(m_staging + QStringLiteral("/ffmpeg-download-XXXXXX"));
    if (!m_file->open()) {
        fail(tr("Не получилось сохранить ffmpeg на диск"), m_file->errorString());
        return;
    }

    m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_source);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &FFmpegInstall::received);
    connect(m_reply, &QNetworkReply::finished, this, &FFmpegInstall::downloaded);
}

void FFmpegInstall::received()
{
    const QByteArray chunk = m_reply->readAll();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200 || m_tooLarge || m_writeFailed)
        return;
    m_size += chunk.size();
    if (m_size > largest) {
        m_tooLarge = true;
        m_reply->abort();
        return;
    }
    if (m_file->write(chunk) != chunk.size()) {
        m_writeFailed = true;
        m_reply->abort();
    }
}

void FFmpegInstall::downloaded()
{
    QNetworkReply *reply = m_reply;
    reply->deleteLater();
    m_reply = nullptr;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_tooLarge) {
        fail(tr("Не получилось скачать ffmpeg: файл оказался слишком большим"), QStringLiteral("слишком большой ответ"));
        return;
    }
    if (m_writeFailed) {
        fail(tr("Не получилось сохранить ffmpeg на диск"), m_file->errorString());
        return;
    }
    if (status != 0 && status != 200) {
        fail(withStatus(tr("Не получилось скачать ffmpeg"), status), reply->errorString());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(tr("Не получилось скачать ffmpeg — проверь связь с интернетом"), reply->errorString());
        return;
    }
    if (!m_file->flush()) {
        fail(tr("Не получилось сохранить ffmpeg на диск"), m_file->errorString());
        return;
    }
    check();
}

void FFmpegInstall::check()
{
    // A file still open for writing cannot be executed, and QTemporaryFile::close() keeps its
    // descriptor: only letting go of the object closes it.
    m_staged = m_file->fileName();
    m_file->setAutoRemove(false);
    m_file.reset();
    std::error_code error;
    std::filesystem::permissions(fsPath(m_staged), std::filesystem::perms::owner_all, error);
    if (error) {
        fail(withStatus(tr("Не получилось сохранить ffmpeg на диск"), error.value()),
             QString::fromStdString(error.message()));
        return;
    }

    m_check = new QProcess(this);
    m_check->setProgram(m_staged);
    m_check->setArguments({QStringLiteral("-version")});
    // The program is not trusted yet: it sees none of the application's variables (keys and
    // tokens among them) and may say only a little.
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    m_check->setProcessEnvironment(bare);
    m_check->setWorkingDirectory(QFileInfo(m_staged).path());
    m_check->setStandardInputFile(QProcess::nullDevice());
    m_check->setStandardErrorFile(QProcess::nullDevice());
    connect(m_check, &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray chunk = m_check->readAllStandardOutput();
        m_answer.append(chunk.left(std::max<qsizetype>(0, answerLimit - m_answer.size())));
    });
    connect(m_check, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            checked(false);
    });
    connect(m_check, &QProcess::finished, this, [this](int code, QProcess::ExitStatus how) {
        checked(how == QProcess::NormalExit && code == 0);
    });
    m_checkTimeout.start();
    m_check->start();
}

void FFmpegInstall::checked(bool answered)
{
    if (isFinished())
        return;
    m_checkTimeout.stop();
    const QByteArray answer = m_answer + m_check->readAllStandardOutput().left(answerLimit);
    if (!answered || !answer.startsWith("ffmpeg version")) {
        fail(tr("Скачанный файл не похож на ffmpeg — ставить его не стал"),
             QStringLiteral("скачанный файл не ответил как ffmpeg: ")
                 + QString::fromUtf8(answer.left(200)).section(QLatin1Char('\n'), 0, 0));
        return;
    }

    const QString target = Engine::tools() + QStringLiteral("/ffmpeg");
    std::error_code error;
    // One rename replaces an earlier copy, so the folder never lacks a working ffmpeg.
    std::filesystem::rename(fsPath(m_staged), fsPath(target), error);
    if (!error)
        std::filesystem::permissions(fsPath(target), executable, error);
    if (error) {
        fail(withStatus(tr("Не получилось положить ffmpeg в папку программ"), error.value()),
             QString::fromStdString(error.message()));
        return;
    }
    m_staged.clear();
    Log::write(QStringLiteral("ffmpeg поставлен: ") + target);
    finish(Outcome::success());
}

void FFmpegInstall::fail(const QString &userText, const QString &logText)
{
    if (m_file)
        m_file->remove();
    if (!m_staged.isEmpty())
        QFile::remove(m_staged);
    Log::write(QStringLiteral("ffmpeg не поставился: ") + logText);
    finish(Outcome::failed(userText));
}

FFmpegInstall *installFFmpeg(const QUrl &source, QObject *parent)
{
    auto *install = new FFmpegInstall(source, parent);
    install->start();
    return install;
}

} // namespace Engine
