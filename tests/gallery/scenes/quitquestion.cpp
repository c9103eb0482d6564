// The question a quit asks while notes are not saved, for one meeting with a long title and for
// several.
#include "gallery.h"

#include "mainwindow/quitquestion.h"

#include <QMessageBox>

GALLERY_SCENE("quitquestion-one")
{
    return QuitQuestion::make(nullptr, {{QStringLiteral("Еженедельная синхронизация команды платформы и мобильной "
                                                        "разработки по срокам релиза 4.2"),
                                         QStringLiteral("файл или папка защищены от изменений")}});
}

GALLERY_SCENE("quitquestion-several")
{
    return QuitQuestion::make(nullptr, {{QStringLiteral("Планёрка"), QStringLiteral("диск заполнен")},
                                        {QStringLiteral("Ретро спринта"), QStringLiteral("идёт перенос встреч")}});
}
