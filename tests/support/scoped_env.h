#pragma once
// Sets (or removes) one environment variable for the life of the object and puts the old value
// back afterwards; used for TZ and the data-root variables.

#include <stdlib.h>

#include <optional>
#include <string>

namespace qm::test {

class ScopedEnv {
public:
    // `value` absent: the variable is removed for the scope.
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str()))
            old_ = old;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// TZ for one test.
class ScopedTimeZone : public ScopedEnv {
public:
    explicit ScopedTimeZone(std::string zone) : ScopedEnv("TZ", std::move(zone)) {}
};

}  // namespace qm::test
