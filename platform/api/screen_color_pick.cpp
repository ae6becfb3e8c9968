/*
 * Turns the picker's error texts from Chinese into English by table lookup. A text is first
 * compared whole with the fixed messages, then by its beginning with the two messages that carry a
 * display server error at the end. Whatever matches neither table comes back unchanged.
 */
#include "platform/api/screen_color_pick.h"

#include <array>
#include <string_view>
#include <utility>

namespace qm::platform {

ScreenColorPicker::~ScreenColorPicker() = default;

std::string screen_pick_error_english(const std::string& text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTexts{{
        {kScreenPickBadBounds, "Cannot determine the screen bounds."},
        {kScreenPickNoScreen, "Cannot access the screen."},
        {kScreenPickNoBuffer, "Cannot create the screen buffer."},
        {kScreenPickNoMemory, "Not enough memory for the screenshot."},
        {kScreenPickCaptureFailed, "Cannot capture the screen."},
        {kScreenPickNoMagnifier, "Cannot create the magnifier buffer."},
        {kScreenPickNoFocus, "The screen color picker did not get the keyboard focus."},
        {kScreenPickNoWindow, "Cannot create the color picking window."},
        {kScreenPickUnavailable, "Screen color picking is not available in this process."},
    }};
    // Followed by the display server's own error text, which stays as it is.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kPrefixes{{
        {kScreenPickWindowFailed, "Cannot create the screen color picker window: "},
        {kScreenPickShowFailed, "Cannot show the screen color picker window: "},
    }};
    for (const auto& [chinese, english] : kTexts) {
        if (text == chinese) {
            return std::string(english);
        }
    }
    // The sizes and substr count bytes, so the cut falls exactly after the Chinese prefix. With
    // kScreenPickShowFailed followed by "BadMatch" the result is "Cannot show the screen color
    // picker window: BadMatch".
    for (const auto& [chinese, english] : kPrefixes) {
        if (std::string_view(text).starts_with(chinese)) {
            return std::string(english) + text.substr(chinese.size());
        }
    }
    // Text that is already English, or empty, ends up here.
    return text;
}

}  // namespace qm::platform
