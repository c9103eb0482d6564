#include "gallery.h"

#include "ui/setupbanner.h"

// The status rows of the settings window: checking, ok, ok without text, and a long problem.
GALLERY_SCENE("statusrows")
{
    QWidget *sheet = Gallery::panel();
    sheet->setFixedWidth(420);
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->setSpacing(12);
    layout->addWidget(new StatusRow(Setup::Status::checking()));
    layout->addWidget(new StatusRow(Setup::Status::ok(QStringLiteral("uv 0.4.18 и ffmpeg 5.1 на месте"))));
    layout->addWidget(new StatusRow(Setup::Status::ok(QString())));
    layout->addWidget(new StatusRow(Setup::Status::problem(
        QStringLiteral("Нет доступа к модели спикеров — примите условия на странице pyannote/speaker-diarization-3.1 "
                       "и проверьте токен Hugging Face"))));
    return sheet;
}
