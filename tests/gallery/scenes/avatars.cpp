#include "gallery.h"

#include "services/dynamiccolor.h"
#include "ui/avatar.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>

// Speaker discs in every speaker colour at the sizes the pages use: named speakers, an unnamed
// one (its number) and an empty name.
GALLERY_SCENE("avatars")
{
    QWidget *sheet = Gallery::panel();
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->addWidget(new ThemedLabel(QStringLiteral("40, 26, 22 и 16"), Color::inkSoft(), Font::system(11)));
    const QStringList names = {QStringLiteral("Анна Петрова"), QStringLiteral("Спикер 2"), QStringLiteral("вика"),
                               QStringLiteral("Борис"), QStringLiteral("Дарья Смирнова"), QStringLiteral("Спикер 12"),
                               QStringLiteral("Ж"), QString()};
    for (const qreal size : {40.0, 26.0, 22.0, 16.0}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (int i = 0; i < names.size(); ++i)
            row->addWidget(new Avatar(names.at(i), Color::speakers().at(i % Color::speakerColorCount), size));
        row->addStretch(1);
        layout->addLayout(row);
    }
    return sheet;
}
