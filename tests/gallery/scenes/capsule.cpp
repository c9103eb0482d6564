#include "gallery.h"

#include "ui/floatingcapsule.h"
#include "ui/icon.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

// A floating bar over transcript-like text, and the fade under the toolbar at the top of the
// scrolling text.
GALLERY_SCENE("capsule")
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setFixedSize(460, 300);
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Color::paper().current());
    page->setPalette(p);
    auto *text = new QVBoxLayout(page);
    text->setContentsMargins(28, 20, 28, 80);
    for (int i = 0; i < 6; ++i) {
        auto *line = new ThemedLabel(QStringLiteral("Давайте договоримся, что релиз переносим на следующую неделю, "
                                                    "а тесты допишем до пятницы."),
                                     Color::ink(), Font::reading());
        line->setWordWrap(true);
        text->addWidget(line);
    }
    area->setWidget(page);
    area->setWidgetResizable(true);
    ToolbarFade::install(area, Color::paper());

    auto *bar = new FloatingCapsule(area->viewport());
    auto *row = new QHBoxLayout(bar);
    const QMargins shadow = bar->contentsMargins();
    row->setContentsMargins(shadow.left() + 14, shadow.top() + 8, shadow.right() + 14, shadow.bottom() + 8);
    row->setSpacing(14);
    for (const char *name : {"speaker-previous", "play-solid", "speaker-next"}) {
        auto *icon = new Icon(QString::fromLatin1(name), 16);
        icon->setColor(Color::ink());
        row->addWidget(icon);
    }
    row->addWidget(new ThemedLabel(QStringLiteral("12:04 / 47:30"), Color::inkSoft(), Font::system(12)));
    bar->adjustSize();
    bar->move((460 - bar->width()) / 2, 300 - bar->height() - 6);
    // Scrolled a little, so a line is passing under the fade.
    QTimer::singleShot(0, area, [area] { area->verticalScrollBar()->setValue(30); });
    return area;
}
