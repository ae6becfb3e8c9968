#include "core/input/text_prompt.h"

namespace qm {

TextPrompt::~TextPrompt() = default;

std::optional<std::string> UnavailableTextPrompt::prompt_native_text(const HostCore&,
                                                                     std::string_view,
                                                                     platform::WindowId) const {
    return std::nullopt;
}

}  // namespace qm
