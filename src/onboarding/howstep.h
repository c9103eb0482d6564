#pragma once
// The second screen: a still picture, in one panel, of what the application does once it is set
// up (it records calls by itself, transcribes them by speaker, writes summaries and answers in a
// chat), and under it the reminder to tell the others that the call is recorded. The three parts
// and the reminder come in one after another. Nothing here reacts to clicks.

#include "onboarding/stepscreen.h"

class Reveal;

class HowStep : public StepScreen {
    Q_OBJECT
public:
    explicit HowStep(QWidget *parent = nullptr);

    const QList<Reveal *> &reveals() const { return m_reveals; }
    // The three parts of the panel, top to bottom.
    const QList<QWidget *> &parts() const { return m_parts; }
    // The task line and the question: whether they share one line now.
    bool questionBesideTask() const;

protected:
    void appear() override;

private:
    QList<Reveal *> m_reveals;
    QList<QWidget *> m_parts;
    class TaskAndQuestion *m_taskAndQuestion = nullptr;
};

// The task of the summary and the chat's question: on one line, the question at the end,
// when both fit at their natural widths; otherwise the task wraps and the question goes under
// it at the trailing edge.
class TaskAndQuestion : public QWidget {
    Q_OBJECT
public:
    TaskAndQuestion(QWidget *task, QWidget *question, QWidget *parent = nullptr);

    bool sideBySide(int width) const;
    bool sideBySide() const { return sideBySide(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_task;
    QWidget *m_question;
};
