#pragma once
// WordFixView: the correction of one word of the transcript, shown in a popover over the word.
// The field starts with the word as written; an empty field deletes it. One switch replaces the
// word everywhere in the meeting (shown once the word is known to occur more than once: a long
// meeting's words are counted after the panel opens), the other remembers the correction in the
// glossary. "Исправить" (or "Удалить" for an empty field) and Return
// apply, "Отмена" and Escape close without a change. The field tells a screen reader the reach
// of the correction, once: the switches that are on, in their own words (the one for the whole
// meeting, counted while the field is being read, said alone). It starts afresh at every opening and
// stores nothing itself: `applied` carries the choice to the transcript view. GUI thread only.

#include <QWidget>

#include <optional>

class CapsuleButton;
class QBoxLayout;
class CheckBox;
class PaperField;

class WordFixView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 300;

    // `occurrences`: how often the word occurs in the meeting, none while it is being counted.
    WordFixView(const QString &word, std::optional<qsizetype> occurrences, QWidget *parent = nullptr);

    // The word was counted: the switch for the whole meeting shows when it occurs more than
    // once, and says how often.
    void setOccurrences(qsizetype occurrences);
    std::optional<qsizetype> occurrences() const { return m_occurrences; }

    // The replacement as it will be applied: the field without spaces and tabs at its ends.
    QString replacement() const;

    // Applies what the panel says.
    void save();

    PaperField *field() const { return m_field; }
    // None while the word occurs only once, or has not been counted yet.
    CheckBox *everywhereSwitch() const { return m_everywhere; }
    CheckBox *rememberSwitch() const { return m_remember; }
    CapsuleButton *applyButton() const { return m_apply; }
    CapsuleButton *cancelButton() const { return m_cancel; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void applied(const QString &replacement, bool everywhere, bool remember);
    void dismissed();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void follow();
    void tellReach();

    bool m_selected = false;
    PaperField *m_field;
    QBoxLayout *m_switches;
    std::optional<qsizetype> m_occurrences;
    CheckBox *m_everywhere = nullptr;
    CheckBox *m_remember;
    CapsuleButton *m_cancel;
    CapsuleButton *m_apply;
};
