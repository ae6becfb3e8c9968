// The tests' entry: one QGuiApplication for the whole process, on the offscreen platform unless
// a display is asked for (the desktop tests run under Xvfb with QT_QPA_PLATFORM=xcb).
#include <QGuiApplication>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
