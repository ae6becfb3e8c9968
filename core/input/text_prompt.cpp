#include "core/input/text_prompt.h"

#include <utility>

namespace qm {

TextPrompt::~TextPrompt() = default;

void TextPromptSlot::install(std::shared_ptr<const TextPrompt> prompt) {
    std::lock_guard lock(mutex_);
    installed_ = std::move(prompt);
}

std::shared_ptr<const TextPrompt> TextPromptSlot::installed() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

std::optional<std::string> TextPromptSlot::prompt_native_text(
    const HostCore& host, std::string_view initial_text, platform::WindowId owner_window) const {
    const std::shared_ptr<const TextPrompt> prompt = installed();
    if (!prompt) {
        return std::nullopt;
    }
    return prompt->prompt_native_text(host, initial_text, owner_window);
}

}  // namespace qm
