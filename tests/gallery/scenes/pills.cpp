#include "gallery.h"

#include "ui/statuspill.h"

#include <QHBoxLayout>

// The five tones, and a long text that keeps the pill one line high in a narrow place.
GALLERY_SCENE("pills")
{
    QWidget *sheet = Gallery::panel();
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new StatusPill(QStringLiteral("Готово"), StatusPill::Tone::Ok));
    row->addWidget(new StatusPill(QStringLiteral("Нет ключа"), StatusPill::Tone::Warning));
    row->addWidget(new StatusPill(QStringLiteral("Ошибка"), StatusPill::Tone::Error));
    row->addWidget(new StatusPill(QStringLiteral("В очереди"), StatusPill::Tone::Neutral));
    row->addWidget(new StatusPill(QStringLiteral("Идёт запись"), StatusPill::Tone::Active));
    row->addStretch();
    layout->addLayout(row);
    auto *narrow = new StatusPill(QStringLiteral("Расшифровка займёт ещё несколько минут, не закрывайте ноутбук"),
                                  StatusPill::Tone::Warning);
    narrow->setFixedWidth(220);
    layout->addWidget(narrow);
    layout->addWidget(new StatusPill(QStringLiteral("Расшифровка займёт ещё несколько минут, не закрывайте ноутбук"),
                                     StatusPill::Tone::Neutral));
    return sheet;
}
