#pragma once
// The desktop's facts about windows and processes as a test sets them: executables by process
// (or from a function for the processes the table does not name), classes by window (with one
// class for every other window) and the windows that never take the activation.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/clipboard/capture/source_identification.h"

namespace qm::test {

class FakeWindowFacts final : public WindowFacts {
public:
    FakeWindowFacts() = default;
    explicit FakeWindowFacts(std::map<platform::WindowId, std::string> window_classes)
        : classes(std::move(window_classes)) {}
    // A process the table does not name runs the executable `name_of` gives.
    explicit FakeWindowFacts(std::function<std::string(platform::ProcessId)> name_of)
        : name_of_(std::move(name_of)) {}
    // Every process the table does not name runs the executable `name`.
    explicit FakeWindowFacts(std::string name)
        : name_of_([name = std::move(name)](platform::ProcessId) { return name; }) {}

    std::map<platform::ProcessId, std::string> executables;
    std::map<platform::WindowId, std::string> classes;
    std::string other_windows_class;
    std::set<platform::WindowId> no_activate;

    Expected<std::string, std::string> executable_name(platform::ProcessId process) const override {
        const auto found = executables.find(process);
        if (found != executables.end()) {
            return found->second;
        }
        return name_of_ ? name_of_(process) : std::string();
    }
    Expected<std::string, std::string> window_class(platform::WindowId window) const override {
        const auto found = classes.find(window);
        return found == classes.end() ? other_windows_class : found->second;
    }
    bool takes_no_activation(platform::WindowId window) const override {
        return no_activate.contains(window);
    }

private:
    std::function<std::string(platform::ProcessId)> name_of_;
};

}  // namespace qm::test
