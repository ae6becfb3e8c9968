#pragma once
// The text prompt of the process: the TextPrompt the host asks, served by the prompt window of
// ui/text_prompt over a TextPromptHost made from the asking host.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/host/host_handle.h"
#include "core/input/text_prompt.h"
#include "ui/text_prompt/text_prompt_host.h"
#include "ui/text_prompt/uikit_text_prompt.h"
#include "uikit/executor.h"

namespace qm {

// The prompt window's host operations over `host`: the process mode's switches, the host's log
// and its HostState prompt window.
std::shared_ptr<const TextPromptHost> core_text_prompt_host(const HostCore& host);

class UikitTextPrompt final : public TextPrompt {
public:
    // `ui_thread` posts to the App's UI thread; `ui_thread_id` is that thread.
    UikitTextPrompt(uikit::Poster ui_thread, std::thread::id ui_thread_id);

    // The prompt window's prompt (UikitTextPromptWindow::prompt) over the asking host.
    std::optional<std::string> prompt_native_text(const HostCore& host,
                                                  std::string_view initial_text,
                                                  platform::WindowId owner_window) const override;

private:
    UikitTextPromptWindow window_;
};

}  // namespace qm
