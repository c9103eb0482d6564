#include "meeting/pagewarmup.h"

#include "ui/theme.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// The faces the page's header, summary, tasks, transcript, chat, notes and player bar draw with.
std::vector<QFont> pageFonts()
{
    return {
        Font::reading(),
        Font::meetingTitle(),
        Font::blockTitle(),
        Font::serif(20, QFont::Bold),
        Font::serif(15),
        Font::serif(14.5),
        Font::system(15, QFont::DemiBold),
        Font::system(13.5),
        Font::system(13),
        Font::system(13, QFont::DemiBold),
        Font::system(12),
        Font::system(12, QFont::Medium),
        Font::system(11.5),
        Font::system(11.5, QFont::Medium),
        Font::system(11.5, QFont::DemiBold),
        Font::system(10),
    };
}

// Every letter the Russian interface and the transcripts mostly use, with digits and signs.
const QString &sample()
{
    static const QString text = QStringLiteral(
        "абвгдеёжзийклмнопрстуфхцчшщъыьэюя АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ "
        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,:;!?«»—–-()[]·…%/+");
    return text;
}

void warmNext(QPointer<QWidget> window, std::shared_ptr<std::vector<QFont>> fonts)
{
    if (!window || fonts->empty())
        return;
    const QFont font = fonts->back();
    fonts->pop_back();
    // Drawn at the window's pixel ratio into the same kind of image the window paints into, so
    // the glyphs land in the caches the page's own painting reads.
    const qreal ratio = window->devicePixelRatioF();
    QImage image(QSize(8, 8) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(QPointF(0, 6), sample());
    painter.end();
    QTimer::singleShot(0, window, [window, fonts] { warmNext(window, fonts); });
}

} // namespace

void warmMeetingPage(QWidget *window)
{
    auto fonts = std::make_shared<std::vector<QFont>>(pageFonts());
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window), fonts] { warmNext(window, fonts); });
}
