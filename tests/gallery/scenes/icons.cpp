/*
 * Walks the asset catalogue and lays its images out as captioned cells in a grid eight columns
 * wide.
 */
#include "gallery.h"

#include "ui/icon.h"
#include "ui/talvorenasset.h"
#include "ui/themedlabel.h"

#include <QGridLayout>

// Every icon of the catalogue at 24 pixels in the ink colour, with its name.
GALLERY_SCENE("icons")
{
    QWidget *sheet = Gallery::panel();
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    int cell = 0;
    for (const CatalogEntry &entry : TalvorenAsset::all) {
        const QString name = QString::fromUtf8(entry.name);
        // Entries that are not images, or whose name contains a slash, are skipped before the
        // counter moves, so they leave no gap.
        if (entry.kind != CatalogEntry::Kind::Image || name.contains(QLatin1Char('/')))
            continue;
        auto *box = new QVBoxLayout;
        box->setSpacing(4);
        auto *icon = new Icon(name, 24);
        icon->setColor(Color::ink());
        box->addWidget(icon, 0, Qt::AlignHCenter);
        auto *label = new ThemedLabel(name, Color::inkSoft(), Font::system(10));
        label->setAlignment(Qt::AlignHCenter);
        // Equal widths keep the columns even: 8 × 118 plus 7 gaps of 8 is 1000 pixels.
        label->setFixedWidth(118);
        box->addWidget(label, 0, Qt::AlignHCenter);
        // Cell 10 lands in row 1, column 2.
        grid->addLayout(box, cell / 8, cell % 8);
        ++cell;
    }
    static_cast<QVBoxLayout *>(sheet->layout())->addLayout(grid);
    return sheet;
}
