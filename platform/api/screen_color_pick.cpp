#include "platform/api/screen_color_pick.h"

#include <array>
#include <string_view>
#include <utility>

namespace qm::platform {

ScreenColorPicker::~ScreenColorPicker() = default;

std::string screen_pick_error_english(const std::string& text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kTexts{{
        {kScreenPickNoWindow, "Cannot create the color picking window."},
        {kScreenPickUnavailable, "Screen color picking is not available in this process."},
    }};
    for (const auto& [chinese, english] : kTexts) {
        if (text == chinese) {
            return std::string(english);
        }
    }
    return text;
}

}  // namespace qm::platform
