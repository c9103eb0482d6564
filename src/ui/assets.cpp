#include "ui/assets.h"

static void registerResources()
{
    Q_INIT_RESOURCE(talvoren);
}

namespace Assets {

void init()
{
    static const bool done = (registerResources(), true);
    Q_UNUSED(done);
}

QIcon appIcon()
{
    init();
    return QIcon(QStringLiteral(":/talvoren/icons/talvoren.svg"));
}

QIcon trayIcon()
{
    init();
    return QIcon(QStringLiteral(":/talvoren/icons/tray.svg"));
}

} // namespace Assets
