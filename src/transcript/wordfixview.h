#pragma once
// WordFixView: the correction of one word of the transcript, shown in a popover over the word.
// The field starts with the word as written; an empty field deletes it. One switch replaces the
// word everywhere in the meeting (shown only when it occurs more than once), the other remembers
// the correction in the glossary. "Исправить" (or "Удалить" for an empty field) and Return
// apply, "Отмена" and Escape close without a change. It starts afresh at every opening and
// stores nothing itself: `applied` carries the choice to the transcript view. GUI thread only.

#include <QWidget>

class CapsuleButton;
class CheckBox;
class PaperField;

class WordFixView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 300;

    WordFixView(const QString &word, qsizetype occurrences, QWidget *parent = nullptr);

    // The replacement as it will be applied: the field without spaces and tabs at its ends.
    QString replacement() const;

    // Applies what the panel says.
    void save();

    PaperField *field() const { return m_field; }
    // None while the word occurs only once.
    CheckBox *everywhereSwitch() const { return m_everywhere; }
    CheckBox *rememberSwitch() const { return m_remember; }
    CapsuleButton *applyButton() const { return m_apply; }
    CapsuleButton *cancelButton() const { return m_cancel; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void applied(const QString &replacement, bool everywhere, bool remember);
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void follow();

    PaperField *m_field;
    CheckBox *m_everywhere = nullptr;
    CheckBox *m_remember;
    CapsuleButton *m_cancel;
    CapsuleButton *m_apply;
};
