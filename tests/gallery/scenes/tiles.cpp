/*
 * Builds one sheet that sets the same icons side by side at growing sizes. Each row repeats the
 * full list of names and tints in the same order, so only the size differs between rows. A last
 * row shows the application icon at 32, 64 and 96.
 */
#include "gallery.h"

#include "ui/appicon.h"
#include "ui/icontile.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>

// Icon tiles in several sizes and tints, and the application icon.
GALLERY_SCENE("tiles")
{
    QWidget *sheet = Gallery::panel();
    // The cast is unchecked, so the panel must come with a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    const QList<std::pair<QString, ThemeColor>> tiles = {
        {QStringLiteral("mic-01-solid"), Color::recording()},
        {QStringLiteral("headphones"), Color::brandBlue()},
        {QStringLiteral("sparkles-solid"), Color::brandPurple()},
        {QStringLiteral("notification-03"), Color::brandOrange()},
        {QStringLiteral("checkmark-circle-02"), Color::success()},
        {QStringLiteral("zoom"), QColor(0x2D, 0x8C, 0xFF)},
        {QStringLiteral("telemost-solid"), QColor(0x7B, 0x5C, 0xFF)},
        {QStringLiteral("telegram"), QColor(0x27, 0xA7, 0xE7)},
    };
    for (qreal size : {20.0, 28.0, 36.0, 52.0}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *label = new ThemedLabel(QStringLiteral("%1 px").arg(size), Color::inkSoft(), Font::system(11));
        // One caption width for all four rows makes their first tiles start at the same x.
        label->setFixedWidth(44);
        row->addWidget(label);
        for (const auto &[name, tint] : tiles)
            row->addWidget(new IconTile(name, tint, size));
        // The stretch takes the spare width and keeps the tiles left.
        row->addStretch();
        layout->addLayout(row);
    }
    auto *icons = new QHBoxLayout;
    icons->setSpacing(16);
    auto *label = new ThemedLabel(QStringLiteral("AppIcon"), Color::inkSoft(), Font::system(11));
    icons->addWidget(label);
    for (qreal size : {32.0, 64.0, 96.0})
        icons->addWidget(new AppIcon(size));
    icons->addStretch();
    layout->addLayout(icons);
    return sheet;
}
