#pragma once
// The pages a meeting without a transcript shows in its place: the frame they share (one
// centred column on paper, which scrolls when the window is too short for it), the failure page
// with the engine's words, a way to the meeting folder and a retry, the page of a processed
// meeting whose transcript file cannot be read or is not there at all, with why, a way to the
// folder and, while the recording is there, a new run, and the page of a recording in which nobody spoke, which offers
// to move it to the trash. The processing page is meetingprogressview.h. Each follows its
// meeting's title live. GUI thread only.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class CapsuleButton;
class Library;
class Meeting;
class Paragraph;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QShortcut;
class QTextEdit;
class QVBoxLayout;

class StatePage : public QWidget {
    Q_OBJECT
public:
    // A column `width` wide with 32 pixels around it; narrower when the page is.
    StatePage(Meeting *meeting, qreal width, QWidget *parent = nullptr);
    ~StatePage() override;

    QVBoxLayout *column() const { return m_column; }
    Meeting *meeting() const { return m_meeting; }
    // Return presses it while the page is shown, unless the focus is in a text field.
    void setDefaultButton(QAbstractButton *button);
    QAbstractButton *defaultButton() const { return m_default; }

    // The page's title, 22 pixels bold.
    QLabel *addTitle(const QString &text, int spaceAbove = 0);
    // The meeting's title under it: at most two lines, centred; follows renames.
    Paragraph *addMeetingTitle(int spaceAbove = 6);
    // The page's buttons, centred and 10 pixels apart, side by side, or one above the other
    // where the page is too narrow for that: their titles are never cut. The column widens for
    // them where the page has room.
    void addButtons(const QList<QAbstractButton *> &buttons);
    // A large button with an icon, as the pages have them.
    static CapsuleButton *button(const QString &title, const QString &icon, bool primary, const QString &help,
                                 QWidget *parent);

    // The column as wide as `width` where the page has room for it.
    void setColumnWidth(int width);
    int columnWidth() const;
    // Whether the page's buttons stand side by side.
    bool buttonsInARow() const;

    // The meeting folder in the file manager.
    void reveal();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The meeting queued again through `library` (which first makes what the disk did not take),
    // then the queue runs.
    void queueAgain(Library *library);

    QPointer<Meeting> m_meeting;

private:
    void fitColumn();
    // The width of the buttons that show, side by side, and of the widest.
    int buttonsWidth() const;
    int widestButton() const;
    void followFocus(QWidget *old, QWidget *now);
    void pressDefault();

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_columnWidget = nullptr;
    QVBoxLayout *m_column = nullptr;
    int m_width = 0;
    QBoxLayout *m_buttonRow = nullptr;
    QList<QAbstractButton *> m_buttons;
    QPointer<QAbstractButton> m_default;
    QList<QShortcut *> m_returnKeys;
};

class MeetingFailedView : public StatePage {
    Q_OBJECT
public:
    MeetingFailedView(Meeting *meeting, Library *library, const QString &message, QWidget *parent = nullptr);

    // The failure's words; the title says whether recognition failed or the disk did not take
    // the meeting's folder.
    void setMessage(const QString &message);
    QString message() const;
    QString title() const;
    static QString failedTitle();
    static QString unwrittenTitle();
    // Queued again (unless it already is), then the queue runs.
    void retry();

    QTextEdit *failureText() const { return m_text; }
    CapsuleButton *retryButton() const { return m_retry; }
    CapsuleButton *revealButton() const { return m_reveal; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitText();
    QPointer<Library> m_library;
    QLabel *m_title = nullptr;
    Paragraph *m_note = nullptr;
    QTextEdit *m_text = nullptr;
    CapsuleButton *m_retry = nullptr;
    CapsuleButton *m_reveal = nullptr;
};

class MeetingUnreadableView : public StatePage {
    Q_OBJECT
public:
    MeetingUnreadableView(Meeting *meeting, Library *library, QWidget *parent = nullptr);

    // Why segments.json gave nothing, in the log's words, and whether the recording that a new
    // run reads is there.
    void setProblem(const QString &reason, bool recording);
    // segments.json is not there at all; `recording` as for setProblem().
    void setMissing(bool recording);
    QString explanation() const;
    QString titleText() const;
    static QString title();
    static QString missingTitle();

    // Queued again, then the queue runs; an unreadable file is put aside before the run, and
    // without any the engine recognises the recording anew.
    void processAgain();
    CapsuleButton *againButton() const { return m_again; }
    CapsuleButton *revealButton() const { return m_reveal; }

private:
    // The texts for the file that does not read (`reason`) or is not there (none).
    void fill(const std::optional<QString> &reason, bool recording);

    QPointer<Library> m_library;
    QLabel *m_title = nullptr;
    Paragraph *m_text = nullptr;
    Paragraph *m_note = nullptr;
    CapsuleButton *m_again = nullptr;
    CapsuleButton *m_reveal = nullptr;
};

class MeetingSilentView : public StatePage {
    Q_OBJECT
public:
    MeetingSilentView(Meeting *meeting, Library *library, QWidget *parent = nullptr);

    // The meeting and its recording go to the trash, from where they can be brought back.
    void moveToTrash();
    CapsuleButton *trashButton() const { return m_trash; }

private:
    QPointer<Library> m_library;
    CapsuleButton *m_trash = nullptr;
};
