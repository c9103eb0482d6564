#pragma once
// PaperField: the one-line text field of the small panels (the word correction, the naming of a
// speaker): text on the paper colour in a rounded box whose hairline border turns to the accent
// while the field has the keyboard focus. GUI thread only.

#include "ui/spring.h"

#include <QLineEdit>

class PaperField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr qreal radius = 10;

    explicit PaperField(QWidget *parent = nullptr);
    // Made with its text: a text set afterwards is told to a screen reader as a move of the
    // caret, which comes before the focus and is read in place of the field's name.
    explicit PaperField(const QString &text, QWidget *parent = nullptr);

    // How far the border has turned to the accent (0 … 1), for tests and the gallery.
    qreal focusAmount() const { return m_focus; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();

    SpringAnimation m_motion{Spring{0.15, 0.85}};
    qreal m_focus = 0;
};
