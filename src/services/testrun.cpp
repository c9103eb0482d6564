/*
 * Tells a test run by the variable's presence; an empty value counts too.
 */
#include "services/testrun.h"

#include <QtGlobal>

namespace TestRun {

bool isActive()
{
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}

} // namespace TestRun
