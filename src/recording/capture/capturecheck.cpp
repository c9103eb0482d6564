/*
 * Turns a non-zero status into a thrown CaptureError: check only tests the number and leaves the
 * error to failure, while the remaining functions supply the sentences, translated anew at each
 * call.
 */
#include "recording/capture/capturecheck.h"

#include "engine/engine.h"

#include <QCoreApplication>

namespace Capture {

void check(int status, const QString &message)
{
    // Negative values count as failures too.
    if (status != 0)
        throw failure(status, message);
}

CaptureError failure(int status, const QString &message)
{
    return CaptureError(Engine::withStatus(message, status));
}

QString noConnection()
{
    // The Russian text is both the translation key and what comes back when no translation is
    // installed for it.
    return QCoreApplication::translate("Capture", "не создать захват звука");
}

QString noOutputDevice()
{
    return QCoreApplication::translate("Capture", "нет устройства вывода");
}

QString unknownOutputDevice()
{
    return QCoreApplication::translate("Capture", "не узнать устройство вывода");
}

QString noStream()
{
    return QCoreApplication::translate("Capture", "не создать устройство захвата");
}

QString strangeFormat()
{
    return QCoreApplication::translate("Capture", "странный формат звука");
}

QString noSubscription()
{
    return QCoreApplication::translate("Capture", "не подписаться на звук");
}

QString notStarted()
{
    return QCoreApplication::translate("Capture", "не запустить захват");
}

QString noMicrophone()
{
    return QCoreApplication::translate("Capture", "нет микрофона");
}

} // namespace Capture
