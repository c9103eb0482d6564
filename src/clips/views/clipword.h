#pragma once
// clips/views: the clip's widgets: the offer bubble over a transcript selection (ClipBubble),
// the clip sheet (ClipSheet) with its preview (ClipPreview), word chips (ClipWord) and action
// row, and the clipboard and save dialog calls that take a rendered clip out of the program.
// GUI thread only; the frames of a playing preview are drawn on the bulk pool (WorkPools).
//
// ClipWord: one word of the clip sheet's list, in the clip's serif look. A word the paw will
// underline carries the clip's red line; a word that was asked for but does not fit is pale,
// and a click on it moves the clip there. The line keeps its place when hidden, so marking
// never moves a word. What a click does is the sheet's. A screen reader meets a word of the clip
// as a check box, checked while it is underlined, and a pale word as a button with its hint.

#include <QAbstractButton>

class ClipWord : public QAbstractButton {
    Q_OBJECT
public:
    // The paw's red: the underlines in the frames and under a marked chip.
    static inline const QColor red{225, 67, 66};
    static inline const QString paleHelp = QStringLiteral("Сдвинуть ролик к этому слову");
    static inline const QString paleHint = QStringLiteral("Не поместилось в ролик");

    explicit ClipWord(const QString &text, QWidget *parent = nullptr);

    // A pale word is never marked.
    void setLook(bool marked, bool left);
    bool isMarked() const { return m_marked; }
    bool isLeft() const { return m_left; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_marked = false;
    bool m_left = false;
    bool m_hovered = false;
};
