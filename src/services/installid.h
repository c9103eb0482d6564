#pragma once
// The installation's identifier: a random UUID in lower case, made and stored on first use and
// never changed. The install ping announces it, and the cloud service authenticates the
// installation by it (the engine gets it as the cloud provider's key).

#include <QString>

class Defaults;

namespace Install {

// The identifier kept in `defaults`, made and stored there when it holds none.
QString id(Defaults &defaults);

} // namespace Install
