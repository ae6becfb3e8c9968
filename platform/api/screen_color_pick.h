#pragma once
// Taking one colour from anywhere on the screen: the picker covers the screen with a picture of
// it, shows a magnified view around the pointer, and answers the colour of the pixel the user
// clicks, or nothing when the user presses Escape or clicks the right button. A call blocks its
// thread (never the UI thread) for as long as the picker is up, and asks `still_current` now and
// then: once that answers false the picker closes and answers nothing, so that whoever asked for
// the colour can abandon the pick.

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

// The answer of a pick: a colour, nothing (the user cancelled, the pick was abandoned, or it
// timed out), or the error text of a picker that failed.
using ScreenColorPickResult = Expected<std::optional<Rgb8>, std::string>;

// Answers true while the pick is still wanted. Called on the picker's thread.
using PickStillCurrent = std::function<bool()>;

// The picker's failures, in Chinese (the form the log keeps); screen_pick_error_english gives
// the English of each for an English UI.
inline constexpr const char* kScreenPickBadBounds = "无法确定屏幕范围。";
inline constexpr const char* kScreenPickNoScreen = "无法访问屏幕。";
inline constexpr const char* kScreenPickNoBuffer = "无法创建屏幕缓冲区。";
inline constexpr const char* kScreenPickNoMemory = "无法为屏幕截图分配内存。";
inline constexpr const char* kScreenPickCaptureFailed = "无法截取屏幕。";
inline constexpr const char* kScreenPickNoMagnifier = "无法创建放大镜缓冲区。";
// Followed by the display server's error text.
inline constexpr const char* kScreenPickWindowFailed = "无法创建屏幕吸管窗口：";
inline constexpr const char* kScreenPickShowFailed = "无法显示屏幕吸管窗口：";
inline constexpr const char* kScreenPickNoFocus = "屏幕吸管未能获得焦点。";

// The texts of a process without a picker and of a caller without a window to own one.
inline constexpr const char* kScreenPickNoWindow = "无法创建取色窗口。";
inline constexpr const char* kScreenPickUnavailable = "此进程无法屏幕取色。";

// The English text of any of the texts above (a failure followed by the display server's error
// text keeps that error text), for an English UI; any other text as it is.
std::string screen_pick_error_english(const std::string& text);

// The screen colour picker of a desktop.
class ScreenColorPicker {
public:
    virtual ~ScreenColorPicker();

    // Shows the picker above every window and blocks until the user picks or cancels, the
    // pick has been up for a minute, or `still_current` answers false (checked before the
    // screen is captured and while the picker is up). `owner` (0: none), the window that asked,
    // gets the keyboard focus back after a pick or a cancel by the user.
    virtual ScreenColorPickResult pick(WindowId owner, PickStillCurrent still_current) = 0;
};

}  // namespace qm::platform
