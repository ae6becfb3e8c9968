#pragma once
// The text prompt as the window layer serves it: the prompt window runs on the UI thread and the
// asking thread waits for its outcome. ui/app makes it the process's TextPrompt (UikitTextPrompt,
// ui/app/window_hosts/core_text_prompt_host.h), handing it the host of each prompt.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ui/text_prompt/text_prompt_host.h"
#include "uikit/executor.h"

namespace qm {

class UikitTextPromptWindow {
public:
    // `ui_thread` posts to the App's UI thread; `ui_thread_id` is that thread.
    UikitTextPromptWindow(uikit::Poster ui_thread, std::thread::id ui_thread_id);

    // Refused (none, no window) unless the host allows native dialogs (not headless, and the
    // process mode's dialogs switch is exactly "1"); refused with a warning when asked on the UI
    // thread itself, which the wait would block. Otherwise the prompt window opens on the UI
    // thread, its X11 id is the host's prompt window while it is shown, and this thread waits for
    // the outcome (none when the App goes away meanwhile).
    std::optional<std::string> prompt(std::shared_ptr<const TextPromptHost> host,
                                      std::string_view initial_text,
                                      std::uint64_t owner_window) const;

private:
    uikit::Poster ui_thread_;
    std::thread::id ui_thread_id_;
};

}  // namespace qm
