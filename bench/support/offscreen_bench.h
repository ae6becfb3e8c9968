#pragma once
// The benchmarks that draw: what their mains do (support/offscreen_bench_main.cpp, and
// support/offscreen_app_bench_main.cpp, which also makes one App for all the benchmarks).

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace qm::uikit {
class App;
}  // namespace qm::uikit

namespace qm::bench {

// Puts Qt on the offscreen platform unless the environment names another.
inline void use_offscreen_platform() {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Runs the benchmarks the command line picks; main's exit code (1 for an unknown argument).
inline int run_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The App of support/offscreen_app_bench_main.cpp's main: made after (and so gone before) the
// QGuiApplication; only for benchmarks built with that main.
uikit::App& offscreen_app();

}  // namespace qm::bench
