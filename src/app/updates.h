#pragma once
// The software-update hook. On a Linux desktop new versions come from the package manager, so
// no update framework runs inside the program: the hook exists from launch for the whole run
// and reports no controller, and the about tab hides its updates section. The controller's
// interface is kept so the about tab is written against it and a test can stand one in.
// GUI thread only.

#include "services/updatecontroller.h"

#include <memory>

class Updates {
public:
    // Made on first use; the application object touches it at start.
    static Updates &shared();

    // None: the package manager, not the program, updates it.
    UpdateController *controller() const { return m_controller.get(); }

    // Tests of the about tab only.
    void setController(std::unique_ptr<UpdateController> controller);

    Updates(const Updates &) = delete;
    Updates &operator=(const Updates &) = delete;

private:
    Updates() = default;
    std::unique_ptr<UpdateController> m_controller;
};
