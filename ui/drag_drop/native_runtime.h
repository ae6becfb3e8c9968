#pragma once
// The async runtime as the drop path uses it: the blocking pool on which accepted drops are
// decoded and stored. The composition root hands out the process's runtime through it.

#include <functional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

inline constexpr std::string_view kNativeRuntimeUnavailableText = "Native runtime is unavailable.";
inline constexpr std::string_view kNativeRuntimeStoppedText = "Native runtime has stopped.";

class NativeRuntime {
public:
    virtual ~NativeRuntime();
    // Runs `job` on the blocking pool; kNativeRuntimeStoppedText once the runtime has shut down
    // (the job is then dropped without running).
    virtual Expected<void, std::string> post_blocking(std::function<void()> job) const = 0;
};

}  // namespace qm
