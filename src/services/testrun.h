#pragma once
// The test-run marker: the environment variable XCTestConfigurationFilePath, set only by the
// tests of the application object. Under it the program opens no window, starts no loop and
// sends nothing at start, and the library stays empty. Read afresh at every call.

namespace TestRun {

bool isActive();

} // namespace TestRun
