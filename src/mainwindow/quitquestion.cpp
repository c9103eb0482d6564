#include "mainwindow/quitquestion.h"

#include "library/meeting.h"
#include "services/outsidetext.h"

#include <QMessageBox>
#include <QPushButton>

namespace QuitQuestion {

QMessageBox *make(QWidget *window, const QList<Meeting *> &meetings, QPushButton **quit)
{
    auto *box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Заметки не сохранены"));
    // Titles come from outside and are shown as written.
    box->setTextFormat(Qt::PlainText);
    const auto why = [](const Meeting *meeting) {
        const std::optional<Meeting::UnsavedNotes> &unsaved = meeting->unsavedNotes();
        return QStringLiteral("«%1»: %2")
            .arg(OutsideText::cut(meeting->title()), unsaved ? unsaved->reason : QString());
    };
    if (meetings.size() == 1) {
        box->setText(QStringLiteral("Заметки к встрече не сохранены — %1").arg(why(meetings.constFirst())));
    } else {
        QStringList lines;
        for (const Meeting *meeting : meetings)
            lines << why(meeting);
        box->setText(QStringLiteral("Заметки к этим встречам не сохранены:\n") + lines.join(QLatin1Char('\n')));
    }
    box->setInformativeText(QStringLiteral("Если выйти сейчас, они пропадут. Останься — заметки будут ждать в "
                                           "панели и сохранятся, как только файл можно будет записать."));
    QPushButton *leave = box->addButton(QStringLiteral("Выйти без заметок"), QMessageBox::DestructiveRole);
    QPushButton *stay = box->addButton(QStringLiteral("Остаться"), QMessageBox::RejectRole);
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    if (quit)
        *quit = leave;
    return box;
}

} // namespace QuitQuestion
