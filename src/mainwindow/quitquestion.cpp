#include "mainwindow/quitquestion.h"

#include "services/outsidetext.h"

#include <QMessageBox>
#include <QPushButton>

namespace QuitQuestion {

QMessageBox *make(QWidget *window, const QList<Unsaved> &meetings, QPushButton **quit)
{
    auto *box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Заметки не сохранены"));
    // Titles come from outside and are shown as written.
    box->setTextFormat(Qt::PlainText);
    if (meetings.size() == 1) {
        box->setText(QStringLiteral("Заметки к встрече «%1» не сохранены: %2")
                         .arg(OutsideText::cut(meetings.constFirst().title), meetings.constFirst().reason));
    } else {
        QStringList lines;
        for (const Unsaved &meeting : meetings)
            lines << QStringLiteral("«%1»: %2").arg(OutsideText::cut(meeting.title), meeting.reason);
        box->setText(QStringLiteral("Заметки к этим встречам не сохранены:\n") + lines.join(QLatin1Char('\n')));
    }
    box->setInformativeText(QStringLiteral("Если выйти сейчас, они пропадут. Останься — заметки останутся в "
                                           "панели, и сохранение повторится при следующей правке."));
    QPushButton *leave = box->addButton(QStringLiteral("Выйти без заметок"), QMessageBox::DestructiveRole);
    QPushButton *stay = box->addButton(QStringLiteral("Остаться"), QMessageBox::RejectRole);
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    if (quit)
        *quit = leave;
    return box;
}

} // namespace QuitQuestion
