#pragma once
// NotesPanel: the "Заметки" tab of the meeting page's side panel, a plain-text editor for the
// user's own notes on the meeting. The notes are saved by themselves half a second after the
// typing stops (notes.md beside the recording; blank notes remove it), never on every key; when
// the panel lets go of a meeting (another meeting, the panel hidden or gone, the window closed,
// the application quitting) the text is saved at once and, if the notes changed since they were
// opened, the meeting is exported again. A button and Ctrl+T put the player's position into the
// text as a time stamp. The text belongs to the meeting it was loaded from until the next owner
// switch, never to another one. A notes.md that could not be read gets no editor at all, only a
// line that says why, and notes too long to be read back are not saved: either way the file on
// disk is never replaced by something the user did not see. Notes the file does not take (a full
// disk) stay in the editor, marked as not saved, and are written by the next save that holds;
// the meeting keeps them so while no panel shows them. Notes of any length open at once and read
// back exactly as typed: the editor holds a long line in pieces (notesdocument.h) and lays them
// out between other events. The clock of the pause is injected. GUI thread only.

#include "services/clock.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class Debounce;
class Meeting;
class Player;
class ProblemLine;
class QShortcut;
class QTextEdit;

// "Вставить 12:34 Ctrl+T": the stamp's button, its time following playback.
class StampButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StampButton(QWidget *parent = nullptr);
    void setTime(double seconds);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_clock;
};

class NotesPanel : public QWidget {
    Q_OBJECT
public:
    explicit NotesPanel(Player *player, std::shared_ptr<Clock> clock = Clock::steady(), QWidget *parent = nullptr);
    ~NotesPanel() override;

    static constexpr std::chrono::milliseconds pause{500};

    // The owner switch: finishes the meeting the text belonged to (unless it is the same one),
    // then loads `meeting`'s notes.
    void setMeeting(Meeting *meeting);
    Meeting *owner() const { return m_owner; }
    // Saves the text into the owner at once and exports it when its notes changed since they
    // were opened; the panel keeps the owner.
    void finish();

    // The stamp of a playback position: "[12:34] ".
    static QString stampOf(double seconds);
    // The button and Ctrl+T: stamps the player's position and gives the editor the keys. The
    // stamp takes the place of the selection, or goes where the cursor is; before the cursor
    // has been put anywhere, on a line of its own at the end.
    void stamp();

    QString text() const;
    QTextEdit *editor() const { return m_editor; }
    StampButton *stampButton() const { return m_stamp; }
    // Whether a save waits for the typing to pause.
    bool isSavePending() const;
    // What the panel tells of the notes file: why notes.md could not be read (shown in the
    // editor's place), or that the notes are too long to be saved; none when all is well.
    std::optional<QString> problem() const;
    // The line under the editor while the notes shown are not in notes.md (a write that
    // failed): they are tried again on the next change, when the panel lets go of them and at
    // the quit. None once a write holds.
    std::optional<QString> unsaved() const;
    static QString unsavedText(const QString &reason);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void typed();
    void load(const QString &text);
    void save();
    void showUnsaved();

    QPointer<Player> m_player;
    QPointer<Meeting> m_owner;
    QString m_opened;
    QTextEdit *m_editor = nullptr;
    StampButton *m_stamp = nullptr;
    QShortcut *m_shortcut = nullptr;
    ProblemLine *m_unread = nullptr;
    ProblemLine *m_tooLong = nullptr;
    ProblemLine *m_unsaved = nullptr;
    QMetaObject::Connection m_unsavedFollows;
    Debounce *m_save = nullptr;
    bool m_loading = false;
    // Whether the editor's cursor has been put anywhere since the text was loaded; before that,
    // a stamp goes at the end.
    bool m_placed = false;
};
