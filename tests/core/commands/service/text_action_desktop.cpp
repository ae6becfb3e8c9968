/*
 * Builds a host around a simulated desktop, so that a text action can copy a selection and paste a
 * result without real windows or keys. The constructor adds the windows, fills the clipboard, fits
 * the host's services and hooks the keyboard. An injected C then runs `on_copy`, which plays the
 * part of the editor.
 */
#include "tests/core/commands/service/text_action_desktop.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/host/host_handle.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_state_access.h"

namespace qm::test {

TextActionDesktop::TextActionDesktop(const std::vector<platform::SimWindow>& windows) {
    for (const platform::SimWindow& window : windows) {
        desktop_.add_window(window);
    }
    desktop_.set_foreground(kEditor);
    clipboard().copy_from(kOtherProgram, text_content("before"));

    host_ = blank_host_core(0);
    host_.platform = desktop_.platform();
    host_.process_mode = std::make_shared<ProcessMode>(nullptr);
    replace_service(host_, &HostServices::paste_input,
                    std::make_shared<const DesktopPasteInput>(
                        std::make_shared<const FakeWindowFacts>("editor"), nullptr, clock_));
    replace_service(host_, &HostServices::clipboard_paste,
                    std::make_shared<const HostClipboardPaste>());
    // The host sees the sessions as const, while `link_` stays writable, so a test can change an
    // answer after construction.
    link_->on_pick_launcher_session = []() { return std::optional<std::string>("test-pipe"); };
    replace_service(host_, &HostServices::launcher_sessions,
                    std::shared_ptr<const LauncherSessions>(link_));
    set_history_window_handle(host_, kHistoryWindow);

    hook_ = desktop_.platform()
                ->input_hooks
                ->install_keyboard_hook([this](const platform::KeyEvent& event) {
                    // Only the key-down counts, so one chord copies once. An empty `on_copy`
                    // leaves the clipboard as it was.
                    if (event.injected && event.down && event.virtual_key == vk::kC && on_copy) {
                        on_copy();
                    }
                    return platform::HookVerdict::Pass;
                })
                .value();
    // The hook reads this member at each key, so a test may replace it at any time.
    on_copy = [this] { clipboard().copy_from(kEditorProcess, text_content("selected")); };
}

void TextActionDesktop::set_actions(std::vector<Json> actions) {
    set_host_text_actions(host_, std::move(actions));
}

std::vector<Json> TextActionDesktop::toasts() {
    std::vector<Json> found;
    for (auto& event : take_host_events(host_)) {
        if (event.name == "toast") {
            found.push_back(std::move(event.payload));
        }
    }
    return found;
}

}  // namespace qm::test
