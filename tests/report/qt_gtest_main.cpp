// GoogleTest main for tests that need a QApplication (charts, widgets,
// processes). CTest runs them on the offscreen platform.
#include "app.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    // Keep the teacher's real settings out of reach.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    report::setupApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
