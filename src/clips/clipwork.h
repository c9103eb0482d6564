#pragma once
// The clip sheet's rendering: the video of a clip written once into a folder of its own and
// reused while the clip stays the same, so copying and then saving encodes only once; and the
// saved copy put in place whole. Clip files hold other people's voices, so they live in the
// user's own cache (<cache>/Talvoren/clips/<UUID>/<file name>, folders 0700, files 0600) and
// folders older than a day go at the next start.
//
// A ClipWork lives on the GUI thread and is held by a shared pointer: the sheet holds one and
// every render or save under way holds it too, so a copy pressed before the sheet closed still
// ends. The export runs on the long-work pool and reports back through queued calls; quitting
// asks every export under way to stop. Fields notify through changed() only when they change.

#include "clips/clip.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class ClipFrame;

class ClipWork : public QObject, public std::enable_shared_from_this<ClipWork> {
    Q_OBJECT
public:
    struct Made {
        Clip clip;
        QString path;
        bool operator==(const Made &) const = default;
    };

    // Writes the video of a frame's clip to a path, reporting fractions done from its own thread,
    // and throws on failure (ClipExport::write is the real one).
    using Export = std::function<void(const ClipFrame &frame, const QString &destination,
                                      const std::function<void(double)> &progress, std::stop_token stop)>;
    // Gives a file or none, on the GUI thread.
    using Done = std::function<void(std::optional<QString> file)>;
    // How a save ended: the copy is in place; nothing was rendered (failed() tells); or the copy
    // was refused, with the user's sentence.
    enum class Saving { Placed, NotRendered, Refused };
    using Saved = std::function<void(Saving outcome, const QString &reason)>;

    // `fileName` is the draft's, one path component ending in ".mp4".
    static std::shared_ptr<ClipWork> make(const QString &fileName);
    ~ClipWork() override;

    // Set while a render runs: the fraction done.
    const std::optional<double> &progress() const { return m_progress; }
    // The last file rendered and the clip it holds.
    const std::optional<Made> &made() const { return m_made; }
    // The last render failed.
    bool failed() const { return m_failed; }
    // The file went on the clipboard since the clip last changed.
    bool copied() const { return m_copied; }
    void setCopied(bool copied);
    // Whether the last file holds `clip` and is still there, so a render would reuse it.
    bool holds(const Clip &clip) const;

    // The file of `frame`'s clip, to `done`: the last one while its clip is the same and the file
    // is still there (at once), else a new render into a new folder. A failure is logged, shown
    // through failed() and gives none.
    void render(const ClipFrame &frame, Done done);
    // Renders (or reuses) and puts a whole copy at `target`: written beside it and renamed over
    // it only when complete, so a failure leaves what was there. A folder at `target` is never
    // touched. The copy runs off the GUI thread; a failure is logged.
    void save(const ClipFrame &frame, const QString &target, Saved saved);

    // The folder all clip folders are made in.
    static QString root();
    // Removes the clip folders (named by a UUID) last changed before `now` minus a day. Blocks
    // on the file system: run it off the GUI thread.
    static void sweep(const QDateTime &now);
    // Why a copy was not put in place: the user's sentence, and the log's, which keeps the
    // system's words.
    struct Refusal {
        QString sentence;
        QString log;
    };
    // Puts a whole copy of `file` at `target` (see save()). A copy that a full disk cuts short
    // is refused like any other failure.
    static std::optional<Refusal> place(const QString &file, const QString &target);

    // The export every render uses; none: ClipExport::write.
    static void setExport(Export write);
    // Asks every export under way to stop (the application quits).
    static void stopAll();

Q_SIGNALS:
    void changed();

private:
    explicit ClipWork(const QString &fileName);
    void setProgress(std::optional<double> progress);
    void setFailed(bool failed);
    void fail(const QString &description, quint64 serial, const Done &done);

    QString m_fileName;
    std::optional<double> m_progress;
    std::optional<Made> m_made;
    bool m_failed = false;
    bool m_copied = false;
    quint64 m_serial = 0; // of the render under way, so a late report of an old one is dropped
};
