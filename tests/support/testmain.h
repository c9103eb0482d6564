#pragma once
// The test programs of one folder are linked into one executable (linking the whole program for
// each of them cost more than compiling them). Included by every test file, this turns its
// QTEST_MAIN (or QTEST_GUILESS_MAIN, QTEST_APPLESS_MAIN) into an entry named after the file
// instead of a main(); the folder's executable runs the entry its first argument names:
//   build/tests/talvoren_tests_library tst_library [Qt Test options]
// CTest calls every test that way. A test with a main of its own registers it with
// TALVOREN_TEST_RUNNER(function).

#include <QTest>

namespace TestRegistry {

using Runner = int (*)(int argc, char **argv);

struct Entry {
    // `file` is the test's source path (__FILE__): its name without folder and extension names
    // the test.
    Entry(const char *file, Runner run);
};

// Runs the test named by argv[1] with the rest of the arguments; a list of the tests otherwise.
int run(int argc, char **argv);

// Called around the making of the test's application object. Without an X server the xcb
// platform (the one asked for, or Qt's default) would abort in QApplication's constructor before
// any test could skip itself; the offscreen platform takes its place, so that the tests that need
// the X server find none and skip, and the rest run as they would anywhere. The variable is put
// back once the application stands, so that programs the test starts see what it was given.
void choosePlatform();
void restorePlatform();

} // namespace TestRegistry

// The names are numbered per compiled unit (__COUNTER__), since a unity build compiles several
// test files as one.
#define TALVOREN_TEST_JOIN2(a, b) a##b
#define TALVOREN_TEST_JOIN(a, b) TALVOREN_TEST_JOIN2(a, b)

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) TALVOREN_TEST_MAIN_AT(__COUNTER__, TestObject, __VA_ARGS__)
#define TALVOREN_TEST_MAIN_AT(n, TestObject, ...)                                                \
    namespace {                                                                                  \
    int TALVOREN_TEST_JOIN(talvorenRunTest, n)(int argc, char *argv[])                           \
    {                                                                                            \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                       \
        TestRegistry::choosePlatform();                                                          \
        __VA_ARGS__                                                                              \
        TestRegistry::restorePlatform();                                                         \
        TestObject tc;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                               \
        return QTest::qExec(&tc, argc, argv);                                                    \
    }                                                                                            \
    const TestRegistry::Entry TALVOREN_TEST_JOIN(talvorenTestEntry, n)(__FILE__,                 \
                                                                     TALVOREN_TEST_JOIN(talvorenRunTest, n)); \
    }

#define TALVOREN_TEST_RUNNER(function)                                                           \
    namespace {                                                                                  \
    const TestRegistry::Entry TALVOREN_TEST_JOIN(talvorenTestEntry, __COUNTER__)(__FILE__, function); \
    }
