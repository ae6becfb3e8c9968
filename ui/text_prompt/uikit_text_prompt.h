#pragma once
// The text prompt as the window layer serves it: the prompt window runs on the UI thread and the
// asking thread waits for its outcome.

#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/input/text_prompt.h"
#include "uikit/executor.h"

namespace qm {

class UikitTextPrompt final : public TextPrompt {
public:
    // `ui_thread` posts to the App's UI thread; `ui_thread_id` is that thread.
    UikitTextPrompt(uikit::Poster ui_thread, std::thread::id ui_thread_id);

    // Refused (none, no window) in a headless process and unless native dialogs are switched
    // on (the process mode's dialogs switch is exactly "1"); refused with a warning when asked
    // on the UI thread itself, which the wait would block. Otherwise the prompt window opens on
    // the UI thread, its X11 id is the host's prompt window while it is shown, and this thread
    // waits for the outcome (none when the App goes away meanwhile).
    std::optional<std::string> prompt_native_text(const HostCore& host,
                                                  std::string_view initial_text,
                                                  platform::WindowId owner_window) const override;

private:
    uikit::Poster ui_thread_;
    std::thread::id ui_thread_id_;
};

}  // namespace qm
