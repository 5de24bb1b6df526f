// Tests of the running program in a private desktop session, with an application object of
// their own for the clipboard and the session bus.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // A filter that matches no test (one renamed or moved) would otherwise pass unseen.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fputs("shell_tests: no test matches the filter\n", stderr);
        return 1;
    }
    return status;
}
