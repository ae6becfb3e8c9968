#pragma once
// The desktop's window descriptions as a test sets them: a description by window and the
// top-level windows from front to back.

#include <map>
#include <optional>
#include <vector>

#include "platform/api/window_descriptions.h"

namespace qm::test {

class FakeWindowDescriptions final : public platform::WindowDescriptions {
public:
    std::map<platform::WindowId, platform::WindowDescription> windows;
    std::vector<platform::WindowId> front_to_back;

    std::optional<platform::WindowDescription> describe_window(
        platform::WindowId window) const override {
        const auto found = windows.find(window);
        if (found == windows.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    std::vector<platform::WindowId> top_level_windows() const override { return front_to_back; }
};

}  // namespace qm::test
