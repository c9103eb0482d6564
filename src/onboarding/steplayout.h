#pragma once
// The frame of a step screen: on the left, 280 wide, the step's icon tile, its title, the
// explanation and an optional note; on the right, 444 wide, the step's own controls. Both
// columns are centred vertically, 44 apart, 56 in from the window's sides.

#include "ui/theme.h"

#include <QWidget>

#include <optional>

class Icon;
class Paragraph;
class QGraphicsOpacityEffect;
class QLabel;
class SpringAnimation;

// The short remark under a step's explanation.
struct Note {
    QString icon;
    QString text;
    ThemeColor color = Color::inkSoft();
};

// The note line, 18 below the explanation: the icon sits on the text's first line, the text
// wraps. Without a note the line and its gap take no room. A new text fades the
// old note out and the new one in; the same text in another colour changes without a fade.
class NoteView : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 18;

    explicit NoteView(QWidget *parent = nullptr);

    void setNote(const std::optional<Note> &note);
    // The note shown, or coming in; none while there is none.
    const std::optional<Note> &note() const { return m_note; }
    QString text() const;
    QString iconName() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void show(const std::optional<Note> &note);
    void place();
    void fadeTo(qreal opacity);
    void swap();

    std::optional<Note> m_note;
    // What is on screen while the old note fades out.
    std::optional<Note> m_shown;
    Icon *m_icon;
    Paragraph *m_text;
    QGraphicsOpacityEffect *m_opacity;
    SpringAnimation *m_fade;
    qreal m_target = 0;
    bool m_appeared = false;
};

class StepLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int leftWidth = 280;
    static constexpr int rightWidth = 444;

    // Takes `content` over.
    StepLayout(const QString &icon, ThemeColor tint, const QString &title, const QString &subtitle,
               const std::optional<Note> &note, QWidget *content, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString &subtitle);
    NoteView *noteView() const { return m_note; }
    void setNote(const std::optional<Note> &note);
    QWidget *content() const { return m_content; }

private:
    QLabel *m_title;
    Paragraph *m_subtitle;
    NoteView *m_note;
    QWidget *m_content;
};
