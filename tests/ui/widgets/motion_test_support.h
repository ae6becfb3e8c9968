#pragma once
// Shared by the motion tests: a clock the test steps (installed as the App's clock), and a
// scoped override of the reduced-motion preference through its environment variable (read by
// each new App once).

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "uikit/app.h"
#include "uikit/platform_queries.h"

namespace qm::widgets_test {

class SteppedClock {
public:
    explicit SteppedClock(uikit::App& app) {
        app.set_clock([this] { return now_; });
    }
    uikit::Instant now() const { return now_; }
    void advance(std::chrono::nanoseconds by) { now_ += by; }

private:
    uikit::Instant now_ = std::chrono::steady_clock::now();
};

class ReducedMotionEnv {
public:
    explicit ReducedMotionEnv(bool reduced) {
        const std::string name(uikit::kReducedMotionEnv);
        if (const char* old = std::getenv(name.c_str()))
            previous_ = old;
        ::setenv(name.c_str(), reduced ? "1" : "0", 1);
    }
    ~ReducedMotionEnv() {
        const std::string name(uikit::kReducedMotionEnv);
        if (previous_) {
            ::setenv(name.c_str(), previous_->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    ReducedMotionEnv(const ReducedMotionEnv&) = delete;
    ReducedMotionEnv& operator=(const ReducedMotionEnv&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace qm::widgets_test
