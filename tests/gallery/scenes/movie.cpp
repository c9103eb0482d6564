#include "gallery.h"

#include "ui/assets.h"
#include "ui/themedlabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QMovie>

// Frames of the listening-cat movie as the program plays it from the catalogue.
GALLERY_SCENE("movie")
{
    QWidget *sheet = Gallery::panel();
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    QMovie *movie = Assets::movie(QStringLiteral("Animations/CatListening"), context.keep);
    if (!movie)
        return nullptr;
    const int count = movie->frameCount();
    int cell = 0;
    for (int frame : {0, count / 6, count / 3, count / 2, 2 * count / 3, 5 * count / 6}) {
        // The decoder reads forward only: step to the frame.
        if (frame < movie->currentFrameNumber())
            movie->jumpToFrame(0);
        while (movie->currentFrameNumber() < frame && movie->jumpToNextFrame()) {
        }
        auto *label = new QLabel;
        label->setPixmap(movie->currentPixmap().scaledToWidth(216, Qt::SmoothTransformation));
        auto *box = new QVBoxLayout;
        box->addWidget(label);
        box->addWidget(new ThemedLabel(QStringLiteral("кадр %1 из %2").arg(frame + 1).arg(count), Color::inkSoft(), Font::system(11)));
        grid->addLayout(box, cell / 3, cell % 3);
        ++cell;
    }
    static_cast<QVBoxLayout *>(sheet->layout())->addLayout(grid);
    return sheet;
}
