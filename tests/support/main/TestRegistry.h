// The tests of a folder share one program (see ouxun_test in cmake/OuxunArea.cmake). Included ahead
// of each test file there, this turns the main() that QTEST_MAIN and its kin would write into an
// entry of the program's list of tests, named after the test's file; the program's main() runs the
// one its first argument names, exactly as the test's own main() would have.
#pragma once

#include <QtTest/qtest.h>

namespace OuxunTest {
using Run = int (*)(int argc, char *argv[]);
// Lists the test of `file` (its path; the name is the file's name without extension).
bool list(const char *file, Run run);
} // namespace OuxunTest

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                             \
    static int ouxunRun_##TestObject(int argc, char *argv[])                                          \
    {                                                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                            \
        __VA_ARGS__                                                                                    \
        TestObject tc;                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                         \
    }                                                                                                  \
    [[maybe_unused]] static const bool ouxunListed_##TestObject = OuxunTest::list(__FILE__, &ouxunRun_##TestObject);
