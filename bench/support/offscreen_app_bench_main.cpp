// The main of the benchmarks that draw in one shared App: Qt's GUI application on the offscreen
// platform (unless the environment names another), the App (bench::offscreen_app()), then the
// benchmarks.

#include <QGuiApplication>

#include "bench/support/offscreen_bench.h"
#include "uikit/app.h"

namespace qm::bench {
namespace {

uikit::App* g_offscreen_app = nullptr;

}  // namespace

uikit::App& offscreen_app() {
    return *g_offscreen_app;
}

}  // namespace qm::bench

int main(int argc, char** argv) {
    qm::bench::use_offscreen_platform();
    int qt_argc = 1;
    QGuiApplication application(qt_argc, argv);
    qm::uikit::App app;
    qm::bench::g_offscreen_app = &app;
    return qm::bench::run_benchmarks(argc, argv);
}
