#pragma once
// The page of the tab "Словарь": the terms that recognition and summaries are prompted with,
// each with the ways it is misheard, which the engine replaces by the term. The user adds a
// term or pastes a list (glossaryadding.h), finds entries, edits and deletes them in place
// (glossaryrow.h), and shows the file in the file manager.
//
// The glossary file is the only truth: every change goes through `Glossary::text`, which writes
// it at once, and every edit first reads the file again (`Glossary::reload`), so a change made
// meanwhile in another editor or by word correction is built on rather than overwritten. The
// page reads the file again when it is shown and whenever the application becomes active.
//
// The list keeps one row per entry, known by the entry's id (line and term): a rebuild moves and
// refreshes the rows it has and makes only the new ones, so a row being edited survives it, and
// a search only shows and hides rows. GUI thread only.

#include "library/glossary.h"
#include "settings/settingsform.h"

#include <QHash>
#include <QPointer>

#include <optional>

class GlossaryAddRow;
class GlossaryRow;
class PasteList;
class PlainField;
class Popover;
class ProblemLine;
class QAbstractButton;
class TextButton;
class ThemedLabel;

class GlossarySettings : public SettingsPage {
    Q_OBJECT
public:
    explicit GlossarySettings(Glossary &glossary, QWidget *parent = nullptr);
    ~GlossarySettings() override;

    // Adds the add row's term with its variants; on success clears the row and the search and
    // puts the keyboard back into the term field. A blank term does nothing.
    void add();
    // Adds every entry of `text` in one write; none, or the glossary's refusal (nothing added).
    std::optional<QString> addList(const QString &text);
    // Opens the list in a popover under "Вставить списком…", its arrow on the button.
    void openPasteList();

    QString query() const;
    void setQuery(const QString &query);

    // Whether `entry`'s term or one of its variants holds `query` (case and ё/е aside).
    static bool matches(const Glossary::Entry &entry, const QString &query);
    // "Словарь — N", or "Словарь" for none.
    static QString listHeader(qsizetype count);
    // The first search row comes with this many entries.
    static constexpr qsizetype searchFrom = 7;

    SettingsSection *addingSection() const { return m_adding; }
    SettingsSection *listSection() const { return m_list; }
    GlossaryAddRow *addRow() const { return m_addRow; }
    TextButton *pasteButton() const { return m_paste; }
    TextButton *openFileButton() const { return m_openFile; }
    QWidget *searchRow() const { return m_searchRow; }
    PlainField *searchField() const { return m_search; }
    QAbstractButton *clearSearchButton() const { return m_clear; }
    // Why the file could not be read, as the page shows it above the list; none while it reads.
    std::optional<QString> problem() const;
    // The empty state's title and text; empty while rows are shown.
    QString emptyTitle() const;
    QString emptyText() const;
    // The rows of the shown entries, in file order.
    QList<GlossaryRow *> shownRows() const;
    // Every row, shown or not, in file order.
    QList<GlossaryRow *> rows() const;
    // The pasted list and its popover while it is open.
    PasteList *pasteList() const;
    Popover *pastePopover() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload();
    void rebuild();
    void rebuildOnce();
    void filter();
    void refreshHeader();
    void followProblem();
    std::optional<QString> save(const Glossary::Entry &entry, const QString &term, const QStringList &wrong);
    std::optional<QString> remove(const Glossary::Entry &entry);
    // The line that holds `entry` in `text` now: its own line when unchanged, else the first
    // line with the same term and variants; none when the entry is gone.
    static std::optional<qsizetype> lineOf(const Glossary::Entry &entry, const QString &text);

    Glossary &m_glossary;
    SettingsSection *m_adding;
    SettingsSection *m_list;
    GlossaryAddRow *m_addRow;
    TextButton *m_paste;
    TextButton *m_openFile;
    QWidget *m_searchRow;
    // The rows of the entries, one row of the section: showing many rows at once redoes its
    // layout once, not once per row.
    QWidget *m_entryList;
    PlainField *m_search;
    QAbstractButton *m_clear;
    QWidget *m_problemRow;
    ProblemLine *m_problem;
    QWidget *m_empty;
    ThemedLabel *m_emptyTitle;
    ThemedLabel *m_emptyText;
    QPointer<PasteList> m_pasteList;
    QPointer<Popover> m_pastePopover;
    QList<Glossary::Entry> m_entries;
    QList<GlossaryRow *> m_order;
    QHash<QString, GlossaryRow *> m_rows;
    bool m_rebuilding = false;
    bool m_rebuildAgain = false;
};
