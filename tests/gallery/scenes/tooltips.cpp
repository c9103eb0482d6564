#include "gallery.h"

#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/tooltip.h"

#include <QLabel>
#include <QStyle>
#include <QToolTip>

// Tool tips of outside text, each drawn the way Qt's tool tip window draws its label: a short
// failure and a title on one line, a long failure wrapped at the set width.
GALLERY_SCENE("tooltips")
{
    QWidget *sheet = Gallery::panel();
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->setSpacing(6);
    const QList<std::pair<QString, QString>> tips = {
        {QStringLiteral("ошибка встречи"), QStringLiteral("Не нашёл программу uv — установи её и повтори (код 2)")},
        {QStringLiteral("название с разметкой"), QStringLiteral("R&D <планёрка> — «Бюджет & сроки»")},
        {QStringLiteral("длинная ошибка"),
         QStringLiteral("ValueError: the audio file could not be decoded because the container header is damaged and "
                        "no stream could be found in what remains of it")},
    };
    for (const auto &[caption, text] : tips) {
        layout->addWidget(new ThemedLabel(caption, Color::inkFaint(), Font::system(10)));
        auto *tip = new QLabel;
        tip->setForegroundRole(QPalette::ToolTipText);
        tip->setBackgroundRole(QPalette::ToolTipBase);
        tip->setAutoFillBackground(true);
        tip->setPalette(QToolTip::palette());
        tip->setFont(QToolTip::font());
        tip->setMargin(1 + tip->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, tip));
        tip->setIndent(1);
        const QString shown = ToolTip::plain(text);
        tip->setWordWrap(Qt::mightBeRichText(shown));
        tip->setText(shown);
        tip->setFixedSize(tip->sizeHint());
        layout->addWidget(tip, 0, Qt::AlignLeft);
        layout->addSpacing(8);
    }
    return sheet;
}
