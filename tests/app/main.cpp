// Qt tests run inside a private session (tests/e2e/session.sh) with an application object.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// A helper of Notify.RearmedAfterRestart, run as a child process.
int notifyScheduleAndExit(const char* settings);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (const char* settings = std::getenv("DRAMWELL_CHILD_SETTINGS"))
        return notifyScheduleAndExit(settings);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
