#pragma once
// The hotkey thread of a test: it registers everything it is asked to, or, with `answers` off,
// never answers in time (no results).

#include <chrono>
#include <span>
#include <vector>

#include "core/input/hotkeys/hotkey_bindings.h"
#include "core/input/hotkeys/hotkey_thread_handle.h"

namespace qm::test {

class FakeHotkeyThread final : public HotkeyThreadHandle {
public:
    bool answers = true;

    std::vector<HotkeyRegistrationResult> send_hotkey_request(
        std::span<const HotkeyRegistration> registrations, std::chrono::milliseconds) override {
        std::vector<HotkeyRegistrationResult> results;
        if (!answers) {
            return results;
        }
        for (const HotkeyRegistration& registration : registrations) {
            results.push_back({registration.command, 0});
        }
        return results;
    }
};

}  // namespace qm::test
