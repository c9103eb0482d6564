#pragma once
// The selection of an accessible element whose children can be selected (a list), as assistive
// technologies ask for it: how many children are selected and which, by their places among the
// element's children. A screen reader that is told of a list's selected child reads it in a few
// calls, however long the list; one that is not walks the list's children from the first to find
// the one that has the focus, which at row 5,000 takes seconds. Qt 6.4 has no interface for this
// (QAccessibleSelectionInterface came with 6.5), so an element's QAccessibleInterface derives
// from this class as well, and the desktop's bridge (platform/linux/atspiselection.h, installed by
// the composition root) answers for it. GUI thread only, as every accessible interface.

class QAccessibleInterface;

class AccessibleSelection {
public:
    virtual ~AccessibleSelection() = default;

    virtual int selectedCount() const = 0;
    // The `index`th selected child, in the order of the children; none past the last.
    virtual QAccessibleInterface *selectedChild(int index) const = 0;
    virtual bool isSelected(int child) const = 0;
    // Each true when the selection changed so; an element that cannot (a list that always keeps
    // one row selected cannot be cleared) says false.
    virtual bool select(int child) = 0;
    virtual bool unselect(int child) = 0;
    virtual bool selectAll() = 0;
    virtual bool clear() = 0;
};
