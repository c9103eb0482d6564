#pragma once
// What the about tab uses of a software updater: its automatic-check setting and a check on
// request. The composition root owns the one updater of the run (app/updates.h), when there is
// one, and lends it to the windows; on a Linux desktop the package manager updates the program,
// so there is none. GUI thread only.

class UpdateController {
public:
    virtual ~UpdateController() = default;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    // Looks for a new version now; the updater shows its own windows from then on.
    virtual void checkForUpdates() = 0;
};
