#include "gallery.h"

#include "ui/chipflow.h"
#include "ui/icontile.h"
#include "ui/statuspill.h"
#include "ui/themedlabel.h"

// Chips of different widths and heights flowing in a narrow column; one chip is wider than the
// column and overflows on its own line.
GALLERY_SCENE("chipflow")
{
    QWidget *sheet = Gallery::panel();
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->addWidget(new ThemedLabel(QStringLiteral("Ширина 300, промежутки 6 и 8"), Color::inkSoft(), Font::system(11)));
    auto *box = new QWidget;
    box->setFixedWidth(300);
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Window, Color::paper().current());
    box->setPalette(p);
    auto *flow = new ChipFlow(box, 6, 8);
    const QStringList words = {QStringLiteral("Анна"), QStringLiteral("Борис Петров"), QStringLiteral("Вера"),
                               QStringLiteral("Григорий"), QStringLiteral("Дарья Смирнова"), QStringLiteral("Евгений"),
                               QStringLiteral("Ж"), QStringLiteral("Очень длинное имя участника созвона, которое не помещается")};
    int i = 0;
    for (const QString &word : words) {
        // A taller chip: the chips beside it stay at the top of their line.
        if (i == 3)
            flow->addWidget(new IconTile(QStringLiteral("user-multiple"), Color::brandPurple(), 26));
        flow->addWidget(new StatusPill(word, i % 3 == 0 ? StatusPill::Tone::Active : StatusPill::Tone::Neutral));
        ++i;
    }
    layout->addWidget(box);
    return sheet;
}
