#pragma once
// The find bar and the button that opens it. FindBar floats over the top of the transcript while
// its TranscriptFind is open: the field, the counter ("3 из 12", "Не найдено" in red), and the
// buttons for the previous and next match and for closing. Return in the field goes to the next
// match and Shift+Return to the previous one, both keeping the focus there; Escape closes. The
// field takes the focus whenever the find asks for it. FindButton sits in the transcript's
// heading. Both are lent the page's TranscriptFind. GUI thread only.

#include "ui/spring.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class CountingText;
class FloatingCapsule;
class HoverCircleButton;
class QLineEdit;
class TranscriptFind;

class FindBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    static constexpr int fieldWidth = 210;

    explicit FindBar(TranscriptFind *find, QWidget *parent = nullptr);

    // The capsule as drawn, without the shadow's room around it, in the bar's coordinates.
    QRectF capsule() const;
    QLineEdit *field() const { return m_field; }
    CountingText *counter() const { return m_counter; }
    HoverCircleButton *previousButton() const { return m_previous; }
    HoverCircleButton *nextButton() const { return m_next; }
    HoverCircleButton *closeButton() const { return m_close; }
    // Whether the counter is drawn in the colour of "Не найдено".
    bool counterWarns() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void focusField();

    QPointer<TranscriptFind> m_find;
    FloatingCapsule *m_capsule = nullptr;
    QLineEdit *m_field = nullptr;
    CountingText *m_counter = nullptr;
    HoverCircleButton *m_previous = nullptr;
    HoverCircleButton *m_next = nullptr;
    HoverCircleButton *m_close = nullptr;
};

// "Найти Ctrl+F" on a soft capsule that darkens under the pointer, moving there on a spring.
// Where the heading leaves it less room it drops the keys, then the word.
class FindButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Form { Full, Word, Icon };

    explicit FindButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Takes the widest form no wider than `room` (the icon alone where none is).
    void fitTo(qreal room);
    Form form() const { return m_form; }
    QSize sizeOf(Form form) const;
    // How far it has come into its look under the pointer: 0 away … 1 hovered.
    qreal hoverAmount() const { return m_hoverAmount; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SpringAnimation m_hover{Spring{0.15, 0.85}};
    qreal m_hoverAmount = 0;
    Form m_form = Form::Full;
};
