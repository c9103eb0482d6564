#include "testmain.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

std::map<std::string, TestRegistry::Runner> &entries()
{
    static std::map<std::string, TestRegistry::Runner> all;
    return all;
}

std::string testName(const char *file)
{
    std::string name(file);
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

namespace TestRegistry {

Entry::Entry(const char *file, Runner run)
{
    const std::string name = testName(file);
    if (!entries().emplace(name, run).second) {
        std::fprintf(stderr, "two tests are named %s\n", name.c_str());
        std::abort();
    }
}

namespace {
// The platform variable as the test was given it, while choosePlatform() has replaced it.
std::optional<QByteArray> givenPlatform;
}

void choosePlatform()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool xcb = platform.isEmpty() || platform.startsWith("xcb");
    if (!xcb || !qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    givenPlatform = platform;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void restorePlatform()
{
    if (!givenPlatform)
        return;
    if (givenPlatform->isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", *givenPlatform);
    givenPlatform.reset();
}

int run(int argc, char **argv)
{
    const auto found = argc > 1 ? entries().find(argv[1]) : entries().end();
    if (found == entries().end()) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test options]\ntests:\n", argc > 0 ? argv[0] : "tests");
        for (const auto &[name, runner] : entries())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The test sees its own name as the program's, as it would alone.
    return found->second(argc - 1, argv + 1);
}

} // namespace TestRegistry
