/*
 * Builds a gallery sheet with two rows, a header whose stretch pushes the button to the right edge
 * and a labelled row below it.
 */
#include "gallery.h"

#include "ui/sheetclosebutton.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>

// The close button at rest and held down, in the corner of a sheet.
GALLERY_SCENE("closebutton")
{
    QWidget *sheet = Gallery::panel();
    // The cast is unchecked, so the panel's layout must be a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    auto *header = new QHBoxLayout;
    header->addWidget(new ThemedLabel(QStringLiteral("Клип"), Color::ink(), Font::system(15, QFont::DemiBold)));
    header->addStretch();
    header->addWidget(new SheetCloseButton);
    layout->addLayout(header);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new ThemedLabel(QStringLiteral("нажата:"), Color::inkSoft(), Font::system(11)));
    auto *down = new SheetCloseButton;
    down->setDown(true);
    row->addWidget(down);
    // This tooltip wording is a literal, so it must be edited by hand if the button's own changes.
    row->addWidget(new ThemedLabel(QStringLiteral("подсказка: «Закрыть (Esc, Ctrl+W)»"), Color::inkSoft(), Font::system(11)));
    row->addStretch();
    layout->addLayout(row);
    sheet->setFixedWidth(360);
    return sheet;
}
