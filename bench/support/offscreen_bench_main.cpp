// The main of the benchmarks that draw: Qt's GUI application on the offscreen platform (unless
// the environment names another), then the benchmarks.

#include <QGuiApplication>

#include "bench/support/offscreen_bench.h"

int main(int argc, char** argv) {
    qm::bench::use_offscreen_platform();
    int qt_argc = 1;
    QGuiApplication application(qt_argc, argv);
    return qm::bench::run_benchmarks(argc, argv);
}
