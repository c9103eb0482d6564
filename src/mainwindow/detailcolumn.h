#pragma once
// The right column of the main window: the page the window chose (a meeting, nothing selected,
// an empty library), the record button's place at its leading top while the sidebar is
// hidden, and the notice toast over its foot. GUI thread only.

#include <QPointer>
#include <QWidget>

class Library;
class NoticeToast;
class QStackedLayout;

class DetailColumn : public QWidget {
    Q_OBJECT
public:
    DetailColumn(Library &library, QWidget *parent = nullptr);

    // Shows `page` (the column takes it) in place of the page before, which is deleted; none
    // leaves the column empty.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    // Where the record button stands while the sidebar is hidden; hidden otherwise.
    QWidget *recordSlot() const { return m_recordSlot; }
    void setSidebarHidden(bool hidden);

    NoticeToast *toast() const { return m_toast; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_recordSlot;
    QWidget *m_pageHolder;
    QPointer<QWidget> m_page;
    NoticeToast *m_toast;
};
