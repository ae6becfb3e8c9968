#include "platform/api/screen_color_pick.h"

#include <array>
#include <string_view>
#include <utility>

namespace qm::platform {

ScreenColorPicker::~ScreenColorPicker() = default;

std::string screen_pick_error_english(const std::string& text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTexts{{
        {kScreenPickNoDisplay, "Cannot connect to the display server to pick a screen color."},
        {kScreenPickNoImage, "Cannot capture the screen image to pick a color."},
        {kScreenPickNoWindow, "Cannot create the color picking window."},
        {kScreenPickGrabRefused,
         "Cannot take the keyboard and mouse: another program is holding them."},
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
