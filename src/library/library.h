#pragma once
// The store of all meetings under the library root: scanned at start, newest first, with the
// user's own speaker names, the room names of call links, the one selection of the
// application, a transient notice and (later) the one processing task. Created once by the
// application object and lent to every window; it and every Meeting it holds live on the GUI
// thread. Only the phrase reading of the background index runs on a worker thread, and it
// touches no store state. Meetings are children of the store and die when they leave it.

#include "library/formats.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Meeting;
class QTimer;
namespace Engine { class Run; }

struct LibraryOptions {
    QString root;
    // A test run: the store stays empty, creates nothing and starts nothing.
    bool testRun = false;
    // Whether queued meetings go to the engine; tests of the store alone turn it off.
    bool processing = true;
    // The user's full name as the system knows it; empty takes it from the account.
    std::optional<QString> fullUserName;
    // Days of audio to keep; read at start and after every processed meeting. Unset reads the
    // setting "keepAudioDays" (0 keeps everything).
    std::function<qint64()> keepAudioDays;
};

class Library : public QObject {
    Q_OBJECT
public:
    explicit Library(LibraryOptions options, QObject *parent = nullptr);
    ~Library() override;

    // The library root of this run: $TALVOREN_LIBRARY, else the setting "libraryFolder",
    // else ~/.local/share/Talvoren. Worked out once.
    static QString root();
    // A sandbox library: the root came from the environment or lies inside the temporary folder.
    static bool rootIsOverridden();
    static bool isSandbox(const QString &root, bool fromEnvironment, const QString &tempFolder);
    static QString roomsFile(const QString &root);

    const QString &libraryRoot() const { return m_root; }
    const QList<Meeting *> &meetings() const { return m_meetings; }
    const QSet<QString> &me() const { return m_me; }
    void setMe(const QSet<QString> &me);
    std::optional<QString> selection() const { return m_selection; }
    void setSelection(const std::optional<QString> &folder);
    std::optional<QString> notice() const { return m_notice; }
    QMap<QString, QString> rooms() const { return m_rooms; }

    Meeting *meeting(const QString &folder) const;

    // The user's own names: every non-empty name of `also`, plus the name that stands among
    // the named speakers of more than half of the meetings that have any.
    static QSet<QString> meNamed(const QList<QSet<QString>> &named, const QStringList &also);
    // The account's full name (GECOS), else the login name.
    static QString systemFullUserName();

    // Files become queued meetings, each in a folder of its own.
    void add(const QStringList &files, const std::optional<QString> &link = std::nullopt,
             const std::optional<QString> &app = std::nullopt);
    // The meeting's folder and its own recording go to the trash; the selection moves on.
    void remove(Meeting *meeting);
    // Shows `text` in the main window for `seconds`.
    void notify(const QString &text, double seconds);

    // A new title for one meeting, or with `everywhere` for the room of its call link.
    void rename(Meeting *meeting, const QString &title, bool everywhere);

    void pruneAudio(qint64 days);
    QList<Meeting *> expiredAudio(qint64 days, const QDateTime &now) const;
    // Total allocated size of files and folder trees, in bytes.
    static qint64 size(const QStringList &paths);
    // Moves the whole library to `newRoot` and re-points the records of its own recordings.
    // Returns the user's error text, or nothing on success. The old library stays whole
    // until the new one is complete; a failure leaves the old one as it was.
    static std::optional<QString> move(const QString &oldRoot, const QString &newRoot);

    // Starts processing the oldest queued meeting when nothing runs.
    void pump();
    // Whether a processing task exists (also one that was cancelled).
    bool isProcessing() const { return m_processing; }
    // Stops the running engine for good; nothing is processed after it in this run.
    void cancelProcessing();
    // The provider keys and summary variables the engine gets in its environment.
    static QMap<QString, QString> secrets();

    // Whether `path` lies inside this library, also after resolving symbolic links; nothing
    // outside it is ever deleted.
    bool ownsPath(const QString &path) const;

Q_SIGNALS:
    void meetingsChanged();
    void meChanged();
    void selectionChanged();
    void noticeChanged();

private:
    void scan();
    void startIndexing();
    void sortMeetings();
    void assignMe();
    void setNotice(const std::optional<QString> &text);
    QString uniqueFolder(const QString &baseName) const;
    void writeRooms();
    void exportLater(QList<QPointer<Meeting>> meetings);
    qint64 keepAudioDays() const;
    void succeeded(Meeting *meeting, bool firstRun);
    void processingEnded();

    QString m_root;
    LibraryOptions m_options;
    QList<Meeting *> m_meetings;
    QSet<QString> m_me;
    QMap<QString, QString> m_rooms;
    std::optional<QString> m_selection;
    std::optional<QString> m_notice;
    QTimer *m_noticeTimer = nullptr;
    bool m_processing = false;
    QPointer<Engine::Run> m_worker;
};
