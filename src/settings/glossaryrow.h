#pragma once
// One entry of the glossary list: the term and its misheard variants, both editable in place,
// and a delete button that shows only under the pointer or while the row has the keyboard.
// There is no edit mode: the fields look like text until clicked. A list holds thousands of rows,
// so a row paints its texts itself and makes its two text fields only when the user first
// clicks into it or reaches it with Tab; they stay from then on. The row writes nothing
// itself; it hands an edit or a deletion to the page, which writes the glossary, and shows the
// glossary's refusal under itself with the typed text kept.
//
// An edit is committed on Return and when the keyboard leaves both fields; it is saved only
// when the term or the list of variants differs from the entry's (letter case and order
// count). The fields are refreshed from the entry whenever the page hands it a different one.
// GUI thread only.

#include "library/glossary.h"

#include <QWidget>

#include <functional>
#include <optional>

class PlainField;
class QAbstractButton;
class ThemedLabel;

class GlossaryRow : public QWidget {
    Q_OBJECT
public:
    // Writes `term` and `wrong` over `entry`; gives the reason when the glossary refused them.
    using Save = std::function<std::optional<QString>(const Glossary::Entry &entry, const QString &term,
                                                      const QStringList &wrong)>;
    // Deletes `entry`'s line; gives the reason when the glossary refused it.
    using Remove = std::function<std::optional<QString>(const Glossary::Entry &entry)>;

    GlossaryRow(const Glossary::Entry &entry, Save save, Remove remove, QWidget *parent = nullptr);
    ~GlossaryRow() override;

    const Glossary::Entry &entry() const { return m_entry; }
    // Shows `entry`; the fields take its texts when it differs from the one shown.
    void setEntry(const Glossary::Entry &entry);

    // Saves the fields when they differ from the entry; an empty term is put back instead.
    void commit();

    // The two fields, made on first use.
    PlainField *termField();
    PlainField *wrongField();
    // Whether the fields have been made.
    bool isEditing() const { return m_term != nullptr; }
    // The delete button, made when the pointer first comes over the row or its fields are made:
    // until then it could not be seen anyway.
    QAbstractButton *deleteButton();
    // The glossary's refusal of the last edit; empty when there was none.
    QString refusal() const;
    // Whether the keyboard is in one of the two fields.
    bool isFocused() const { return m_focused; }
    bool isHovering() const { return m_hovering; }
    // Whether the delete button can be seen now.
    bool showsDelete() const;

    // The row's last stop of the Tab key: its delete button, its variants field or the row
    // itself, whichever has been made.
    QWidget *lastStop() const;

    // Stops following the keyboard: the page drops this row and hands the keyboard to its
    // successor without the row committing again on its way out.
    void retire();

    // The width of the term field, which lines the rows up with the add row above them.
    static constexpr int termWidth = 180;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void makeFields();
    void makeDeleteButton();
    void place();
    QRect termRect() const;
    QRect wrongRect() const;
    void followFocus(QWidget *now);
    void showRefusal(const std::optional<QString> &refusal);

    Glossary::Entry m_entry;
    Save m_save;
    Remove m_remove;
    PlainField *m_term = nullptr;
    PlainField *m_wrong = nullptr;
    QAbstractButton *m_delete = nullptr;
    // Made when there is first something to say: a list of thousands of rows makes none.
    ThemedLabel *m_refusal = nullptr;
    QMetaObject::Connection m_focusWatch;
    bool m_focused = false;
    bool m_hovering = false;
};
