#pragma once
// The desktop facts the focus handling asks beyond the window system, as a test sets them:
// titles by window, executable names by process and the windows that refuse activation.
// `on_query` runs at each process-name question (the slow part of a hit verdict), so that a test
// can change the desktop while the verdicts are worked out; `queries` counts those questions.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/input/service/focus_loss.h"

namespace qm::test {

class FakeFocusDesktop final : public FocusDesktop {
public:
    std::map<platform::WindowId, std::string> titles;
    std::map<platform::ProcessId, std::string> names;
    std::set<platform::WindowId> no_activation;
    std::function<void()> on_query;
    mutable int queries = 0;

    std::optional<std::string> window_title(platform::WindowId window) const override {
        const auto found = titles.find(window);
        return found != titles.end() ? std::optional(found->second) : std::nullopt;
    }
    std::optional<std::string> process_name(platform::ProcessId process) const override {
        ++queries;
        if (on_query) {
            on_query();
        }
        const auto found = names.find(process);
        return found != names.end() ? std::optional(found->second) : std::nullopt;
    }
    bool takes_no_activation(platform::WindowId window) const override {
        return no_activation.contains(window);
    }
};

}  // namespace qm::test
