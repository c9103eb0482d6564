#include "app/updates.h"

Updates &Updates::shared()
{
    static Updates instance;
    return instance;
}

void Updates::setController(std::unique_ptr<UpdateController> controller)
{
    m_controller = std::move(controller);
}
