#include "gallery.h"

#include "services/reducemotion.h"
#include "ui/buttonstyles.h"
#include "ui/themedlabel.h"

#include <QGridLayout>

namespace {

// The states of one button: as it is, held down, disabled.
QList<QWidget *> states(const QString &text, const ButtonStyle &style)
{
    QList<QWidget *> buttons;
    for (int state = 0; state < 3; ++state) {
        auto *button = new CapsuleButton(text, style);
        if (state == 1) {
            button->setDown(true);
            Q_EMIT button->pressed();
        }
        if (state == 2)
            button->setEnabled(false);
        buttons.append(button);
    }
    return buttons;
}

} // namespace

// Primary and secondary buttons, large and small, in every state.
GALLERY_SCENE("buttons")
{
    // Springs jump to their end, so the held-down button shows its pressed scale.
    ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    QWidget *sheet = Gallery::panel();
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const QStringList heads = {QString(), QStringLiteral("обычная"), QStringLiteral("нажата"), QStringLiteral("недоступна")};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(new ThemedLabel(heads[c], Color::inkSoft(), Font::system(11)), 0, c);
    const QList<std::pair<QString, ButtonStyle>> rows = {
        {QStringLiteral("Продолжить"), PrimaryButtonStyle{Color::accent(), true}},
        {QStringLiteral("Продолжить"), PrimaryButtonStyle{Color::accent(), false}},
        {QStringLiteral("Удалить"), PrimaryButtonStyle{Color::recording(), false}},
        {QStringLiteral("Позже"), SecondaryButtonStyle{true}},
        {QStringLiteral("Отмена"), SecondaryButtonStyle{false}},
    };
    const QStringList names = {QStringLiteral("основная, большая"), QStringLiteral("основная"), QStringLiteral("основная, красная"),
                               QStringLiteral("вторая, большая"), QStringLiteral("вторая")};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(new ThemedLabel(names[r], Color::inkSoft(), Font::system(11)), r + 1, 0);
        const QList<QWidget *> buttons = states(rows[r].first, rows[r].second);
        for (int c = 0; c < buttons.size(); ++c)
            grid->addWidget(buttons[c], r + 1, c + 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    auto *withIcon = new CapsuleButton(QStringLiteral("Записать"), PrimaryButtonStyle{Color::recording(), true});
    withIcon->setIconName(QStringLiteral("record-solid"));
    grid->addWidget(new ThemedLabel(QStringLiteral("с иконкой"), Color::inkSoft(), Font::system(11)), rows.size() + 1, 0);
    grid->addWidget(withIcon, rows.size() + 1, 1, Qt::AlignLeft);
    auto *focused = new CapsuleButton(QStringLiteral("Продолжить"), PrimaryButtonStyle{Color::accent(), false});
    focused->setProperty(Gallery::focusProperty, true);
    grid->addWidget(new ThemedLabel(QStringLiteral("в фокусе"), Color::inkSoft(), Font::system(11)), rows.size() + 2, 0);
    grid->addWidget(focused, rows.size() + 2, 1, Qt::AlignLeft);
    static_cast<QVBoxLayout *>(sheet->layout())->addLayout(grid);
    ReduceMotion::install(std::make_shared<FixedReduceMotion>(false));
    return sheet;
}
