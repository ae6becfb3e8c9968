#pragma once
// What the prompt window asks of the host: whether a native dialog may open at all, where its
// warnings go, and the host's record of the prompt window while it is shown (so that the host
// knows the window the user types into). Declared here, with the prompt; ui/app implements it
// over the host (core_text_prompt_host) for each prompt asked. Every call may take the host
// lock itself: call it without locks held.

#include <cstdint>
#include <string_view>

namespace qm {

class TextPromptHost {
public:
    virtual ~TextPromptHost() = default;

    // False in a headless process and unless native dialogs are switched on.
    virtual bool native_dialogs_allowed() const = 0;
    // Logs `message` as a warning of the host (nothing without a log).
    virtual void warn(std::string_view message) const = 0;
    // Records the X11 window `window` as the host's prompt window.
    virtual void set_prompt_window(std::uint64_t window) const = 0;
    // Clears the host's prompt window when it is still `window`.
    virtual void clear_prompt_window(std::uint64_t window) const = 0;
};

}  // namespace qm
