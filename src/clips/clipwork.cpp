#include "clips/clipwork.h"

#include "clips/clipexport.h"
#include "clips/clipframe.h"
#include "services/filecopy.h"
#include "services/log.h"
#include "services/paths.h"
#include "services/workpools.h"
#include "services/writereason.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent>

#include <exception>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerFolder = ownerOnly | QFileDevice::ExeOwner;

ClipWork::Export &installedExport()
{
    static ClipWork::Export write;
    return write;
}

// Every export under way takes its token from here; stopAll() stops them and starts afresh.
std::stop_source &stops()
{
    static std::stop_source source;
    return source;
}

// Runs `f` on the GUI thread, after whatever is queued there.
template<typename F>
void onGuiThread(F f)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

// A folder that only the user may enter, with every folder above it made when missing.
bool makePrivateFolder(const QString &path, QString *error)
{
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("не удалось создать папку %1").arg(path);
        return false;
    }
    if (!QFile::setPermissions(path, ownerFolder)) {
        *error = QStringLiteral("не удалось закрыть папку %1 от других").arg(path);
        return false;
    }
    return true;
}

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ClipExport::Failure &f) {
        return f.description();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

} // namespace

std::shared_ptr<ClipWork> ClipWork::make(const QString &fileName)
{
    static const bool hooked = [] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &ClipWork::stopAll);
        return true;
    }();
    Q_UNUSED(hooked);
    return std::shared_ptr<ClipWork>(new ClipWork(fileName));
}

ClipWork::ClipWork(const QString &fileName) : m_fileName(fileName) {}

ClipWork::~ClipWork() = default;

QString ClipWork::root()
{
    return Paths::cacheHome() + QStringLiteral("/Talvoren/clips");
}

void ClipWork::setExport(Export write)
{
    installedExport() = std::move(write);
}

void ClipWork::stopAll()
{
    stops().request_stop();
    stops() = std::stop_source();
}

void ClipWork::setProgress(std::optional<double> progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT changed();
}

void ClipWork::setFailed(bool failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    Q_EMIT changed();
}

void ClipWork::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    Q_EMIT changed();
}

void ClipWork::fail(const QString &description, quint64 serial, const Done &done)
{
    Log::write(QStringLiteral("ролик не собрался: ") + description);
    if (serial == m_serial) {
        m_failed = true;
        m_progress.reset();
        Q_EMIT changed();
    }
    done(std::nullopt);
}

bool ClipWork::holds(const Clip &clip) const
{
    // A file removed meanwhile would go on the clipboard as copied: reuse only one still there.
    return m_made && m_made->clip == clip && QFileInfo(m_made->path).isFile();
}

void ClipWork::render(const ClipFrame &frame, Done done)
{
    if (holds(frame.clip())) {
        done(m_made->path);
        return;
    }
    const QString folder = root() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString destination = folder + QLatin1Char('/') + m_fileName;
    const quint64 serial = ++m_serial;
    m_progress = 0;
    m_failed = false;
    Q_EMIT changed();

    QString error;
    if (!makePrivateFolder(root(), &error) || !makePrivateFolder(folder, &error)) {
        fail(error, serial, done);
        return;
    }

    const std::weak_ptr<ClipWork> weak = weak_from_this();
    auto progress = [weak, serial](double fraction) {
        onGuiThread([weak, serial, fraction] {
            const std::shared_ptr<ClipWork> self = weak.lock();
            // A report that comes after its render ended never brings the bar back.
            if (self && self->m_serial == serial && self->m_progress)
                self->setProgress(fraction);
        });
    };
    Export write = installedExport() ? installedExport()
                                     : Export([](const ClipFrame &f, const QString &to,
                                                 const std::function<void(double)> &report, std::stop_token stop) {
                                           ClipExport::write(f, to, report, stop);
                                       });
    std::shared_ptr<ClipWork> self = shared_from_this();
    std::stop_token stop = stops().get_token();
    QtConcurrent::run(WorkPools::longWork(), [self, frame, destination, serial, write = std::move(write),
                                         progress = std::move(progress), stop, done = std::move(done)]() mutable {
        std::exception_ptr failure;
        try {
            write(frame, destination, progress, stop);
            QFile::setPermissions(destination, ownerOnly);
        } catch (...) {
            failure = std::current_exception();
        }
        const QString description = failure ? describe(failure) : QString();
        onGuiThread([self = std::move(self), clip = frame.clip(), destination, serial, description, failed = bool(failure),
                     done = std::move(done)] {
            if (failed) {
                self->fail(description, serial, done);
                return;
            }
            if (self->m_serial == serial)
                self->m_progress.reset();
            self->m_made = Made{clip, destination};
            Q_EMIT self->changed();
            done(destination);
        });
    });
}

void ClipWork::save(const ClipFrame &frame, const QString &target, Saved saved)
{
    render(frame, [target, saved = std::move(saved)](std::optional<QString> file) {
        if (!file) {
            saved(Saving::NotRendered, QString());
            return;
        }
        QFuture<std::optional<Refusal>> placing =
            QtConcurrent::run(WorkPools::longWork(), [file = *file, target] { return place(file, target); });
        placing.then(QCoreApplication::instance(), [saved](std::optional<Refusal> refusal) {
            if (refusal) {
                Log::write(QStringLiteral("ролик не сохранился: ") + refusal->log);
                saved(Saving::Refused, refusal->sentence);
            } else {
                saved(Saving::Placed, QString());
            }
        });
    });
}

std::optional<ClipWork::Refusal> ClipWork::place(const QString &file, const QString &target)
{
    const QFileInfo there(target);
    const QString name = there.fileName();
    const auto refused = [](const QString &sentence) { return Refusal{sentence, sentence}; };
    if (there.isDir())
        return refused(QStringLiteral("На месте «%1» уже есть папка. Выбери другое имя.").arg(name));
    if (there.exists() && !there.isFile())
        return refused(QStringLiteral("На месте «%1» что-то, что не является файлом. Выбери другое имя.").arg(name));
    // The saved copy is the user's own file where they chose, made as any save makes it.
    const std::optional<FileCopy::Failure> failure = FileCopy::copy(file, target, FileCopy::Permissions::Target);
    if (!failure)
        return std::nullopt;
    if (failure->reading) {
        const QString sentence = QFileInfo::exists(file) ? QStringLiteral("Файл ролика не читается. Попробуй ещё раз.")
                                                         : QStringLiteral("Файл ролика пропал из временной папки. Попробуй ещё раз.");
        return Refusal{sentence, QStringLiteral("%1: %2").arg(file, failure->reason)};
    }
    return Refusal{QStringLiteral("Не удалось сохранить %1: %2").arg(target, WriteReason::of(failure->reason)),
                   QStringLiteral("%1: %2").arg(target, failure->reason)};
}

void ClipWork::sweep(const QDateTime &now)
{
    const QDir dir(root());
    const QDateTime cutoff = now.addDays(-1);
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &folder : folders) {
        if (QUuid::fromString(folder.fileName()).isNull() || folder.lastModified() >= cutoff)
            continue;
        QDir(folder.absoluteFilePath()).removeRecursively();
    }
}
