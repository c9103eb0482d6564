#include "gallery.h"

#include "engine/setup.h"
#include "engine/enginesettings.h"
#include "ui/setupbanner.h"
#include "ui/themedlabel.h"

namespace {

// A sidebar-wide column ending in the banner for `problems` problems.
QWidget *sidebar(Gallery::Context &context, int problems)
{
    auto *setup = new Setup(context.keep);
    // The engine's own words without uv: the command in the fix line stands as it is typed.
    setup->setEngine(Setup::Status::problem(QStringLiteral("Нет uv — ") + Setup::uvCommand()));
    setup->setHuggingFace(problems >= 2 ? Setup::Status::problem(QStringLiteral("Токен не подошёл"))
                                        : Setup::Status::ok(QStringLiteral("Модель спикеров скачана")));
    setup->setSummary(problems >= 3 ? Setup::Status::problem(QStringLiteral("Нет ключа OpenAI — добавьте его в настройках"))
                                    : Setup::Status::ok(QStringLiteral("Ключ OpenAI работает")));
    auto *column = new QWidget;
    column->setFixedWidth(280);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *caption = new ThemedLabel(QStringLiteral("Проблем: %1").arg(problems), Color::inkSoft(), Font::system(11));
    caption->setContentsMargins(20, 8, 20, 8);
    layout->addWidget(caption);
    layout->addWidget(new SetupBanner(*setup));
    return column;
}

} // namespace

// The setup banner with one, two and three problems.
GALLERY_SCENE("banner")
{
    // The summary key counts only for a provider of the user's own.
    Settings::setSummaryProvider(SummaryProvider::OpenAI);
    QWidget *sheet = Gallery::panel();
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    for (int problems : {1, 2, 3})
        row->addWidget(sidebar(context, problems), 0, Qt::AlignTop);
    static_cast<QVBoxLayout *>(sheet->layout())->addLayout(row);
    return sheet;
}
