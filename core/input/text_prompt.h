#pragma once
// What host operations ask of the windows when they need one line of text from the user and no
// window of the UI is at hand (the favorites service asks for a name this way): a small prompt
// window with an edit field, OK and Cancel. The window layer implements TextPrompt. The host
// holds a TextPromptSlot, because the window layer exists only after the host is built; a
// process without a window layer leaves the slot empty, and nothing is ever shown.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/handles.h"

namespace qm {

struct HostCore;

class TextPrompt {
public:
    virtual ~TextPrompt();

    // Shows the prompt with `initial_text` in its field and blocks the calling thread until the
    // prompt is gone: the field's text on OK (empty allowed), none on Cancel, on closing the
    // window, and when the prompt is refused (headless, native dialogs not switched on, no
    // window layer). `owner_window` (0: none) owns the prompt when it is an existing window of
    // the program.
    virtual std::optional<std::string> prompt_native_text(
        const HostCore& host, std::string_view initial_text,
        platform::WindowId owner_window) const = 0;
};

// The prompt the host holds from its start: the window layer installs its prompt here once its
// application exists and withdraws it before the application goes. Until then, and after, every
// prompt is refused (none) and nothing is shown. The lock guards only the installed
// pointer: a prompt runs (and blocks its caller) outside it.
class TextPromptSlot final : public TextPrompt {
public:
    // Installs `prompt` in place of the one installed before; null withdraws it.
    void install(std::shared_ptr<const TextPrompt> prompt);
    // The prompt installed now; null when none is.
    std::shared_ptr<const TextPrompt> installed() const;

    std::optional<std::string> prompt_native_text(const HostCore& host,
                                                  std::string_view initial_text,
                                                  platform::WindowId owner_window) const override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const TextPrompt> installed_;
};

}  // namespace qm
