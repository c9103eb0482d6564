// The clip sheet's action row and its ways out: the file copied to the clipboard, or saved where
// the user chooses.

#include "clips/views/clipclipboard.h"
#include "clips/views/clippreview.h"
#include "clips/views/clipsheet.h"
#include "library/library.h"
#include "ui/accessibility.h"
#include "ui/buttonstyles.h"
#include "ui/progressline.h"
#include "ui/sheetclosebutton.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

QWidget *ClipSheet::buildActions()
{
    m_actionStack = new QStackedWidget(m_column);
    m_actionStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The stack only holds the row and the bar in place; the buttons are read without it.
    Accessibility::markLayout(m_actionStack);

    m_rendering = new QWidget(m_actionStack);
    auto *rendering = new QVBoxLayout(m_rendering);
    rendering->setContentsMargins(0, 4, 0, 4);
    rendering->setSpacing(6);
    // It takes the keyboard from the button that started the render, which goes with the row,
    // and gives it back as the row returns: the stack moves the focus between its pages.
    m_progress = new ProgressLine(renderingText, m_rendering);
    rendering->addWidget(m_progress);
    rendering->addWidget(new ThemedLabel(renderingText, Color::inkSoft(), Font::system(12), m_rendering));
    m_actionStack->addWidget(m_rendering);

    // Beside both buttons the failure would wrap into a narrow column: it stands over them.
    m_actions = new QWidget(m_actionStack);
    auto *actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    m_failed = new ThemedLabel(failedText, Color::recording(), Font::system(12), m_actions);
    m_failed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    actions->addWidget(m_failed);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    actions->addLayout(row);
    row->addStretch(1);
    m_copy = new CapsuleButton(QStringLiteral("Скопировать"), SecondaryButtonStyle{}, m_actions);
    m_copy->setToolTip(copyHelp);
    m_copy->setAutoDefault(false);
    connect(m_copy, &QAbstractButton::clicked, this, &ClipSheet::copy);
    row->addWidget(m_copy);
    m_save = new CapsuleButton(QStringLiteral("Сохранить…"), PrimaryButtonStyle{}, m_actions);
    m_save->setDefault(true);
    connect(m_save, &QAbstractButton::clicked, this, &ClipSheet::save);
    row->addWidget(m_save);
    m_actionStack->addWidget(m_actions);
    return m_actionStack;
}

void ClipSheet::turnActionPage(QWidget *page, QWidget *keyboard)
{
    if (m_actionStack->currentWidget() == page)
        return;
    // The keyboard goes straight to its place on the page that comes: the page that goes would
    // hand it to the next control of the sheet first, which a screen reader would read.
    QWidget *gone = m_actionStack->currentWidget();
    if (gone && gone->isAncestorOf(QApplication::focusWidget()) && keyboard && keyboard->isEnabled()) {
        page->show();
        keyboard->setFocus(Qt::OtherFocusReason);
    }
    m_actionStack->setCurrentWidget(page);
}

void ClipSheet::refreshActions()
{
    const ClipWork &work = *m_work;
    if (work.progress()) {
        // Set before the bar shows: it tells where it stands as it comes.
        m_progress->setValue(*work.progress());
        turnActionPage(m_rendering, m_progress);
        return;
    }
    // Back to the button that started the render.
    turnActionPage(m_actions, m_actions->focusWidget());
    m_failed->setVisible(work.failed());
    m_actions->adjustSize();
    m_actionStack->updateGeometry();
    // The button's new label is not told to a screen reader that is on it: the copy is said.
    if (work.copied() && !m_copiedShown)
        Accessibility::say(m_copy, QStringLiteral("Скопировано"));
    m_copiedShown = work.copied();
    if (work.copied()) {
        m_copy->setText(QStringLiteral("Скопировано"));
        m_copy->setIconName(QStringLiteral("tick-02"), 12);
    } else {
        m_copy->setText(QStringLiteral("Скопировать"));
        m_copy->setIconName(QString());
    }
    // While the next renderer is made the row stays as it was; a press then waits for it.
    if (!m_preview->isBuilding())
        m_actions->setEnabled(frame().has_value());
}

void ClipSheet::copy()
{
    withFrame([this] {
        const std::optional<ClipFrame> made = frame();
        if (!made)
            return;
        if (!m_work->holds(clip()))
            m_preview->stop();
        std::shared_ptr<ClipWork> work = m_work;
        work->render(*made, [work](std::optional<QString> file) {
            if (file)
                work->setCopied(ClipClipboard::put(*file));
        });
    });
}

void ClipSheet::save()
{
    if (!frame() && !m_preview->isBuilding())
        return;
    auto *dialog = new QFileDialog(this, QStringLiteral("Сохранить ролик"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Сохранить"));
    dialog->setNameFilter(QStringLiteral("MPEG-4 (*.mp4)"));
    dialog->setDefaultSuffix(QStringLiteral("mp4"));
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    dialog->setDirectory(QFileInfo(movies).isDir() ? movies : QDir::homePath());
    dialog->selectFile(m_draft.fileName);
    connect(dialog, &QFileDialog::fileSelected, this, &ClipSheet::saveTo);
    dialog->open();
}

void ClipSheet::saveTo(const QString &target)
{
    if (target.isEmpty())
        return;
    withFrame([this, target] { saveMade(target); });
}

void ClipSheet::saveMade(const QString &target)
{
    const std::optional<ClipFrame> made = frame();
    if (!made)
        return;
    if (!m_work->holds(clip()))
        m_preview->stop();
    QPointer<ClipSheet> self = this;
    QPointer<Library> library = m_library;
    const QString name = QFileInfo(target).fileName();
    m_work->save(*made, target, [self, library, name](ClipWork::Saving outcome, const QString &reason) {
        switch (outcome) {
        case ClipWork::Saving::NotRendered:
            return;
        case ClipWork::Saving::Placed:
            if (library)
                library->notify(QStringLiteral("Сохранено: %1").arg(name), 2, Library::NoticeKind::Done);
            if (self)
                SheetCloseButton::dismiss(self->window());
            return;
        case ClipWork::Saving::Refused:
            if (self) {
                auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Не получилось сохранить ролик"),
                                            reason, QMessageBox::Ok, self);
                box->setTextFormat(Qt::PlainText);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(Qt::WindowModal);
                box->open();
            }
            return;
        }
    });
}
