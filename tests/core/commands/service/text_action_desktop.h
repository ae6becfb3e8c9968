#pragma once
// A host on the in-memory desktop for running text actions on the selection: an editor in front
// whose "application" answers the program's Ctrl+C by copying its selection (what `on_copy`
// puts there), the history window of the program itself, the clipboard holding another
// program's text, the desktop's own paste input on a manual clock, and a connected launcher
// (`link_`: what its methods answer is the test's to set).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/simulated/simulated_input.h"
#include "platform/api/clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/support/host_fakes.h"

namespace qm::test {

class TextActionDesktop : public ::testing::Test {
public:
    static constexpr platform::ProcessId kEditorProcess = 4242;
    static constexpr platform::ProcessId kOtherProgram = 7;
    static constexpr platform::WindowId kEditor = 500;
    static constexpr platform::WindowId kHistoryWindow = 101;
    // What an action that ran answers: the menu closes, nothing to refresh or patch.
    static inline const Json kClosed =
        Json::parse(R"({"closeMenu":true,"refresh":"None","patchedItem":null,"message":""})");

    static platform::SimWindow editor_window() {
        return {.handle = kEditor, .rect = {0, 0, 10, 10}, .process_id = kEditorProcess};
    }
    static platform::SimWindow own_window(platform::WindowId handle) {
        return {.handle = handle,
                .rect = {0, 0, 10, 10},
                .process_id = platform::SimDesktop::kOwnProcessId};
    }

    // `windows` are the desktop's, bottom first; the editor among them is put in front.
    explicit TextActionDesktop(const std::vector<platform::SimWindow>& windows);

    platform::SimClipboard& clipboard() { return desktop_.clipboard(); }
    static std::vector<platform::ClipboardEntry> text_content(std::string_view text) {
        return {{std::string(platform::kUnicodeTextFormat), wide_nul(text)}};
    }
    std::string clipboard_text() { return read_clipboard_unicode_text(clipboard(), false); }

    void set_actions(std::vector<Json> actions);

    // Which chords the program sent, in order: "copy", "paste", or "typed" for anything else.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : desktop_.sent_input()) {
            const auto is_key = [&](std::uint32_t key) {
                for (const platform::KeyboardInputEvent& event : batch.events) {
                    if (event.virtual_key == key) {
                        return true;
                    }
                }
                return false;
            };
            out.push_back(is_key(vk::kC) ? "copy" : is_key(vk::kV) ? "paste" : "typed");
        }
        return out;
    }

    // The payloads of the queued "toast" events, in order; the other events are dropped.
    std::vector<Json> toasts();

    platform::SimDesktop desktop_;
    std::shared_ptr<ManualInputClock> clock_ = std::make_shared<ManualInputClock>();
    std::shared_ptr<FakeLauncherSessions> link_ = std::make_shared<FakeLauncherSessions>();
    HostCore host_;
    platform::HookHandle hook_;
    std::function<void()> on_copy;
};

// A "Send" action that pastes `text`.
inline Json send_action(std::string_view text) {
    return Json{{"Type", "Send"}, {"Data", {{"ObjType", 7}, {"Text", text}}}};
}

}  // namespace qm::test
