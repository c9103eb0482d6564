#pragma once
// How a text field comes to have the keyboard, as a screen reader is to hear it: by its name and
// role first. A field tells a move of its caret and a change of its selection as they are made:
// as it takes the keyboard (Qt places the caret and selects what it holds on Tab) and as the
// program selects it just before giving it the keyboard. Told before the focus, such a move
// reaches Orca, which asks about it only once the field has the keyboard, as a field with the
// keyboard that it never saw arrive: it takes the field for its focus without a word and never
// reads its name. So, from the moment the application object stands, the caret and the selection
// of a field are not told while it lacks the keyboard or is still taking it; a reader meets the
// field as it is, selection and all, when it is told the focus, and hears every move after. A
// holder that hands the keyboard on to a field inside it as it takes it is not told after the
// field: the field is the last focus told, and the one read. A holder that tells the focus of a
// part of its own once it has the keyboard back from a popup keeps its own focus untold, as it
// asks. GUI thread only.

#include <Qt>

class QLineEdit;
class QWidget;

namespace FieldFocus {

// Watches what the program's fields tell assistive technology; once per run. It runs by itself as
// the application object is made.
void install();

// Gives `field` the keyboard for `reason` with all it holds chosen, as a find field is given it:
// the choice made first, so that the field is told with it and no change of it follows the focus.
void take(QLineEdit *field, Qt::FocusReason reason);

// The focus `holder` is told as it takes the keyboard, from within its focus-in event, is not
// told: it tells the part of it that has the keyboard itself. Told first, the holder would be
// read, and all of it around that part, before the part.
void passOver(QWidget *holder);

} // namespace FieldFocus
