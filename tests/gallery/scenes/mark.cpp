/*
 * Lays out two rows of marks on one gallery sheet, each mark reading a clock that returns a
 * constant, so the moving ones are drawn at a chosen moment however late the picture is taken.
 */
#include "gallery.h"

#include "ui/appmark.h"
#include "ui/icontile.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>

namespace {

AppMark *mark(qreal size, bool animating, double t)
{
    auto *made = new AppMark(size, animating, 2);
    made->setClock([t] { return t; });
    QPalette p = made->palette();
    p.setColor(QPalette::WindowText, Color::ink().current());
    made->setPalette(p);
    return made;
}

} // namespace

// The mark at rest in several sizes, moving at three moments, and white on a dark tile.
GALLERY_SCENE("mark")
{
    QWidget *sheet = Gallery::panel();
    // The cast is unchecked: it relies on the panel's layout being a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    auto *rest = new QHBoxLayout;
    rest->setSpacing(18);
    rest->addWidget(new ThemedLabel(QStringLiteral("в покое"), Color::inkSoft(), Font::system(11)));
    // Bottom alignment stands the 16 to 96 sizes on one line.
    for (qreal size : {16.0, 24.0, 48.0, 96.0})
        rest->addWidget(mark(size, false, 0), 0, Qt::AlignBottom);
    rest->addStretch();
    layout->addLayout(rest);
    auto *moving = new QHBoxLayout;
    moving->setSpacing(18);
    moving->addWidget(new ThemedLabel(QStringLiteral("в движении"), Color::inkSoft(), Font::system(11)));
    for (double t : {0.0, 0.4, 0.9})
        moving->addWidget(mark(96, true, t), 0, Qt::AlignBottom);
    auto *tile = new QWidget;
    tile->setFixedSize(96, 96);
    // A plain child widget paints its Window colour only with this on.
    tile->setAutoFillBackground(true);
    QPalette p = tile->palette();
    p.setColor(QPalette::Window, QColor(0x24, 0x22, 0x20));
    tile->setPalette(p);
    auto *white = new AppMark(72, true, 2, tile);
    white->setClock([] { return 0.6; });
    QPalette wp = white->palette();
    wp.setColor(QPalette::WindowText, Qt::white);
    white->setPalette(wp);
    // The tile has no layout, so the mark is centred by hand: (96 - 72) / 2 = 12.
    white->move(12, 12);
    moving->addWidget(tile);
    moving->addStretch();
    layout->addLayout(moving);
    return sheet;
}
