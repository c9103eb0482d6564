#include "gallery.h"

#include "clips/clipframe.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace {

// Twelve words on three lines, two of them marked, by a speaker with a long name.
Clip sample()
{
    Clip clip;
    const QStringList words = QStringLiteral("Мы договорились, что к пятнице команда соберёт первую версию отчёта, "
                                             "а в понедельник покажем.")
                                  .split(QLatin1Char(' '));
    for (int i = 0; i < words.size(); ++i)
        clip.words.append({words.at(i), 0.45 * i, 0.45 * i + 0.4, i == 5 || i == 6});
    clip.speaker = QStringLiteral("Анастасия Константинопольская");
    clip.caption = QStringLiteral("5 марта 2025 · 12:34");
    clip.tint = 0x1B9AC3;
    clip.sound = clip.words.last().end;
    return clip;
}

QLayout *shot(const ClipFrame &frame, double t, const QString &caption)
{
    // Drawn at full size and shown at a third, sharp at the gallery's pixel ratio of 2.
    std::optional<ClipFrame::Canvas> canvas = ClipFrame::canvas(1);
    frame.draw(*canvas, t);
    QPixmap pixmap = QPixmap::fromImage(canvas->image.scaled(720, 900, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(2);
    auto *picture = new QLabel;
    picture->setPixmap(pixmap);
    auto *box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(picture, 0, Qt::AlignHCenter);
    auto *label = new ThemedLabel(caption, Color::inkSoft(), Font::system(11));
    label->setAlignment(Qt::AlignHCenter);
    box->addWidget(label);
    return box;
}

} // namespace

// Frames of a clip: before the first word, while a marked word is underlined, after the taps.
GALLERY_SCENE("clip-frames")
{
    QWidget *sheet = Gallery::panel();
    const std::optional<ClipArt> art = ClipArt::load();
    const std::optional<ClipFrame> frame = art ? ClipFrame::make(sample(), *art) : std::nullopt;
    if (!frame)
        return sheet;
    const double underlining = (frame->motion().runs.front().from + frame->motion().runs.front().to) / 2;
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    row->addLayout(shot(*frame, 0, QStringLiteral("0 с")));
    row->addLayout(shot(*frame, underlining, QStringLiteral("подчёркивание, %1 с").arg(underlining, 0, 'f', 2)));
    const double end = frame->clip().runningTime() - 0.1;
    row->addLayout(shot(*frame, end, QStringLiteral("после касаний, %1 с").arg(end, 0, 'f', 2)));
    static_cast<QVBoxLayout *>(sheet->layout())->addLayout(row);
    return sheet;
}
