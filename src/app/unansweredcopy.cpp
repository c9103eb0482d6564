#include "app/unansweredcopy.h"

#include "app/quitsignals.h"
#include "services/settings.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace UnansweredCopy {

void tell()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    Theme::apply(Settings::appearance());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Talvoren"),
                    QStringLiteral("Talvoren уже запущен, но не отвечает"), QMessageBox::Ok);
    box.setInformativeText(QStringLiteral("Возможно, он ещё закрывается или завис. Подождите немного и запустите "
                                          "Talvoren снова. Если он так и не ответит, завершите его в системном "
                                          "мониторе."));
    QObject::connect(&box, &QDialog::finished, qApp, &QCoreApplication::quit);
    box.open();
    // The application's own loop rather than the dialog's: a quit signal ends it as any other.
    QuitSignals::enterLoop();
    QApplication::exec();
}

} // namespace UnansweredCopy
