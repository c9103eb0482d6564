#include "settings/settingstabs.h"

#include <QCoreApplication>

namespace {

// The desktop's neutral grey of the plain tabs' tiles.
const QColor neutralGray(0x8E, 0x8E, 0x93);

} // namespace

namespace SettingsTabs {

const QList<SettingsTab> &order()
{
    static const QList<SettingsTab> tabs = [] {
        QList<SettingsTab> all;
        for (const QList<SettingsTab> &group : groups())
            all += group;
        return all;
    }();
    return tabs;
}

const QList<QList<SettingsTab>> &groups()
{
    static const QList<QList<SettingsTab>> tabs{
        {SettingsTab::General, SettingsTab::Recording, SettingsTab::Summary, SettingsTab::Glossary},
        {SettingsTab::Extension, SettingsTab::Permissions},
        {SettingsTab::About},
    };
    return tabs;
}

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::General: return QCoreApplication::translate("SettingsTabs", "Основные");
    case SettingsTab::Recording: return QCoreApplication::translate("SettingsTabs", "Запись");
    case SettingsTab::Summary: return QCoreApplication::translate("SettingsTabs", "Расшифровка");
    case SettingsTab::Glossary: return QCoreApplication::translate("SettingsTabs", "Словарь");
    case SettingsTab::Extension: return QCoreApplication::translate("SettingsTabs", "Расширение");
    case SettingsTab::Permissions: return QCoreApplication::translate("SettingsTabs", "Разрешения");
    case SettingsTab::About: return QCoreApplication::translate("SettingsTabs", "О программе");
    }
    return {};
}

QString iconName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::General: return QStringLiteral("settings-02");
    case SettingsTab::Recording: return QStringLiteral("mic-01");
    case SettingsTab::Summary: return QStringLiteral("stars-01");
    case SettingsTab::Glossary: return QStringLiteral("book-open-01");
    case SettingsTab::Extension: return QStringLiteral("puzzle");
    case SettingsTab::Permissions: return QStringLiteral("security-lock");
    case SettingsTab::About: return QStringLiteral("information-circle");
    }
    return {};
}

ThemeColor tint(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::General: return neutralGray;
    case SettingsTab::Recording: return Color::recording();
    case SettingsTab::Summary: return Color::brandBlue();
    case SettingsTab::Glossary: return Color::brandOrange();
    case SettingsTab::Extension: return Color::accent();
    case SettingsTab::Permissions: return Color::success();
    case SettingsTab::About: return neutralGray;
    }
    return neutralGray;
}

} // namespace SettingsTabs
