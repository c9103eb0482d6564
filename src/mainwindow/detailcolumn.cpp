#include "mainwindow/detailcolumn.h"

#include "mainwindow/noticetoast.h"
#include "ui/retire.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

DetailColumn::DetailColumn(Library &library, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(10, 6, 10, 6);
    bar->setSpacing(0);
    m_recordSlot = new QWidget(m_bar);
    auto *record = new QHBoxLayout(m_recordSlot);
    record->setContentsMargins(0, 0, 0, 0);
    record->setSpacing(0);
    m_recordSlot->hide();
    bar->addWidget(m_recordSlot);
    bar->addStretch(1);
    m_bar->hide();
    column->addWidget(m_bar);

    m_pageHolder = new QWidget(this);
    auto *holder = new QVBoxLayout(m_pageHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pageHolder, 1);

    m_toast = new NoticeToast(library, this);
}

void DetailColumn::setPage(QWidget *page)
{
    if (page == m_page)
        return;
    if (m_page) {
        // The tools belong to the page before and go with it, out of sight at once.
        if (m_tools)
            m_tools->setParent(m_page);
        // The page may be what chose the next one (a meeting moved to the trash from its own
        // page): it leaves the column now and goes once that click is over. Its playback and
        // its notes end as it is hidden.
        Retire::widget(m_page);
    }
    m_tools = nullptr;
    showBar();
    m_page = page;
    if (page) {
        m_pageHolder->layout()->addWidget(page);
        page->show();
    }
    m_toast->raise();
}

void DetailColumn::setPageTools(QWidget *tools)
{
    m_tools = tools;
    // The page decides whether its tools show (they hide until its transcript is read).
    if (tools)
        m_bar->layout()->addWidget(tools);
    showBar();
}

void DetailColumn::setSidebarHidden(bool hidden)
{
    m_sidebarHidden = hidden;
    showBar();
}

void DetailColumn::showBar()
{
    // An empty place takes no room.
    bool filled = false;
    for (int i = 0; i < m_recordSlot->layout()->count() && !filled; ++i)
        filled = m_recordSlot->layout()->itemAt(i)->widget() != nullptr;
    m_recordSlot->setVisible(m_sidebarHidden && filled);
    m_bar->setVisible(m_recordSlot->isVisibleTo(m_bar) || m_tools);
}

void DetailColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::paper().current());
}
