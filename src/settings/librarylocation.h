#pragma once
// Where the library lives, and moving it: the logic behind the library row of the general tab.
// The library always lives in a folder named "Talvoren"; the user picks the folder to put it in
// (or that folder itself), the checks refuse a busy moment, the library's own inside, a place
// that is taken and, for a copy to another disk, one with too little room (measured off the GUI
// thread), and after the user's confirmation the whole library moves off the GUI thread
// (Library::move renames or copies, takes only an empty folder at the target and rolls back on
// failure). Success stores the new place and starts the program anew there, since the
// library root is fixed for a run.
//
// A move that the program does not live to end must leave a library that the next start finds
// whole: before any file moves, the move is stored as under way (Settings::movingLibrary(),
// which the start settles); the new place is stored as the library's folder only once it holds
// the whole library, and the old place is deleted only once the settings file is seen to hold
// it, and only what the copy took of it. A settings file that takes neither keeps the library
// where it was. What came into the old place meanwhile stays there, and the page says so and
// does not restart the program, which would hide it.
//
// The move itself is tied to the library, not to the page: a page left or rebuilt while the
// files move does not stop the new place being stored and the program restarted. Corrections
// and merges still on their way to their files when the move is confirmed are waited for: the
// files move once the last of them has landed, so none is left behind. Nothing starts
// processing or recording while it moves (Library::isMoving()), and every edit of the library
// is refused; when the program could not be restarted, that stays so for the rest of the run,
// because the old folder is gone. GUI thread only.

#include "library/librarymove.h"
#include "settings/folderchooser.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Library;
class QWidget;
class Recorder;

class LibraryLocation : public QObject {
    Q_OBJECT
public:
    // What the busy check reads of the recorder.
    struct Recording {
        bool started = false;
        bool starting = false;
        int saving = 0;
    };

    // What the checks and the move ask of the world.
    struct World {
        // The recorder's state now; read from the recorder the location is given when none.
        std::function<Recording()> recording;
        // Asks for the folder; Qt's folder dialog when none.
        std::shared_ptr<FolderChooser> chooser;
        // Puts the whole library at the new place; LibraryMove::place with `moveOptions` when none.
        std::function<LibraryMove::Placed(const QString &from, const QString &to)> place;
        // How the files move, and the test hooks between the steps: besides the file steps,
        // "pending" (the move stored as under way), "placed" (the files in place, nothing
        // stored yet), "stored" (the new place stored) and "relaunch" (the move forgotten, the
        // restart next).
        LibraryMove::Options moveOptions;
        // Whether the root was given for this run only (TALVOREN_LIBRARY, a temporary folder):
        // such a library is not moved. Library::rootIsOverridden when none.
        std::function<bool()> rootIsOverridden;
        // Starts the program anew; false when it could not. None: it cannot.
        std::function<bool()> relaunch;
    };

    // `recorder` may be none (nothing records then); `dialogs` is the widget the folder dialog
    // and the confirmation stand over.
    LibraryLocation(Library &library, Recorder *recorder, World world, QWidget *dialogs, QObject *parent = nullptr);

    // The library folder of this run.
    QString root() const;
    // A move runs, or waits for the edits still being written.
    bool isMoving() const;
    // "Перенести…" is offered: no move runs, no target is being measured and the root is the
    // user's own.
    bool canMove() const;
    // A chosen target on another disk is being measured against the library's size.
    bool isChecking() const { return m_checking; }
    bool rootIsOverridden() const;
    // The help text of "Перенести…".
    QString moveToolTip() const;
    // The target that passed the checks and waits for the user's confirmation.
    std::optional<QString> pendingMove() const { return m_pendingMove; }
    // Why the last attempt was refused or failed.
    std::optional<QString> moveProblem() const { return m_moveProblem; }
    // A recording runs, starts or is being saved, or a meeting is being transcribed.
    bool isBusy() const;

    // The checks in order, the folder dialog, the target's checks; on success `pendingMove`
    // is set (the page shows the confirmation). Refusals land in `moveProblem`.
    void chooseLibraryFolder();
    // "Перенести и перезапустить": moves to the pending target, when there still is one and
    // nothing has become busy since.
    void confirmMove();
    // Any other way of closing the confirmation.
    void cancelMove();
    // Moves the library to `target` and restarts the program, or reports the failure.
    void move(const QString &target);

    // The folder the library goes to when the user picks `chosen`: `chosen` itself when it is
    // named "Talvoren" (exactly), else "Talvoren" inside it.
    static QString targetFor(const QString &chosen);
    // The confirmation's title for `target`.
    static QString confirmationTitle(const QString &target);
    static QString confirmationMessage();
    static QString confirmationAction();
    static QString busyText();
    static QString insideText();
    static QString occupiedText();
    static QString unwritableText();
    // The disk at the target has less room than the library needs with a margin.
    static QString noRoomText(const LibraryMove::Room &room);
    static QString relaunchFailedText();
    // The library was moved, but things came into the old folder `oldRoot` meanwhile or could
    // not be made again at the new place: they stay there, and the program waits to be
    // restarted so the person reads it.
    static QString leftBehindText(const QString &oldRoot);
    // The settings file did not take the move: the library stays where it was.
    static QString settingsUnwritableText();
    // ... nor could the library be put back: it lies whole at `target`.
    static QString settingsUnwritableLaterText(const QString &target);
    static QString chooserTitle();
    static QString chooserAccept();

Q_SIGNALS:
    // Any of the states above changed.
    void changed();

private:
    void chosen(const std::optional<QString> &folder);
    void setProblem(const std::optional<QString> &problem);
    // Whether `target` lies inside the library, by its path or by where its links lead.
    bool inside(const QString &target) const;
    // Whether `target` is the library folder itself, reached through a link.
    bool sameThroughLinks(const QString &target) const;
    // Whether the library can be put at `target`: the nearest folder on its way that exists
    // takes new entries (the target, or the copy made beside it).
    static bool writable(const QString &target);

    Library &m_library;
    World m_world;
    QPointer<QWidget> m_dialogs;
    std::optional<QString> m_pendingMove;
    std::optional<QString> m_moveProblem;
    bool m_checking = false;
};
