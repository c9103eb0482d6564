/*
 * Returns the stored identifier, or makes a random one and stores it first, so later calls find
 * it.
 */
#include "services/installid.h"

#include "services/settings.h"

#include <QUuid>

namespace Install {

QString id(Defaults &defaults)
{
    if (auto stored = Settings::installID(defaults))
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    Settings::setInstallID(defaults, made);
    return made;
}

} // namespace Install
