#pragma once
// The simulated desktop as the input code sees it, with a clock the test owns: every pause of
// the code under test advances the clock at once and lets the test act at that moment (release
// a key, switch windows), so no test waits in real time.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/clipboard/capture/source_identification.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/paste_target.h"
#include "platform/api/input_sender.h"
#include "platform/api/window_system.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/fake_window_facts.h"

namespace qm::test {

class ManualInputClock final : public InputClock {
public:
    std::chrono::steady_clock::time_point now() const override { return now_; }
    void sleep_for(std::chrono::milliseconds duration) const override {
        pauses.push_back(duration);
        now_ += duration;
        if (on_pause) {
            on_pause(elapsed());
        }
    }

    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
    }

    // Called after each pause with the time passed since the clock was made.
    std::function<void(std::chrono::milliseconds)> on_pause;
    mutable std::vector<std::chrono::milliseconds> pauses;

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::time_point{};
    mutable std::chrono::steady_clock::time_point now_ = start_;
};

// The sim's windows with two behaviours a real desktop has and the sim does not: a window
// manager that ignores activation requests, and a desktop that cannot ask a menu to close.
class AlteredWindowSystem final : public platform::WindowSystem {
public:
    explicit AlteredWindowSystem(std::shared_ptr<platform::WindowSystem> base)
        : base_(std::move(base)) {}

    bool ignore_activation = false;
    bool menu_cancel_unsupported = false;
    int activation_requests = 0;
    // Runs after each read of the foreground window, with its answer: the user acts right after
    // the code looked.
    std::function<void(platform::WindowId)> after_foreground_read;

    platform::WindowId foreground_window() const override {
        const platform::WindowId window = base_->foreground_window();
        if (after_foreground_read) {
            after_foreground_read(window);
        }
        return window;
    }
    platform::WindowId window_from_point(std::int32_t x, std::int32_t y) const override {
        return base_->window_from_point(x, y);
    }
    platform::WindowId root_ancestor(platform::WindowId w) const override {
        return base_->root_ancestor(w);
    }
    platform::WindowId parent_window(platform::WindowId w) const override {
        return base_->parent_window(w);
    }
    platform::WindowId owner_window(platform::WindowId w) const override {
        return base_->owner_window(w);
    }
    std::optional<platform::PixelRect> window_rect(platform::WindowId w) const override {
        return base_->window_rect(w);
    }
    bool is_window_visible(platform::WindowId w) const override {
        return base_->is_window_visible(w);
    }
    bool is_window_minimized(platform::WindowId w) const override {
        return base_->is_window_minimized(w);
    }
    bool is_window(platform::WindowId w) const override { return base_->is_window(w); }
    std::optional<platform::WindowOwner> window_owner(platform::WindowId w) const override {
        return base_->window_owner(w);
    }
    std::optional<ScreenPoint> cursor_position() const override { return base_->cursor_position(); }
    bool activate_window(platform::WindowId w) override {
        ++activation_requests;
        return ignore_activation ? true : base_->activate_window(w);
    }
    bool set_window_opacity(platform::WindowId w, std::uint8_t alpha) override {
        return base_->set_window_opacity(w, alpha);
    }
    Expected<platform::MenuState, std::string> menu_state(platform::WindowId w) const override {
        return base_->menu_state(w);
    }
    platform::MenuCancel cancel_menu_mode(platform::WindowId w,
                                          std::chrono::milliseconds limit) override {
        if (menu_cancel_unsupported) {
            return platform::MenuCancel::Unsupported;
        }
        return base_->cancel_menu_mode(w, limit);
    }

private:
    std::shared_ptr<platform::WindowSystem> base_;
};

// A sim desktop with the program's own process, another program's window in front, and the
// input desktop over both.
struct InputDesktopFixture {
    static constexpr platform::ProcessId kOtherProcess = 4242;
    static constexpr platform::WindowId kEditor = 500;
    static constexpr platform::WindowId kOwnWindow = 101;

    InputDesktopFixture() {
        sim.add_window({.handle = kEditor,
                        .rect = {0, 0, 400, 300},
                        .process_id = kOtherProcess,
                        .thread_id = 7,
                        .class_name = "Editor"});
        sim.add_window({.handle = kOwnWindow,
                        .rect = {500, 0, 800, 300},
                        .process_id = platform::SimDesktop::kOwnProcessId,
                        .thread_id = 1});
        sim.set_foreground(kEditor);
        auto platform = sim.platform();
        windows = std::make_shared<AlteredWindowSystem>(platform->windows);
        desktop.target.windows = windows;
        desktop.target.own_process = platform::SimDesktop::kOwnProcessId;
        desktop.target.clock = clock;
        desktop.sender = platform->input_sender;
        desktop.keys = platform->input_hooks;
        desktop.clipboard = platform->clipboard;
    }

    InputTarget editor() const { return {.window = kEditor, .process_id = kOtherProcess}; }

    // Every event sent so far, batch after batch (only the accepted ones).
    std::vector<platform::KeyboardInputEvent> sent_events() const {
        std::vector<platform::KeyboardInputEvent> events;
        for (const auto& batch : sim.sent_input()) {
            events.insert(events.end(), batch.events.begin(),
                          batch.events.begin() + batch.accepted);
        }
        return events;
    }

    platform::SimDesktop sim;
    std::shared_ptr<ManualInputClock> clock = std::make_shared<ManualInputClock>();
    std::shared_ptr<AlteredWindowSystem> windows;
    InputDesktop desktop;
};

// What the desktop's sent input typed (its accepted events): a Unicode event's unit as the
// character, a Return press as "\n".
inline std::u16string typed_text(const platform::SimDesktop& desktop) {
    std::u16string typed;
    for (const auto& batch : desktop.sent_input()) {
        for (std::size_t i = 0; i < batch.accepted && i < batch.events.size(); ++i) {
            const platform::KeyboardInputEvent& event = batch.events[i];
            if ((event.flags & platform::kKeyEventKeyUp) != 0) {
                continue;
            }
            if ((event.flags & platform::kKeyEventUnicode) != 0) {
                typed.push_back(static_cast<char16_t>(event.scan_code));
            } else if (event.virtual_key == vk::kReturn) {
                typed.push_back(u'\n');
            }
        }
    }
    return typed;
}

}  // namespace qm::test
