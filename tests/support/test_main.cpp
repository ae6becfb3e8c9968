// The main() of every test program.

#include <gtest/gtest.h>

#include <QThread>

int main(int argc, char** argv) {
    // Qt takes the first thread that asks for its thread data for the program's main thread. In a
    // program with no Qt application a test that converts an image on a worker thread (a clipboard
    // read, a decode) could be the first: Qt then frees that thread's data when the worker ends,
    // while what it made there for the rest of the run (the image plugins' loaders) still points
    // at it, and the heap is corrupted at exit. This thread claims it first.
    (void)QThread::currentThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
