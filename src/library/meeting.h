#pragma once
// The in-memory record of one meeting folder, observed by every view that shows the meeting.
// Meetings live on the GUI thread and are owned by the library's list; the work that leaves
// the thread is the duration probe, whose result comes back before `duration` changes, and the
// rewrites of segments.json by the meeting's SegmentsWriter, whose turns come back likewise.
// The library root is given at creation, so a test can place a library anywhere.

#include "library/formats.h"
#include "library/speakers.h"
#include "library/turns.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct PreparedEdit;

// A meeting's transcript as one searchable string (the search text of its segments), or where it
// lies. A meeting holds the text itself once it has worked it out in this run (processed,
// opened, edited, or read at start-up without a cache that took it); the library's start-up index
// otherwise leaves it in the index cache and tells only its length, so that a library of years
// does not keep every transcript in memory. Two that are held compare by their texts.
class TranscriptText {
public:
    // Held: the text itself.
    TranscriptText(const QString &text) : m_text(text), m_length(text.size()), m_held(true) {}
    // Kept in the library's index cache.
    static TranscriptText stored(qsizetype length) { return TranscriptText(length); }

    bool isHeld() const { return m_held; }
    // The text when it is held; empty otherwise.
    const QString &text() const { return m_text; }
    qsizetype length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }

    bool operator==(const TranscriptText &) const = default;

private:
    explicit TranscriptText(qsizetype length) : m_length(length) {}

    QString m_text;
    qsizetype m_length = 0;
    bool m_held = false;
};

class Meeting : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { Running, Failed, Queued, Done };

        Kind kind = Kind::Queued;
        QString stage;      // Running: the engine's stage key
        double progress = 0; // Running: 0 to 1
        QString message;    // Failed: what went wrong

        static State running(const QString &stage, double progress) { return {Kind::Running, stage, progress, {}}; }
        static State failed(const QString &message) { return {Kind::Failed, {}, 0, message}; }
        static State queued() { return {Kind::Queued, {}, 0, {}}; }
        static State done() { return {Kind::Done, {}, 0, {}}; }

        bool isRunning() const { return kind == Kind::Running; }
        bool isFailed() const { return kind == Kind::Failed; }
        bool isQueued() const { return kind == Kind::Queued; }
        bool isDone() const { return kind == Kind::Done; }

        // Only the payload of the case counts.
        bool operator==(const State &other) const;
    };

    // Where a call came from, for the sidebar row.
    struct Source {
        QString name;
        QString icon;
        std::optional<quint32> tint;
        bool operator==(const Source &) const = default;
    };

    // What creation reads from the folder besides meta.json. Reading it touches only files, so
    // a caller that builds many meetings can read these on a worker thread first.
    struct Contents {
        bool processed = false;  // meeting.md exists
        std::optional<Summary> summary;
        // Why summary.json is there but gives no summary; there is no summary then.
        std::optional<QString> summaryProblem;
        QString notes;
        // Why notes.md is there but could not be read; the notes are empty then.
        std::optional<QString> notesProblem;
    };
    static Contents readContents(const QString &folder);
    // The same without summary.json, which the caller reads itself.
    static Contents readContentsButSummary(const QString &folder);
    // summary.json of `folder`; why it gave none when it is there (logged once for as long as the
    // reason stays the same) in `problem`.
    static std::optional<Summary> readSummary(const QString &folder, std::optional<QString> &problem);

    // What index() derives from the segments. Pure, so a caller may work it out on any thread.
    struct Index {
        std::optional<TranscriptText> transcriptText;
        QList<SpeakerStat> speakers;
        QStringList labels;
    };
    static Index indexOf(const QList<Segment> &segments);
    static Index indexOf(const Speakers::Tally &tally);

    // The turns and the index of the folder's segments.json, worked out one segment at a time,
    // so that a long meeting's file never stands in memory as parsed segments or words. None,
    // with the reason in `refusal`, when the file gives no segments, and once `stop` is asked.
    // Reads files only: for worker threads.
    struct Transcript {
        QList<Turn> turns;
        Index index;
    };
    static std::optional<Transcript> readTranscript(const QString &folder, QString *refusal = nullptr,
                                                    std::stop_token stop = Quitting::token());
    // The same with what the meeting's page and a finished run make of a transcript that gives
    // nothing: why the file is there and does not read (logged, once for as long as the reason
    // stays the same), or that no file is there at all. Neither once the quit has stopped it.
    struct TranscriptRead {
        std::optional<Transcript> transcript;
        std::optional<QString> problem;
        bool missing = false;
    };
    static TranscriptRead readTranscriptOf(const QString &folder);

    // The engine's results as a finished run leaves them in the folder. Reading touches only
    // files, so it runs on a worker thread.
    struct Results {
        std::optional<Summary> summary;
        std::optional<QString> summaryProblem;
        // None when segments.json cannot be read; the turns and index then stay as they were.
        std::optional<QList<Turn>> turns;
        Index index;
        // Why segments.json is there but gave no turns.
        std::optional<QString> transcriptProblem;
        // The run left no segments.json.
        bool transcriptMissing = false;
    };
    static Results readResults(const QString &folder);

    Meeting(const QString &folder, const Meta &meta, const QString &libraryRoot,
            QObject *parent = nullptr);
    Meeting(const QString &folder, const Meta &meta, const QString &libraryRoot,
            const Contents &contents, QObject *parent = nullptr);

    // The date written in a file name: day-first "12.03.2025 14-05" wherever it stands, else
    // "2025-03-12 14:05"; local time, midnight without a time.
    static std::optional<QDateTime> recordedAt(const QString &fileName);
    // Where a meeting with `meta` stands in the list, as milliseconds since the epoch: when it
    // was recorded, to the second that its source's name tells (the date stops at the minute),
    // else when it was added. Worked out once, so that sorting never converts local times.
    static qint64 listedAt(const Meta &meta);
    // The same for a recording named `fileName`, when its name tells when it was recorded.
    static std::optional<qint64> listedAt(const QString &fileName);
    qint64 listedAt() const { return m_listedAt; }
    // The library's order: the later meeting first; of two at the same moment, the one the
    // library took in first.
    static bool listsBefore(const Meeting *a, const Meeting *b)
    {
        return a->m_listedAt != b->m_listedAt ? a->m_listedAt > b->m_listedAt : a->m_intake < b->m_intake;
    }

    // The room key of a call link: the host in lower case, "/", and the path without slashes
    // at its ends. Scheme, user, port, query and fragment do not count, so the same standing
    // room reached through other parameters gets the same key. None without a host or a path.
    static std::optional<QString> room(const QString &link);

    const QString &id() const { return m_folder; }
    const QString &folder() const { return m_folder; }
    const QDateTime &date() const { return m_date; }
    const QString &libraryRoot() const { return m_root; }

    const Meta &meta() const { return m_meta; }
    void setMeta(const Meta &meta);

    const std::optional<Summary> &summary() const { return m_summary; }
    void setSummary(const std::optional<Summary> &summary);
    // Why summary.json is there but gives no summary ("не JSON", "не тот формат", "больше 4 МБ",
    // the system's words); none when it was read or is absent. A partial summary is never shown,
    // and a new run first puts such a file aside (UnreadableResults).
    const std::optional<QString> &summaryProblem() const { return m_summaryProblem; }
    void setSummaryProblem(const std::optional<QString> &problem);
    // Whether the last run of the engine was asked for no summary (there was no key): it wrote
    // none, so a summary the meeting shows is an earlier run's. Known for this launch only.
    bool lastRunWithoutSummary() const { return m_lastRunWithoutSummary; }
    void setLastRunWithoutSummary(bool without);
    // The same for segments.json, learnt whenever the transcript is read; none until then.
    const std::optional<QString> &transcriptProblem() const { return m_transcriptProblem; }
    void setTranscriptProblem(const std::optional<QString> &problem);
    // The log's line for a transcript that could not be read, once for as long as its reason
    // stays the same. Any thread.
    static void logUnreadTranscript(const QString &folder, const QString &reason);
    // Whether segments.json was not there at all, learnt as transcriptProblem() is. For a
    // processed meeting that is a loss (deleted by hand, not brought by a sync); one that is
    // queued or being processed has simply not got it yet.
    bool transcriptMissing() const { return m_transcriptMissing; }
    void setTranscriptMissing(bool missing);
    // The log's line for a processed meeting without segments.json, once for as long as it
    // stays so. Any thread.
    static void logMissingTranscript(const QString &folder);

    const State &state() const { return m_state; }
    void setState(const State &state);

    std::optional<double> duration() const { return m_duration; }

    const QList<Turn> &turns() const { return m_turns; }

    const QList<SpeakerStat> &speakers() const { return m_speakers; }

    const QStringList &labels() const { return m_labels; }

    const QHash<QString, int> &colorSlots() const { return m_colorSlots; }

    // The user's own names; a different set recolours the speakers.
    const QSet<QString> &me() const { return m_me; }
    void setMe(const QSet<QString> &me);

    const std::optional<QString> &roomName() const { return m_roomName; }
    void setRoomName(const std::optional<QString> &name);

    const std::optional<TranscriptText> &transcriptText() const { return m_transcriptText; }

    // The notes as notes.md holds them.
    const QString &notes() const { return m_notes; }
    void setNotes(const QString &notes);
    // Notes the person wrote that notes.md did not take (a full disk, a file that refuses
    // writes, the library moving): the text and why, in a few words. They wait here, never in
    // notes(), until a save holds; none when notes.md holds what was last saved.
    struct UnsavedNotes {
        QString text;
        QString reason;
        bool operator==(const UnsavedNotes &) const = default;
    };
    const std::optional<UnsavedNotes> &unsavedNotes() const { return m_unsavedNotes; }
    // Why notes.md is there but could not be read ("не UTF-8", "больше 4 МБ", "не обычный
    // файл"); none when it was read or is absent. Such a file is never written over.
    const std::optional<QString> &notesProblem() const { return m_notesProblem; }
    // Whether `notes` can be written so that they read back: notes.md has a read limit.
    static bool notesFit(const QString &notes);

    // The name a speaker goes by: the user's name for the label, else the label as a readable
    // "Спикер N"; "Неизвестный" without a label.
    QString speakerName(const std::optional<QString> &label) const;
    // The colour a speaker is drawn in, as a light and dark pair that the painter resolves:
    // the accent for the user's own voice, the palette colour of the label's slot, else gray.
    DynamicColor speakerColor(const std::optional<QString> &label) const;
    // The same rule over a map of slots.
    static DynamicColor speakerColor(const std::optional<QString> &label, const QHash<QString, int> &slots);

    // The title the user sees: their own, else the room's, else the engine's, else the file's.
    QString title() const;
    std::optional<Source> source() const;

    // Whether the engine's playback audio is there; the source file does not count.
    bool hasAudio() const;
    // The source file when it lies inside the library root, so that it goes with the meeting;
    // never a file inside another meeting's folder, which stays that meeting's. Reads the file
    // system.
    std::optional<QString> ownSource() const;
    // The files that audio retention may remove: audio.m4a (whether or not it exists), then
    // the own source unless it is that same audio.m4a. Each file once.
    QStringList audioFiles() const;
    // The same for any meeting folder; reads the file system, so it may run on any thread.
    static QStringList audioFiles(const QString &folder, const QString &source, const QString &libraryRoot);
    // Processed and indexed, and nobody said anything.
    bool isSilent() const;

    // Probes the audio's length on a worker thread, falling back to the end of the last
    // phrase; `duration` keeps its value when neither can be read. Loads may overlap. The
    // returned future carries the length found; `duration` takes it afterwards, once the GUI
    // thread's event loop has run.
    QFuture<std::optional<double>> loadDuration();
    // Reads the engine's results again after a successful run (on a worker thread) and marks
    // the meeting done. The future finishes once the meeting holds them, on the GUI thread,
    // or cancelled when the meeting is gone first.
    QFuture<void> finish();
    // Takes results read by readResults() and marks the meeting done.
    void finish(const Results &results);
    // Derives the search text, speaker statistics, labels and colour slots from `segments`.
    void index(const QList<Segment> &segments);
    void index(const Index &index);
    // The turns and the index of `segments`, which the caller read from segments.json.
    void load(const QList<Segment> &segments);
    // Turns and index that the caller worked out from segments.json (off the GUI thread).
    void load(const QList<Turn> &turns, const Index &index);
    // The speaker vocabulary over this meeting's labels, names, summary and call log.
    // The label that is `name` or that the user named so.
    std::optional<QString> label(const QString &name) const;
    // The summary's name guess for an unnamed label.
    std::optional<Summary::Guess> guess(const QString &label) const;
    // `name` completed from the call's participants and the other speakers' names.
    QString fullName(const QString &name, const QString &label) const;
    // Another speaker who already goes by `name`, give or take a typo.
    std::optional<QString> twin(const QString &label, const QString &name) const;

    // Writes `meta` to meta.json, replacing the file in one step. False with the user's error
    // text when it cannot be written; the old file then stays as it was.
    bool saveMeta(QString *error = nullptr) const;
    // Writes `meta` to meta.json and makes it the meeting's only once the file holds it, so
    // that the meeting never shows what a restart would take back. False with the user's error
    // text when the file does not take it; nothing has changed then.
    bool store(const Meta &meta, QString *error = nullptr);

    // ---- the user's edits (meetingedits.cpp) ----
    // segments.json belongs to the engine, so edits and merges change only the members they
    // are about and keep every other member the engine wrote. Edits and merges show in the
    // turns at once and reach the file through the meeting's SegmentsWriter, off the GUI thread
    // and in the order they were made; a write that fails later is taken back and told there.
    // The other edits write their change into the folder before they return. Callers may
    // ignore the failures these report.

    // A corrected turn: `text` is the turn's whole new text.
    struct TextChange {
        Turn turn;
        QString text;
    };
    // Puts each turn's new text into the first of its segments and empties the others, then
    // rebuilds the turns and the index from the file. Word times stay with the engine's words,
    // so the rebuilt turn still follows playback. False with the user's sentence when the
    // library is moving; nothing has changed then. A file that is not a list of segments is
    // left alone, and that is no failure.
    bool edit(const QList<TextChange> &changes, QString *error = nullptr);
    // The same for edits worked out beforehand, off the GUI thread (WordCorrection). `landed`
    // hears whether the file came to hold it (SegmentsWriter::Landed), unless it is refused here.
    bool edit(const PreparedEdit &edit, QString *error = nullptr, std::function<void(bool held)> landed = {});
    // Whether edits or merges are still on their way to segments.json.
    bool isWritingEdits() const;
    // Names the speaker `label`; a name of spaces and tabs only takes the name away. A name
    // that cannot be saved is told (notSaved()) and the speaker keeps the name the file holds.
    void rename(const QString &label, const QString &to);
    // Gives every segment of `label`, and that label's words inside them, to `into`; once that
    // is written, `label` loses its name and disappears from the labels. False with the user's
    // sentence when the library is moving.
    bool merge(const QString &label, const QString &into, QString *error = nullptr);
    // Marks the task whose text is `task` done or not done; a mark that cannot be saved is told
    // and not taken, as a name is.
    void setTask(const QString &task, bool done);
    // Takes away the mark of a meeting nobody has opened yet.
    void markSeen();
    // Keeps `notes` in notes.md; blank notes remove the file. Does nothing while notes.md could
    // not be read, and for notes that do not fit. A write or removal that fails is told and
    // leaves the notes unsaved (unsavedNotes()), so that the next save tries them again even
    // when they have not changed meanwhile. True when notes.md holds `notes`.
    bool saveNotes(const QString &notes);
    // Tries the unsaved notes again; true when none are left.
    bool saveUnsavedNotes();

Q_SIGNALS:
    void metaChanged();
    void summaryChanged();
    void summaryProblemChanged();
    void lastRunWithoutSummaryChanged();
    void transcriptProblemChanged();
    void transcriptMissingChanged();
    void stateChanged();
    void durationChanged();
    void turnsChanged();
    void speakersChanged();
    void labelsChanged();
    void colorSlotsChanged();
    void meChanged();
    void roomNameChanged();
    void transcriptTextChanged();
    void notesChanged();
    void unsavedNotesChanged();
    // The display title may have changed with the meta, room name or summary.
    void titleChanged();
    // An edit of the user's did not reach its file; the sentence says which file and why. The
    // log has it too.
    void notSaved(const QString &sentence);
    // Every edit and merge made so far has reached segments.json, or failed.
    void editsWritten();

protected:
    // Derived data: set by the meeting's own operations, the store's index and tests.
    void setDuration(std::optional<double> duration);
    void setTurns(const QList<Turn> &turns);
    void setSpeakers(const QList<SpeakerStat> &speakers);
    void setLabels(const QStringList &labels);
    void setColorSlots(const QHash<QString, int> &value);
    void setTranscriptText(const std::optional<TranscriptText> &text);

private:
    // The store hands over the durations that its start-up index read.
    friend class Library;

    void recolor();
    // For the user's own changes: store(), and a failure is told (the log has it already).
    bool storeOrTell(const Meta &meta);
    void tell(const QString &sentence);
    void setUnsavedNotes(const std::optional<UnsavedNotes> &unsaved);
    QString path(const QString &file) const;
    void tellTitle(const QString &before);

    const QString m_folder;
    const QString m_root;
    QDateTime m_date;
    qint64 m_listedAt = 0;
    // When the library took the meeting in, counted (it keeps the meetings of one moment in that
    // order).
    quint64 m_intake = 0;
    Meta m_meta;
    std::optional<Summary> m_summary;
    std::optional<QString> m_summaryProblem;
    bool m_lastRunWithoutSummary = false;
    std::optional<QString> m_transcriptProblem;
    bool m_transcriptMissing = false;
    State m_state;
    std::optional<double> m_duration;
    QList<Turn> m_turns;
    QList<SpeakerStat> m_speakers;
    QStringList m_labels;
    QHash<QString, int> m_colorSlots;
    QSet<QString> m_me;
    std::optional<QString> m_roomName;
    std::optional<TranscriptText> m_transcriptText;
    QString m_notes;
    std::optional<QString> m_notesProblem;
    std::optional<UnsavedNotes> m_unsavedNotes;
};
