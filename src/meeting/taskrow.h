#pragma once
// One task of a meeting's summary: its done mark, its text (struck through once done) and, under
// it, who it is for and by when. The mark is kept in the meeting record by the task's text, so
// tasks with the same text are marked together. The assignee is one of the meeting's speakers
// when the summary names one (with the speaker's colour), else the summary's own words unless
// they only say that nobody is named. GUI thread only.

#include "library/formats.h"
#include "services/dynamiccolor.h"
#include "ui/spring.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class Meeting;
class SelectableParagraph;

// The round done mark: a check in the success colour, or an empty ring. A screen reader reads it
// by its task and whether it is done: "Собрать сборку — не сделано".
class TaskCheck : public QAbstractButton {
    Q_OBJECT
public:
    explicit TaskCheck(QWidget *parent = nullptr);
    // The task's text as shown beside the mark.
    void setTask(const QString &task);
    void setDone(bool done, bool animated);
    bool done() const { return m_done; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void rename();

    QString m_task;
    bool m_done = false;
    bool m_hovered = false;
    SpringAnimation m_pop{Spring{0.2, 0.85}};
    qreal m_popAmount = 1;
};

class TaskRow : public QWidget {
    Q_OBJECT
public:
    TaskRow(Meeting *meeting, const Summary::ActionItem &task, const QString &shownText, QWidget *parent = nullptr);

    // The name to show for a summary's `who`: the trimmed text, or none when it is empty or only
    // says that nobody is named ("n/a", "—", "не указан", "unknown", …).
    static std::optional<QString> assignee(const QString &who);

    // The name and colour of the chip under the task; no name: no chip.
    struct Person {
        std::optional<QString> name;
        DynamicColor color{0, 0};
    };
    static Person person(const Meeting &meeting, const QString &who);

    const Summary::ActionItem &task() const { return m_task; }
    bool isDone() const;
    // Follows the meeting's marks.
    void refresh();
    TaskCheck *check() const { return m_check; }
    SelectableParagraph *text() const { return m_text; }
    // What the detail line shows: the assignee's name, the due text.
    std::optional<QString> shownName() const { return m_person.name; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    class Detail;

    QPointer<Meeting> m_meeting;
    Summary::ActionItem m_task;
    Person m_person;
    TaskCheck *m_check;
    SelectableParagraph *m_text;
    Detail *m_detail = nullptr;
    bool m_hovered = false;
};
