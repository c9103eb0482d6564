#include "recording/bridge/consentnote.h"

#include "library/export.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace ConsentNote {

QString message()
{
    const QString address = QUrl(QString::fromLatin1(Export::webAddress)).host();
    return QCoreApplication::translate("ConsentNote",
                                       "Предупреждаю: я записываю этот созвон в Talvoren (%1), чтобы "
                                       "получить стенограмму и резюме. Все согласны? Если нет, скажите — "
                                       "остановлю запись.")
        .arg(address);
}

void copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto *data = new QMimeData;
    data->setText(message());
    clipboard->setMimeData(data);
}

} // namespace ConsentNote
