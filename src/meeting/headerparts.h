#pragma once
// The meeting header's small pieces: the title that a click turns into its editor, the field of
// that editor, one fact of the byline (a link when it can open one), and a participant's chip.
// Each button takes the keyboard focus by Tab and is pressed with Space or Return, and, being a
// QAbstractButton, keeps its Space from the player's keys. Titles and names are outside text,
// shown as written and never as markup, tooltips included. GUI thread only.

#include "ui/spring.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QTextEdit>
#include <QTextLayout>
#include <QUrl>

#include <memory>

// The ring a focused button of the page draws around `shape`.
void paintFocusRing(QPainter &painter, const QRectF &shape, qreal radius);

// The title as a button: wrapped over as many lines as it needs in the meeting-title font.
class TitleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TitleButton(QWidget *parent = nullptr);

    // The most characters of a title shown.
    static constexpr qsizetype shownLength = 1000;

    void setTitle(const QString &title);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QTextLayout &layoutAt(qreal width) const;

    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable qreal m_layoutWidth = -1;
};

// The title's editor: the title's own look, wrapping over as many lines as the title needs, with
// a line under it. It holds one line of text: Return submits, line breaks pasted in become
// blanks, Escape cancels (also where the window would take Escape for itself).
class TitleField : public QTextEdit {
    Q_OBJECT
public:
    explicit TitleField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // `title` as the field holds it: one line, each line break a blank.
    static QString lineOf(const QString &title);

Q_SIGNALS:
    void submitted();
    void cancelled();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void recolor();
    void fit();
    void wrapFor(qsizetype length);
};

// One fact of the byline: an icon and a line of text. With an address it is a link that opens
// it in the browser, with the pointing hand over it. A screen reader reads it as text, or as a
// link it can open.
class BylineFact : public QAbstractButton {
    Q_OBJECT
public:
    BylineFact(const QString &icon, QWidget *parent = nullptr);

    void setText(const QString &text);
    // None: a plain fact that takes neither clicks nor the focus.
    void setLink(const QUrl &url);
    const QUrl &link() const { return m_link; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QUrl m_link;
};

// A participant: the initials disc, the name and the share of speech, on a capsule that comes
// forward under the pointer. A click asks for the naming popover.
class ParticipantChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ParticipantChip(QWidget *parent = nullptr);

    void set(const QString &label, const QString &name, const QString &percent, double talk, DynamicColor color);
    const QString &label() const { return m_label; }
    const QString &name() const { return m_name; }
    const QString &percent() const { return m_percent; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_label;
    QString m_name;
    QString m_percent;
    DynamicColor m_color{0, 0};
    SpringAnimation m_hover{Spring{0.15, 0.85}};
    qreal m_hoverAmount = 0;
};
