#pragma once
// The two ways of adding to the glossary on its tab: the add row (a term, the ways it is
// misheard, "Добавить") and the list in a popover under "Вставить списком…" that takes many lines at
// once in the glossary file's own form. Both only collect text; the page merges it into the
// glossary (an existing term takes the new variants, so a term is never written twice) and
// hands back the glossary's refusal, which is shown where the text was typed. GUI thread only.

#include <QWidget>

#include <functional>
#include <optional>

class AddField;
class CapsuleButton;
class QPlainTextEdit;
class ThemedLabel;

// The one row of the section "Добавить".
class GlossaryAddRow : public QWidget {
    Q_OBJECT
public:
    explicit GlossaryAddRow(QWidget *parent = nullptr);

    AddField *termField() const { return m_term; }
    AddField *wrongField() const { return m_wrong; }
    CapsuleButton *addButton() const { return m_add; }

    // Shows why the glossary refused what was typed; none hides the line.
    void showRefusal(const std::optional<QString> &refusal);
    QString refusal() const;

Q_SIGNALS:
    // Return in either field (also with an empty term) or the button.
    void addRequested();

private:
    void follow();

    AddField *m_term;
    AddField *m_wrong;
    CapsuleButton *m_add;
    ThemedLabel *m_refusal;
};

// The list that "Вставить списком…" opens in a popover under it: an editor for one entry per
// line, the count of entries it holds and the button that adds them all. A new one is made each
// time it opens, so it starts empty. The popover is its frame: it closes on a click outside or
// Esc without adding anything, and the page closes it once the list was added.
class PasteList : public QWidget {
    Q_OBJECT
public:
    // Adds every entry of the text; gives the reason when the glossary refused one, and then
    // nothing was added.
    using Add = std::function<std::optional<QString>(const QString &text)>;

    explicit PasteList(Add add, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    CapsuleButton *addButton() const { return m_add; }
    // The entries the editor holds now.
    int count() const { return m_count; }
    QString refusal() const;
    // Adds the list, as the button does.
    void add();

    static constexpr int editorWidth = 340;
    static constexpr int editorHeight = 180;

Q_SIGNALS:
    // The whole list went into the glossary.
    void added();

private:
    void count(const QString &text);

    Add m_addList;
    QPlainTextEdit *m_editor;
    CapsuleButton *m_add;
    ThemedLabel *m_refusal;
    int m_count = 0;
};
