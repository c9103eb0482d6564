#pragma once
// What the glossary tab's rows share: the rules by which typed text becomes a term and its
// variants, and the two kinds of text field the tab is made of: a plain field that looks like
// text until it is clicked (the list's rows, the search), and the outlined field of the add row.
// Both show what is typed as plain text and follow the colour scheme. GUI thread only.

#include "ui/theme.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>

namespace GlossaryInput {

// `text` without the blanks at both ends: the space separators of Unicode (the space, the
// no-break space, the thin spaces…) and the tab. Line breaks are kept, so that the glossary
// refuses them rather than taking a cut term.
QString trimmed(const QString &text);
// The variants typed into one field: split at every ",", each piece trimmed, the empty ones
// dropped; order and repeats kept.
QStringList variants(const QString &text);

} // namespace GlossaryInput

// A text field without a border or a background of its own, in a colour of the theme, with a
// prompt in the faint colour.
class PlainField : public QLineEdit {
    Q_OBJECT
public:
    PlainField(const QString &accessibleName, const QFont &font, ThemeColor color, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void recolor();
    ThemeColor m_color;
};

// The outlined field of the add row: 24 high, 7 of room at each side of the text, a faint
// fill and a hairline in the ink colour, the prompt in the faint colour.
class AddField : public PlainField {
    Q_OBJECT
public:
    AddField(const QString &accessibleName, const QString &placeholder, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
