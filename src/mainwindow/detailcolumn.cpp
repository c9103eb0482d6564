#include "mainwindow/detailcolumn.h"

#include "mainwindow/noticetoast.h"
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

    m_recordSlot = new QWidget(this);
    auto *record = new QHBoxLayout(m_recordSlot);
    record->setContentsMargins(8, 8, 8, 0);
    record->setSpacing(0);
    record->addStretch(1);
    m_recordSlot->hide();
    column->addWidget(m_recordSlot);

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
    delete m_page;
    m_page = page;
    if (page) {
        m_pageHolder->layout()->addWidget(page);
        page->show();
    }
    m_toast->raise();
}

void DetailColumn::setSidebarHidden(bool hidden)
{
    // An empty place takes no room.
    bool filled = false;
    for (int i = 0; i < m_recordSlot->layout()->count() && !filled; ++i)
        filled = m_recordSlot->layout()->itemAt(i)->widget() != nullptr;
    m_recordSlot->setVisible(hidden && filled);
}

void DetailColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::paper().current());
}
