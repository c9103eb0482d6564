#include "settings/librarylocation.h"

#include "library/library.h"
#include "library/librarypath.h"
#include "library/meeting.h"
#include "recording/recorder.h"
#include "services/futures.h"
#include "services/locale.h"
#include "services/log.h"
#include "services/quitting.h"
#include "services/settings.h"
#include "services/workpools.h"
#include "settings/folderlabel.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

namespace {

const QString folderName = QStringLiteral("Talvoren");
const QString recordName = QStringLiteral("LibraryLocation.record");

// What one run remembers of its move, kept by the library itself: the move ends and is stored
// even when no page is left to see it, and a page built later still says what became of it.
class MoveRecord : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static MoveRecord &of(Library &library)
    {
        if (auto *found = library.findChild<MoveRecord *>(recordName, Qt::FindDirectChildrenOnly))
            return *found;
        auto *made = new MoveRecord(&library);
        made->setObjectName(recordName);
        return *made;
    }

    // What stays true for the rest of the run: the library was moved but the program could not
    // be restarted.
    std::optional<QString> lasting;
    // A move was asked for and waits for the edits on their way to the library's files.
    bool waiting = false;

Q_SIGNALS:
    // A move has ended; `problem` is its failure, none on success.
    void ended(const std::optional<QString> &problem);
    // `waiting` changed.
    void waitingChanged();
};

// A move as the page asked for it, with all it needs to go on when the page is gone.
struct MoveStart {
    Library *library = nullptr;
    MoveRecord *record = nullptr;
    std::function<LibraryLocation::Recording()> recording;
    std::function<LibraryMove::Placed(const QString &from, const QString &to)> place;
    std::function<bool()> relaunch;
    LibraryMove::Options options;
    QString target;
};

bool busyWith(const Library &library, const LibraryLocation::Recording &recording)
{
    if (recording.started || recording.starting || recording.saving > 0)
        return true;
    const QList<Meeting *> &meetings = library.meetings();
    return std::any_of(meetings.cbegin(), meetings.cend(), [](const Meeting *m) { return m->state().isRunning(); });
}

void beginMove(const MoveStart &start);

// `path` with the links of the part of it that exists resolved; the rest as written.
QString resolved(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : QDir::cleanPath(canonical + rest);
}

} // namespace

LibraryLocation::LibraryLocation(Library &library, Recorder *recorder, World world, QWidget *dialogs, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_world(std::move(world))
    , m_dialogs(dialogs)
{
    if (!m_world.chooser)
        m_world.chooser = FolderChooser::dialog();
    if (!m_world.place)
        m_world.place = [options = m_world.moveOptions](const QString &from, const QString &to) {
            return LibraryMove::place(from, to, options);
        };
    if (!m_world.rootIsOverridden)
        m_world.rootIsOverridden = [] { return Library::rootIsOverridden(); };
    if (!m_world.recording)
        m_world.recording = [recorder = QPointer<Recorder>(recorder)] {
            if (!recorder)
                return Recording{};
            return Recording{recorder->startedAt().has_value(), recorder->starting(), recorder->saving()};
        };

    MoveRecord &record = MoveRecord::of(library);
    m_moveProblem = record.lasting;
    connect(&library, &Library::movingChanged, this, &LibraryLocation::changed);
    connect(&record, &MoveRecord::waitingChanged, this, &LibraryLocation::changed);
    connect(&record, &MoveRecord::ended, this, [this](const std::optional<QString> &problem) {
        if (problem)
            setProblem(problem);
        else
            Q_EMIT changed();
    });
}

QString LibraryLocation::root() const
{
    return m_library.libraryRoot();
}

bool LibraryLocation::isMoving() const
{
    return m_library.isMoving() || MoveRecord::of(m_library).waiting;
}

bool LibraryLocation::rootIsOverridden() const
{
    return m_world.rootIsOverridden();
}

bool LibraryLocation::canMove() const
{
    return !isMoving() && !m_checking && !rootIsOverridden();
}

QString LibraryLocation::moveToolTip() const
{
    if (rootIsOverridden())
        return tr("Папку задаёт TALVOREN_LIBRARY или отладочный запуск");
    return tr("Перенести все встречи в другую папку, например на внешний диск");
}

bool LibraryLocation::isBusy() const
{
    return busyWith(m_library, m_world.recording());
}

QString LibraryLocation::targetFor(const QString &chosen)
{
    const QString clean = QDir::cleanPath(chosen);
    if (QFileInfo(clean).fileName() == folderName)
        return clean;
    return clean == QLatin1String("/") ? QLatin1Char('/') + folderName : clean + QLatin1Char('/') + folderName;
}

QString LibraryLocation::busyText()
{
    return tr("Сейчас идёт запись или расшифровка — перенеси, когда она закончится");
}

QString LibraryLocation::insideText()
{
    return tr("Внутрь самой папки встреч перенести нельзя — выбери другое место");
}

QString LibraryLocation::occupiedText()
{
    return tr("Там уже есть непустая папка Talvoren — выбери другое место");
}

QString LibraryLocation::unwritableText()
{
    return tr("Туда нельзя записать — выбери другое место");
}

QString LibraryLocation::noRoomText(const LibraryMove::Room &room)
{
    return tr("Там не хватит места: встречи занимают %1, с запасом нужно %2, а свободно %3 — выбери другое место")
        .arg(Locale::byteCount(room.size), Locale::byteCount(room.needed), Locale::byteCount(room.free.value_or(0)));
}

QString LibraryLocation::settingsUnwritableText()
{
    return tr("Настройки не сохраняются — перенос отменён");
}

QString LibraryLocation::settingsUnwritableLaterText(const QString &target)
{
    return tr("Настройки не сохраняются — встречи лежат в «%1», перенос закончится при следующем запуске")
        .arg(FolderLabel::abbreviated(target));
}

QString LibraryLocation::relaunchFailedText()
{
    return tr("Встречи перенесены. Перезапусти Talvoren, чтобы открыть их на новом месте.");
}

QString LibraryLocation::leftBehindText(const QString &oldRoot)
{
    return tr("Встречи перенесены, но в старой папке «%1» осталось то, что появилось там во время переноса "
              "или не смогло переехать, — перенеси это сам. Перезапусти Talvoren, чтобы открыть встречи на новом месте.")
        .arg(FolderLabel::abbreviated(oldRoot));
}

QString LibraryLocation::chooserTitle()
{
    return tr("Встречи переедут в папку Talvoren внутри выбранной");
}

QString LibraryLocation::chooserAccept()
{
    return tr("Перенести сюда");
}

QString LibraryLocation::confirmationTitle(const QString &target)
{
    return tr("Перенести встречи в «%1»?").arg(FolderLabel::abbreviated(target));
}

QString LibraryLocation::confirmationMessage()
{
    return tr("Все встречи, записи и словарь переедут туда целиком. Talvoren перезапустится. "
              "Если подключал встречи к ИИ-агенту (MCP)\u00A0— обнови там путь.");
}

QString LibraryLocation::confirmationAction()
{
    return tr("Перенести и перезапустить");
}

void LibraryLocation::setProblem(const std::optional<QString> &problem)
{
    m_moveProblem = problem;
    Q_EMIT changed();
}

void LibraryLocation::chooseLibraryFolder()
{
    setProblem(std::nullopt);
    if (!canMove())
        return;
    if (isBusy()) {
        setProblem(busyText());
        return;
    }
    QPointer<LibraryLocation> self(this);
    m_world.chooser->choose(m_dialogs, FolderRequest{chooserTitle(), chooserAccept(), QDir::homePath()},
                            [self](std::optional<QString> folder) {
                                if (self)
                                    self->chosen(folder);
                            });
}

bool LibraryLocation::inside(const QString &target) const
{
    if (m_library.ownsPath(target))
        return true;
    // A folder reached through a link may still lie in the library.
    const QString root = resolved(this->root());
    return resolved(target).startsWith(root + QLatin1Char('/'));
}

bool LibraryLocation::sameThroughLinks(const QString &target) const
{
    return resolved(target) == resolved(root());
}

bool LibraryLocation::writable(const QString &target)
{
    // The access check, not the permission bits: it also refuses a read-only file system to
    // the administrator, as the move itself would be refused.
    QString folder = QFileInfo(QDir::cleanPath(target)).absolutePath();
    while (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            return false;
        folder = up;
    }
    return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

void LibraryLocation::chosen(const std::optional<QString> &folder)
{
    if (!folder || folder->isEmpty())
        return;
    const QString target = targetFor(*folder);
    if (QDir::cleanPath(target) == QDir::cleanPath(root()) || sameThroughLinks(target))
        return;
    if (inside(target)) {
        setProblem(insideText());
        return;
    }
    const QFileInfo there(target);
    if (there.exists() || there.isSymLink()) {
        // Only an empty folder of its own may stand there; anything else is someone's.
        const bool emptyFolder = there.isDir() && !there.isSymLink() && there.isReadable()
            && QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!emptyFolder) {
            setProblem(occupiedText());
            return;
        }
    }
    if (!writable(target)) {
        setProblem(unwritableText());
        return;
    }
    // A rename takes no room; a copy to another disk needs the library's size there, which is
    // measured off the GUI thread before the person is asked.
    if (!LibraryMove::copies(root(), target, m_world.moveOptions)) {
        m_pendingMove = target;
        Q_EMIT changed();
        return;
    }
    m_checking = true;
    Q_EMIT changed();
    const QString from = root();
    const QFuture<LibraryMove::Room> measured =
        QtConcurrent::run(WorkPools::bulk(), [from, target] { return LibraryMove::room(from, target); });
    whenFinished(this, measured, [this, target](const QFuture<LibraryMove::Room> &done) {
        m_checking = false;
        const LibraryMove::Room room = done.result();
        if (!room.fits()) {
            setProblem(noRoomText(room));
            return;
        }
        m_pendingMove = target;
        Q_EMIT changed();
    });
}

void LibraryLocation::confirmMove()
{
    if (!m_pendingMove)
        return;
    const QString target = *m_pendingMove;
    m_pendingMove.reset();
    Q_EMIT changed();
    move(target);
}

void LibraryLocation::cancelMove()
{
    if (!m_pendingMove)
        return;
    m_pendingMove.reset();
    Q_EMIT changed();
}

void LibraryLocation::move(const QString &target)
{
    if (isMoving())
        return;
    // The confirmation may have stood open for minutes: a recording or a transcription that
    // began meanwhile must not write into a library on its way out.
    if (isBusy()) {
        setProblem(busyText());
        return;
    }
    setProblem(std::nullopt);
    beginMove(MoveStart{&m_library, &MoveRecord::of(m_library), m_world.recording, m_world.place, m_world.relaunch,
                        m_world.moveOptions, target});
}

namespace {

void beginMove(const MoveStart &start)
{
    MoveRecord *record = start.record;
    Library *library = start.library;
    // A correction or a merge still being written goes with the library only once it is in the
    // file: the move begins when the last of them has landed. Both happen on this thread, so no
    // write can begin between that moment and the library's refusal of new ones.
    if (library->writesEdits()) {
        record->waiting = true;
        Q_EMIT record->waitingChanged();
        QObject::connect(
            library, &Library::editsWritten, record,
            [start] {
                // The quit finishes the edits on its way out: no move begins then.
                if (Quitting::hasBegun())
                    return;
                start.record->waiting = false;
                Q_EMIT start.record->waitingChanged();
                beginMove(start);
            },
            Qt::SingleShotConnection);
        return;
    }
    if (busyWith(*library, start.recording())) {
        Q_EMIT record->ended(LibraryLocation::busyText());
        return;
    }
    const QString source = library->libraryRoot();
    const QString stored = QDir::cleanPath(start.target);
    const QString target = start.target;
    // From here on nothing writes into the library, and before any file moves the next start
    // knows where it was going.
    library->setMoving(true);
    if (!Settings::setMovingLibrary({source, stored})) {
        // A start after a crash half-way would not know of the move: it does not begin.
        library->setMoving(false);
        Log::write(QStringLiteral("перенос папки встреч отменён: настройки не сохраняются"));
        Q_EMIT record->ended(LibraryLocation::settingsUnwritableText());
        return;
    }
    const LibraryMove::Options options = start.options;
    if (!LibraryMove::carriesOn(options, QStringLiteral("pending")))
        return;
    const auto place = start.place;
    const auto relaunch = start.relaunch;
    // The target itself is never emptied here: the move takes an empty folder there and refuses
    // anything else, checked again at the moment it moves.
    const QFuture<LibraryMove::Placed> placed =
        QtConcurrent::run(WorkPools::longWork(), [place, source, target] { return place(source, target); });
    whenFinished(record, placed, [library, record, relaunch, options, source, stored](const QFuture<LibraryMove::Placed> &done) {
        const LibraryMove::Placed result = done.result();
        if (result.stopped)
            return;
        if (result.error) {
            // The library stands whole where it was: the move is forgotten. One that could not
            // be put back stays under way for the next start to finish, and nothing is written
            // meanwhile.
            if (QFileInfo(source).isDir()) {
                Settings::clearMovingLibrary();
                library->setMoving(false);
            } else {
                record->lasting = result.error;
            }
            Q_EMIT record->ended(result.error);
            return;
        }
        if (!LibraryMove::carriesOn(options, QStringLiteral("placed")))
            return;
        // The new place holds the whole library: only now is it the library's folder, and only
        // once the settings file holds it does the old place go.
        if (!Settings::setLibraryFolder(stored)) {
            // The next start would open the old place: the library goes back there.
            const QFuture<std::optional<QString>> back = QtConcurrent::run(
                WorkPools::longWork(), [source, stored, result] { return LibraryMove::takeBack(source, stored, result); });
            whenFinished(record, back, [library, record, source, stored](const QFuture<std::optional<QString>> &done) {
                if (const std::optional<QString> error = done.result()) {
                    // Whole at the new place, which the next start settles; nothing is written
                    // into it meanwhile.
                    Log::write(QStringLiteral("перенос папки встреч не сохранён: настройки не сохраняются, %1").arg(*error));
                    record->lasting = LibraryLocation::settingsUnwritableLaterText(stored);
                    Q_EMIT record->ended(record->lasting);
                    return;
                }
                Log::write(QStringLiteral("перенос папки встреч отменён: настройки не сохраняются, встречи остались в %1").arg(source));
                Settings::clearMovingLibrary();
                library->setMoving(false);
                Q_EMIT record->ended(LibraryLocation::settingsUnwritableText());
            });
            return;
        }
        Log::write(QStringLiteral("папка встреч перенесена: %1 → %2").arg(source, stored));
        // The old place's index cache would never be opened again.
        library->discardIndexCache();
        if (!LibraryMove::carriesOn(options, QStringLiteral("stored")))
            return;
        const auto end = [record, relaunch, options] {
            Settings::clearMovingLibrary();
            if (!LibraryMove::carriesOn(options, QStringLiteral("relaunch")))
                return;
            // Until the restart the library keeps counting as moving: its old folder is gone.
            if (!relaunch || !relaunch()) {
                record->lasting = LibraryLocation::relaunchFailedText();
                Q_EMIT record->ended(record->lasting);
                return;
            }
            Q_EMIT record->ended(std::nullopt);
        };
        if (!result.copied) {
            end();
            return;
        }
        const LibraryMove::TakenPaths taken = result.taken;
        const QFuture<std::optional<QStringList>> removed = QtConcurrent::run(
            WorkPools::longWork(), [options, source, taken] { return LibraryMove::removeOld(source, taken, options); });
        whenFinished(record, removed, [end, record, source, options](const QFuture<std::optional<QStringList>> &gone) {
            const std::optional<QStringList> kept = gone.result();
            if (!kept)
                return;
            if (kept->isEmpty()) {
                end();
                return;
            }
            // A restart would hide what the person has to move by hand: the program waits for
            // one of their own, as when it cannot restart itself.
            Settings::clearMovingLibrary();
            if (!LibraryMove::carriesOn(options, QStringLiteral("relaunch")))
                return;
            record->lasting = LibraryLocation::leftBehindText(source);
            Q_EMIT record->ended(record->lasting);
        });
    });
}

} // namespace

#include "librarylocation.moc"
