#pragma once
// The frames of the catalogue's listening-cat movie ("Animations/CatListening"): the sitting cat
// with headphones rocking to what it hears, sound rings pulsing from the ear cups and one blink,
// a seamless two-second loop at 15 frames a second, 1078:1000. scripts/make-cat-listening turns
// the frames into the animated WebP.

#include <QImage>
#include <QString>

namespace CatListening {

constexpr int framesPerSecond = 15;
constexpr int frameCount = 30;
constexpr int width = 431;
constexpr int height = 400;

// Frame `index` (0 to frameCount - 1) with a transparent background.
QImage frame(int index);
// Writes frame-000.png ... into `folder`; returns how many were written.
int writeFrames(const QString &folder);

} // namespace CatListening
