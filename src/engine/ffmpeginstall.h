#pragma once
// Installing ffmpeg into the application's tools folder, where `Engine::locate` finds it.
//
// The program is fetched at run time, so nothing unverified may become runnable: one pinned
// static build is downloaded next to the tools folder, made executable, asked for "-version",
// and moved into the tools folder only when it answers as ffmpeg; anything else is deleted.
//
//     auto *install = Engine::installFFmpeg();
//     connect(install, &Engine::FFmpegInstall::finished, this, [](const Engine::Outcome &o) { ... });
//
// It cannot be cancelled; it deletes itself after `finished`.

#include "engine/engine.h"
#include "engine/task.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

namespace Engine {

// The static ffmpeg build the application installs: the one the "imageio-ffmpeg" package ships,
// pinned to this version.
inline constexpr auto ffmpegVersion = "4.2.2";
inline constexpr auto ffmpegDownloadBase = "https://github.com/imageio/imageio-binaries/raw/master/ffmpeg/";

// The pinned build for `architecture` (QSysInfo's names), or an empty address where none exists.
QUrl ffmpegDownload(const QString &architecture);
// The pinned build for this processor.
QUrl ffmpegDownload();

class FFmpegInstall : public Task {
    Q_OBJECT
public:
    // Larger than any ffmpeg build; a bigger answer is not the program.
    static constexpr qint64 largest = qint64(256) << 20;
    // How long the downloaded program may take to answer "-version".
    static constexpr int answerTimeoutMs = 30000;

    explicit FFmpegInstall(const QUrl &source, QObject *parent = nullptr);
    ~FFmpegInstall() override;

    void start();

private:
    void received();
    void downloaded();
    void check();
    void checked(bool answered);
    void fail(const QString &userText, const QString &logText);

    QUrl m_source;
    QString m_staging;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    // The download while it is written, then the path of the complete file until it is moved.
    std::unique_ptr<QTemporaryFile> m_file;
    QString m_staged;
    qint64 m_size = 0;
    bool m_tooLarge = false;
    bool m_writeFailed = false;
    QProcess *m_check = nullptr;
    static constexpr qsizetype answerLimit = 4096;
    QByteArray m_answer;
    QTimer m_checkTimeout;
};

// Downloads, checks and installs ffmpeg from `source`.
FFmpegInstall *installFFmpeg(const QUrl &source = ffmpegDownload(), QObject *parent = nullptr);

} // namespace Engine
