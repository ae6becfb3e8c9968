#pragma once
// The icon a running program sets on its windows (_NET_WM_ICON: a list of width, height and
// ARGB pixels), found by the program's executable: the first window, among the window
// manager's clients and the root's own children, whose _NET_WM_PID names a process running that
// executable (its /proc entry's exe link).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/util/image/rgba_image.h"
#include "platform/x11/x11_connection.h"

namespace qm::platform::x11 {

// The largest side a window icon is taken with; larger images in the list are passed over.
inline constexpr std::uint32_t kMaxWindowIconSide = 1024;

// The image of a _NET_WM_ICON value to draw at `size`: the smallest whose sides both reach it,
// else the largest; images with a zero or oversized side, or that run past the value's end, end
// the list. None when no image is usable.
std::optional<RgbaImage> pick_window_icon(std::span<const std::uint32_t> value, std::uint32_t size);

class X11WindowIcons {
public:
    explicit X11WindowIcons(std::shared_ptr<X11Connection> connection);

    // The icon of a window of a process running `executable`, scaled so that its longer side is
    // `size`, as PNG; none when no such window carries one.
    std::optional<std::string> program_icon_png(std::string_view executable,
                                                std::uint32_t size) const;

private:
    std::shared_ptr<X11Connection> connection_;
};

}  // namespace qm::platform::x11
