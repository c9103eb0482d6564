#pragma once
// A question before something that cannot be taken back (a move, a deletion): a title, a
// message, "Отмена" and one action, window-modal over the settings. Titles and messages are
// plain text. The action may be destructive (drawn in the recording red). Closing it any other
// way than by the action counts as "Отмена". GUI thread only.

#include <QDialog>

#include <functional>

class CapsuleButton;
class ThemedLabel;

class ConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmationDialog(const QString &title, const QString &message, const QString &action, bool destructive,
                       QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    CapsuleButton *actionButton() const { return m_action; }
    CapsuleButton *cancelButton() const { return m_cancel; }

    // Opens it window-modal over `parent`'s window and returns at once; it deletes itself when
    // closed. `act` runs on the action, `dismiss` on any other way of closing it.
    static ConfirmationDialog *ask(QWidget *parent, const QString &title, const QString &message,
                                   const QString &action, bool destructive, std::function<void()> act,
                                   std::function<void()> dismiss);

    static constexpr int width = 420;

private:
    ThemedLabel *m_title;
    ThemedLabel *m_message;
    CapsuleButton *m_action;
    CapsuleButton *m_cancel;
};
