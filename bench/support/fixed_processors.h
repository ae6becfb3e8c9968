#pragma once
// System facts with a chosen processor count, the rest as the running process has them: the
// benchmarks that tell the history search it has 8 or 2 processors.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/platform.h"
#include "platform/api/system_info.h"

namespace qm::bench {

class FixedProcessors : public platform::SystemInfo {
public:
    explicit FixedProcessors(std::uint32_t count) : count_(count) {}
    std::uint32_t processor_count() const override { return count_; }
    std::string user_default_ui_language() const override {
        return real_->user_default_ui_language();
    }
    std::optional<std::string> environment_variable(std::string_view name) const override {
        return real_->environment_variable(name);
    }
    platform::ProcessId current_process_id() const override { return real_->current_process_id(); }

private:
    std::uint32_t count_;
    std::shared_ptr<platform::SystemInfo> real_ = platform::process_system_info();
};

}  // namespace qm::bench
