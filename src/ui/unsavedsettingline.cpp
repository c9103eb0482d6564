/*
 * Shows a fixed line of text whenever the notifier reports an unwritten key outside the library's
 * move, until reset() hides it.
 */
#include "ui/unsavedsettingline.h"

#include "services/defaults.h"

UnsavedSettingLine::UnsavedSettingLine(const QFont &font, QWidget *parent) : ProblemLine(font, parent)
{
    setText(text());
    hide();
    // With `this` as context, the connection ends when the line is destroyed.
    connect(&Defaults::notifier(), &DefaultsNotifier::unwritten, this, [this](const QString &key) {
        // The library's move tells its own failure, in its own row.
        if (key == QLatin1String("libraryFolder") || key.startsWith(QLatin1String("libraryMove.")))
            return;
        show();
    });
}

QString UnsavedSettingLine::text()
{
    return tr("Настройка не сохранилась — файл настроек не записывается");
}

void UnsavedSettingLine::reset()
{
    hide();
}
