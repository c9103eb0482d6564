#pragma once
// Thread pools that the program keeps for itself (those of workpools.h, and any other it
// makes), made known to the quit: Quitting::awaitWorkers() waits for their runs within the
// allowance as it does for the shared pool's, so that the application object, which owns them,
// never waits for one without limit when it goes. Work on such a pool polls Quitting::token()
// as all long work does. Any thread.

class QThreadPool;

namespace Quitting {

// `pool` lives until the program ends: a child of the application object, or deleted as it goes.
void awaitPool(QThreadPool *pool);

} // namespace Quitting
