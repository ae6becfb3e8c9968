/*
 * Connects the text prompt a host asks for with the prompt window that shows it. UikitTextPrompt
 * keeps one window and makes a new host object over the asking host for each prompt, so dialog
 * switches, log and recorded window are those of that host.
 */
#include "ui/app/window_hosts/core_text_prompt_host.h"

#include <spdlog/logger.h>

#include <utility>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"

namespace qm {
namespace {

class CoreTextPromptHost final : public TextPromptHost {
public:
    explicit CoreTextPromptHost(HostCore host) : host_(std::move(host)) {}

    bool native_dialogs_allowed() const override {
        return !host_.process_mode->is_headless_mode() &&
               host_.process_mode->native_dialogs_enabled();
    }
    // Without a logger the message is dropped. It is passed as an argument to a fixed format, so
    // braces inside it are printed as they are.
    void warn(std::string_view message) const override {
        if (host_.log)
            host_.log->warn("{}", message);
    }
    void set_prompt_window(std::uint64_t window) const override {
        host_.state->lock()->prompt_window = window;
    }
    // Clears the slot only while it still holds this window: if 9 was recorded after 7, clearing 7
    // leaves 9 in place. Test and write share one lock.
    void clear_prompt_window(std::uint64_t window) const override {
        auto state = host_.state->lock();
        if (state->prompt_window == window)
            state->prompt_window = 0;
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const TextPromptHost> core_text_prompt_host(const HostCore& host) {
    return std::make_shared<const CoreTextPromptHost>(clone_host_handle(host));
}

UikitTextPrompt::UikitTextPrompt(uikit::Poster ui_thread, std::thread::id ui_thread_id)
    : window_(std::move(ui_thread), ui_thread_id) {}

std::optional<std::string> UikitTextPrompt::prompt_native_text(
    const HostCore& host, std::string_view initial_text, platform::WindowId owner_window) const {
    return window_.prompt(core_text_prompt_host(host), initial_text, owner_window);
}

}  // namespace qm
