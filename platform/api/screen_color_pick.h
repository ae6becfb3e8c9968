#pragma once
// Taking one colour from anywhere on the screen: the picker covers the screen with a picture of
// it, shows a magnified view around the pointer, and answers the colour of the pixel the user
// clicks, or nothing when the user presses Escape. A call blocks its thread (never the UI
// thread) for as long as the picker is up, and asks `still_current` now and then: once that
// answers false the picker closes and answers nothing, so that whoever asked for the colour can
// abandon the pick.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm::platform {

// One screen pixel: screen pixels carry no alpha.
struct Rgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb8&) const = default;
};

// The answer of a pick: a colour, nothing (the user cancelled, or the pick was abandoned), or
// the error text of a picker that could not start (no picture of the screen, input not grabbed).
using ScreenColorPickResult = Expected<std::optional<Rgb8>, std::string>;

// Answers true while the pick is still wanted. Called on the picker's thread.
using PickStillCurrent = std::function<bool()>;

// The error texts the pickers answer, Chinese first (the UI shows the text as it comes).
inline constexpr const char* kScreenPickNoDisplay = "无法连接显示服务器，不能屏幕取色。";
inline constexpr const char* kScreenPickNoImage = "无法截取屏幕图像，不能屏幕取色。";
inline constexpr const char* kScreenPickNoWindow = "无法创建取色窗口。";
inline constexpr const char* kScreenPickGrabRefused = "无法独占键盘和鼠标，其他程序正在占用。";
inline constexpr const char* kScreenPickUnavailable = "此进程无法屏幕取色。";

// The English text of one of the texts above, for an English UI; any other text as it is.
std::string screen_pick_error_english(const std::string& text);

// The screen colour picker of a desktop.
class ScreenColorPicker {
public:
    virtual ~ScreenColorPicker();

    // Shows the picker above every window (over `owner`, the window that asked; 0: none) and
    // blocks until the user picks or cancels, or `still_current` answers false (checked before
    // the picker shows and while it is up).
    virtual ScreenColorPickResult pick(WindowId owner, PickStillCurrent still_current) = 0;
};

}  // namespace qm::platform
