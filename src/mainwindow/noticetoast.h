#pragma once
// The library's transient notice ("Сохранено: …", "Скопировано") as a small glass capsule near
// the foot of the detail column: a green check and the text as written, or for a notice of
// something refused or failed a warning sign in its place. It slides up from the
// bottom edge and fades in while the library holds a notice, and back down when the notice
// goes; a new notice replaces the text at once. A text wider than the column wraps onto more
// lines, breaking inside a word (a long path) where it must, and is never shortened. It places
// itself in its parent and takes no clicks. Screen readers are told each notice as it comes:
// the toast is a notification named by the whole notice. GUI thread only.

#include "ui/floatingcapsule.h"

class Icon;
class Library;
class QGraphicsOpacityEffect;
class SpringAnimation;
class ThemedLabel;

class NoticeToast : public FloatingCapsule {
    Q_OBJECT
public:
    // Of a notice on one line; each further line adds the font's line spacing.
    static constexpr int height = 36;
    // Between the capsule and the bottom edge of the column.
    static constexpr int bottomSpace = 96;
    // Kept free between the capsule and either side of the column.
    static constexpr int sideRoom = 16;

    static inline const QString doneMark = QStringLiteral("checkmark-circle-02-solid");
    static inline const QString refusedMark = QStringLiteral("alert-02-solid");

    NoticeToast(Library &library, QWidget *parent);

    // The icon drawn before the text: doneMark or refusedMark.
    QString mark() const;
    // The notice shown now (the last one while the toast leaves), whole.
    QString text() const;
    // The notice as the capsule shows it: the whole text, with line breaks where it wraps.
    QString shownText() const;
    // `text` broken into lines no wider than `width` in `font`, at spaces where it can be and
    // anywhere where it cannot; each line keeps the space it ends with, so the lines joined are
    // the text.
    static QStringList wrapped(const QString &text, const QFont &font, int width);
    // 0 gone, 1 in place; springs through values in between.
    qreal presence() const { return m_presence; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void place();

    Library &m_library;
    Icon *m_mark;
    ThemedLabel *m_label;
    QString m_text;
    QGraphicsOpacityEffect *m_opacity;
    SpringAnimation *m_slide;
    qreal m_presence = 0;
};
