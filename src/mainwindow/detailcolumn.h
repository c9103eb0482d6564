#pragma once
// The right column of the main window: the page the window chose (a meeting, nothing selected,
// an empty library) under a bar that holds the record button's place at its leading side while
// the sidebar is hidden and the page's own tools at its trailing side, and the notice toast over
// its foot. GUI thread only.

#include <QPointer>
#include <QWidget>

class Library;
class NoticeToast;
class QStackedLayout;

class DetailColumn : public QWidget {
    Q_OBJECT
public:
    DetailColumn(Library &library, QWidget *parent = nullptr);

    // Shows `page` (the column takes it) in place of the page before, which leaves at once and
    // is deleted once control is back in the event loop; none leaves the column empty.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    // The page's tools for the bar (the column takes them; they go with the page).
    void setPageTools(QWidget *tools);

    // Where the record button stands while the sidebar is hidden; hidden otherwise.
    QWidget *recordSlot() const { return m_recordSlot; }
    void setSidebarHidden(bool hidden);

    NoticeToast *toast() const { return m_toast; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showBar();

    QWidget *m_bar;
    QWidget *m_recordSlot;
    QPointer<QWidget> m_tools;
    bool m_sidebarHidden = false;
    QWidget *m_pageHolder;
    QPointer<QWidget> m_page;
    NoticeToast *m_toast;
};
