#pragma once
// The summary under the meeting header: "Коротко" always, and, while the one choice for all
// meetings ("summaryExpanded") says so, the decisions, the tasks with their done marks and the
// open questions, with a button that expands and collapses them. Above the blocks while a new
// run is under way, or in their place without a summary, it shows the run's capsule, the failed
// run's note with a retry, the note that summary.json is there but cannot be read (with why and
// a rebuild that keeps that file aside), or the note that leads to the summary settings. A run
// that wrote no new summary leaves the earlier one in place, and the note above it says why: the
// failed run's note, or, after a run without a key, the note that leads to the settings. Speaker
// labels in the summary's texts read as the speakers' names. It follows the meeting; the blocks
// are made again only when the summary or the speakers' names change. GUI thread only.

#include "library/formats.h"
#include "library/meeting.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppMark;
class Card;
class Library;
class Paragraph;
class QVBoxLayout;
class SelectableParagraph;
class SummaryBlock;
class TaskRow;
class ThemedLabel;

// "Показать полностью" with the counts of what is hidden, or "Свернуть".
class ExpandButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ExpandButton(QWidget *parent = nullptr);
    void set(bool expanded, const QString &counts, const QString &more);
    bool expanded() const { return m_expanded; }
    const QString &counts() const { return m_counts; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
    QString m_counts;
};

// The capsule of a summary being written or waiting for the engine.
class SummaryProgress : public QWidget {
    Q_OBJECT
public:
    explicit SummaryProgress(QWidget *parent = nullptr);
    void setState(const Meeting::State &state);
    const QString &text() const { return m_text; }
    // The capsule's text for a state.
    static QString text(const Meeting::State &state);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppMark *m_mark;
    QString m_text;
};

class SummarySection : public QWidget {
    Q_OBJECT
public:
    SummarySection(Meeting *meeting, Library *library, QWidget *parent = nullptr);

    // What the section shows for a summary, a state and the expansion.
    struct Shown {
        bool progress = false;  // the capsule of a run under way
        bool failed = false;    // the failed run's note
        bool missing = false;   // the note of a meeting processed without a summary
        bool unreadable = false; // the note of a summary.json that cannot be read
        bool kept = false;      // the note over an earlier summary that a run without a key left
        bool brief = false;     // "Коротко"
        bool decisions = false;
        bool tasks = false;
        bool questions = false;
        bool expand = false;    // the expand button
        bool operator==(const Shown &) const = default;
    };
    // `unreadable`: summary.json is there but gave no summary; `withoutSummary`: the last run was
    // asked for none.
    static Shown shown(const std::optional<Summary> &summary, const Meeting::State &state, bool expanded,
                       bool unreadable = false, bool withoutSummary = false);

    // A summary's text as it is shown: each speaker label that the user named replaced by the
    // name (the longest labels first, so SPEAKER_1 never cuts into SPEAKER_10), then the
    // remaining raw labels made readable.
    static QString labelled(const QString &text, const QMap<QString, QString> &names);
    // The tasks whose text is marked done; tasks with the same text count together.
    static qsizetype doneCount(const QList<Summary::ActionItem> &tasks, const QSet<QString> &done);

    bool isExpanded() const;
    // The expand button's action: the stored choice changes, for every meeting.
    void toggle();
    // "Повторить" of the failed note: queued (unless it already is), then the queue is pumped.
    void retry();

    // The parts, for tests and the gallery.
    const Shown &current() const { return m_shown; }
    SummaryProgress *progress() const { return m_progress; }
    QWidget *failedNote() const { return m_failed; }
    QWidget *missingNote() const { return m_missing; }
    QWidget *unreadableNote() const { return m_unreadable; }
    QWidget *keptNote() const { return m_kept; }
    // The failed note's title and explanation.
    QString failedTitle() const;
    QString failedText() const;
    // The unreadable note's explanation.
    QString unreadableText() const;
    ExpandButton *expandButton() const { return m_expand; }
    QList<TaskRow *> taskRows() const;
    // The texts of a block's bullets ("Коротко", "Решения", "Открытые вопросы").
    QStringList bullets(const QString &block) const;
    // The badge of the tasks block.
    QString taskBadge() const;

private:
    void refresh();
    void rebuildBlocks();
    void refreshMarks();
    QWidget *makeFailedNote();
    QWidget *makeMissingNote();
    QWidget *makeUnreadableNote();
    QWidget *makeKeptNote();

    QPointer<Meeting> m_meeting;
    QPointer<Library> m_library;
    QVBoxLayout *m_column = nullptr;
    SummaryProgress *m_progress = nullptr;
    QWidget *m_failed = nullptr;
    ThemedLabel *m_failedTitle = nullptr;
    Paragraph *m_failedText = nullptr;
    QWidget *m_missing = nullptr;
    QWidget *m_unreadable = nullptr;
    Paragraph *m_unreadableText = nullptr;
    QWidget *m_kept = nullptr;
    SummaryBlock *m_brief = nullptr;
    SummaryBlock *m_decisions = nullptr;
    SummaryBlock *m_tasks = nullptr;
    SummaryBlock *m_questions = nullptr;
    QList<TaskRow *> m_taskRows;
    ExpandButton *m_expand = nullptr;
    Shown m_shown;
    // The expansion the blocks were last placed for.
    bool m_expandedShown = false;

    // What the blocks were made from.
    std::optional<Summary> m_builtSummary;
    QMap<QString, QString> m_builtNames;
    QHash<QString, int> m_builtSlots;
    bool m_built = false;
    // The parts the column holds now, in order.
    QList<QWidget *> m_placed;
};
