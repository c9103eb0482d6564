#include "gallery.h"

#include "ui/themedlabel.h"
#include "ui/watchingcat.h"

#include <QGridLayout>

namespace {

// A cat frozen at time `t` with its first blink due at 1.5 s, looking at `look` (in the cat's
// own pixels; none looks straight ahead).
WatchingCat *cat(const CatPose &pose, bool headphones, qreal width, double t, std::optional<QPointF> look)
{
    auto *made = new WatchingCat(pose, headphones, width, nullptr, [](double low, double) { return low; });
    // The clock starts at 0, so the first blink is due at 1.5 s; then it stands at `t`.
    auto now = std::make_shared<double>(0);
    made->setClock([now] { return *now; });
    *now = t;
    made->setPointer([made, look]() -> std::optional<QPoint> {
        if (!look)
            return std::nullopt;
        return made->mapToGlobal((made->artRect().topLeft() + *look).toPoint());
    });
    made->setFixedSize(made->sizeHint());
    return made;
}

QLayout *captioned(QWidget *widget, const QString &caption)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(widget, 0, Qt::AlignHCenter);
    auto *label = new ThemedLabel(caption, Color::inkSoft(), Font::system(11));
    label->setAlignment(Qt::AlignHCenter);
    box->addWidget(label);
    return box;
}

QWidget *poses(const CatPose &pose, qreal width)
{
    QWidget *sheet = Gallery::panel();
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(18);
    const qreal w = width, h = width / pose.aspect;
    const QPointF centre(w / 2, h * pose.eyes[0].y());
    grid->addLayout(captioned(cat(pose, false, width, 0, std::nullopt), QStringLiteral("прямо")), 0, 0);
    grid->addLayout(captioned(cat(pose, false, width, 0, centre + QPointF(400, 0)), QStringLiteral("вправо")), 0, 1);
    grid->addLayout(captioned(cat(pose, false, width, 0, centre + QPointF(-300, -300)), QStringLiteral("влево вверх")), 0, 2);
    grid->addLayout(captioned(cat(pose, false, width, 0, centre + QPointF(0, 400)), QStringLiteral("вниз")), 0, 3);
    // The sitting pose has no headphones and ignores the flag.
    grid->addLayout(captioned(cat(pose, true, width, 0, centre + QPointF(200, 200)),
                              pose.headphones ? QStringLiteral("в наушниках") : QStringLiteral("вправо вниз, наушники не надеть")),
                    1, 0);
    grid->addLayout(captioned(cat(pose, false, width, 1.5 + 0.045, std::nullopt), QStringLiteral("моргает: 0,25")), 1, 1);
    grid->addLayout(captioned(cat(pose, false, width, 1.5 + 0.12, std::nullopt), QStringLiteral("моргает: закрыты")), 1, 2);
    grid->addLayout(captioned(cat(pose, false, width, 1.5 + 0.225, std::nullopt), QStringLiteral("моргает: 0,5")), 1, 3);
    static_cast<QVBoxLayout *>(sheet->layout())->addLayout(grid);
    return sheet;
}

} // namespace

// The sitting cat of the about tab (170 wide) in its gazes and blinks.
GALLERY_SCENE("cat-about")
{
    return poses(CatPose::about(), 170);
}

// The hanging cat of the menu-bar panel, larger than its 68 pixels so the eyes can be judged,
// and once at its real size.
GALLERY_SCENE("cat-hanging")
{
    QWidget *sheet = poses(CatPose::hanging(), 150);
    auto *row = new QHBoxLayout;
    row->addLayout(captioned(cat(CatPose::hanging(), false, 68, 0, QPointF(34, 80)), QStringLiteral("68 px")));
    row->addLayout(captioned(cat(CatPose::hanging(), true, 68, 0, QPointF(80, 30)), QStringLiteral("68 px, в наушниках")));
    row->addStretch();
    static_cast<QVBoxLayout *>(sheet->layout())->addLayout(row);
    return sheet;
}
