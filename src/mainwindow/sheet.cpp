/*
 * Creates the dialog on the first present() and discards it after each close, so the next
 * present() builds a new one. Closing by the user and dismiss() both pass through the finished
 * handler, where m_dismissing tells them apart: only a user's close returns the focus and emits
 * closed().
 */
#include "mainwindow/sheet.h"

#include "ui/quitkey.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QVBoxLayout>

Sheet::Sheet(QWidget *window, const QString &title, QSize size, Sizing sizing)
    : QObject(window)
    , m_window(window)
    , m_title(title)
    , m_size(size)
    , m_sizing(sizing)
{
}

Sheet::~Sheet()
{
    m_dismissing = true;
    delete m_dialog;
}

bool Sheet::isPresented() const
{
    return m_dialog && m_dialog->isVisible();
}

void Sheet::present(QWidget *content)
{
    if (!m_dialog) {
        m_dialog = new QDialog(m_window);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setWindowTitle(m_title);
        if (m_sizing == Sizing::Fixed)
            m_dialog->setFixedSize(m_size);
        else
            m_dialog->resize(m_size);
        QuitKey::install(m_dialog);
        auto *layout = new QVBoxLayout(m_dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        connect(m_dialog, &QDialog::finished, this, [this] {
            QDialog *dialog = m_dialog;
            // Cleared before closed() is emitted, so a slot that presents again gets a new dialog.
            // The old one is still emitting finished, hence deleteLater() rather than delete; its
            // content goes with it as a child.
            m_dialog = nullptr;
            m_content = nullptr;
            if (dialog)
                dialog->deleteLater();
            if (m_dismissing)
                return;
            // Not every window manager hands the keyboard back to the window under a sheet, and
            // without this it would be nowhere. Deferred: the sheet is still on its way out.
            QTimer::singleShot(0, m_window, [window = m_window, back = m_return] {
                if (!back || !back->isVisible() || back->window() != window)
                    return;
                window->activateWindow();
                back->setFocus(Qt::ActiveWindowFocusReason);
            });
            Q_EMIT closed();
        });
    }
    // Deleting the old content also takes it out of the layout. Presenting the same widget again
    // keeps it.
    if (m_content && m_content != content)
        delete m_content;
    m_content = content;
    m_dialog->layout()->addWidget(content);
    content->show();
    if (!m_dialog->isVisible()) {
        // Noted only when the sheet is about to open, so replacing content cannot record a widget
        // inside the sheet. If the focus is in another window, the window's own last focus widget
        // is used.
        QWidget *focus = QApplication::focusWidget();
        m_return = focus && focus->window() == m_window ? focus : m_window->focusWidget();
        m_dialog->open();
    }
}

void Sheet::dismiss()
{
    if (!m_dialog)
        return;
    // reject() emits finished before it returns, so the flag needs to be set only around this
    // call.
    m_dismissing = true;
    m_dialog->reject();
    m_dismissing = false;
}
