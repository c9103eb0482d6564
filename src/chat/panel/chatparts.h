#pragma once
// The chat panel's small pieces: the scope menu, the suggested questions, the composer with its
// field and send button, and the copy button under an answer. They present and report; the
// panel decides. GUI thread only.

#include "services/clock.h"
#include "ui/spring.h"
#include "ui/copybutton.h"

#include <QAbstractButton>
#include <QTextEdit>
#include <QWidget>

#include <memory>

class QMenu;

// "Эта встреча" or "Все встречи" with a small arrow, on a faint capsule; a click opens the
// menu that switches between them.
class ScopeMenu : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScopeMenu(QWidget *parent = nullptr);

    bool all() const { return m_all; }
    void setAll(bool all);
    QMenu *menu() const { return m_menu; }
    static QString name(bool all);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user chose a scope.
    void chosen(bool all);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showMenu();

    bool m_all = false;
    bool m_hovered = false;
    QMenu *m_menu;
};

// A suggested question: its icon in the accent and its text on a rounded card whose border
// warms to the accent under the pointer.
class SuggestionChip : public QAbstractButton {
    Q_OBJECT
public:
    SuggestionChip(const QString &text, const QString &iconName, QWidget *parent = nullptr);

    // The border's colour now, and whether it is still moving.
    QColor borderColor() const;
    bool moving() const { return m_hover.state() == QAbstractAnimation::Running; }
    static constexpr Spring hoverSpring{0.15, 0.85};

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_iconName;
    SpringAnimation m_hover{hoverSpring};
    qreal m_hoverAmount = 0;
};

// The round send button: a white arrow on the accent while a question can be sent, on a faint
// circle while not.
class SendButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SendButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// The question's field: plain text only, one to six lines high, then it scrolls. Return or Enter
// (also with Ctrl) submits; Alt+Return, and Shift+Return, put a line break.
class ComposerField : public QTextEdit {
    Q_OBJECT
public:
    explicit ComposerField(QWidget *parent = nullptr);

    QString question() const { return toPlainText(); }
    // The height for `lines` lines of text.
    int heightFor(int lines) const;

Q_SIGNALS:
    void submitted();
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
};

// The composer's rounded card: paper with a hairline that warms to the accent while the field
// has focus.
class ComposerBox : public QWidget {
    Q_OBJECT
public:
    explicit ComposerBox(QWidget *parent = nullptr);
    void setFocused(bool focused);
    bool focused() const { return m_focused; }
    // The border's colour now, and whether it is still moving.
    QColor borderColor() const;
    bool moving() const { return m_focus.state() == QAbstractAnimation::Running; }
    static constexpr Spring focusSpring{0.15, 0.85};

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_focused = false;
    SpringAnimation m_focus{focusSpring};
    qreal m_focusAmount = 0;
};

// "Скопировать" under an answer: puts the answer on the clipboard as plain text and says
// "Скопировано" with a tick for 1.6 seconds of the clock it is given.
class AnswerCopyButton : public QAbstractButton {
    Q_OBJECT
public:
    AnswerCopyButton(const QString &text, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    void setCopiedText(const QString &text) { m_copied = text; }
    bool isCopied() const;
    // "Скопировать", or "Скопировано" for a while after a copy.
    QString label() const;
    static constexpr std::chrono::milliseconds showFor{1600};
    static constexpr Spring copiedSpring{0.5, 0.85};
    // The label's colour now, and whether the change to or from "Скопировано" still moves.
    QColor labelColor() const;
    bool moving() const { return m_copiedMotion.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void copy();

    QString m_copied;
    CopyConfirmation *m_confirmation;
    bool m_hovered = false;
    // 0: "Скопировать", 1: "Скопировано"; the labels cross-fade in between.
    SpringAnimation m_copiedMotion{copiedSpring};
    qreal m_copiedAmount = 0;
};
