#include "platform/x11/x11_display.h"
#include "platform/x11/xcb_reply.h"

#include <xcb/randr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

namespace qm::platform::x11 {

namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

PixelRect rect_of(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    return {x, y, x + static_cast<std::int32_t>(width), y + static_cast<std::int32_t>(height)};
}

bool overlaps(const PixelRect& a, const PixelRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The squared distance from the point to the rectangle (0 inside).
std::int64_t distance_squared(const PixelRect& rect, std::int32_t x, std::int32_t y) {
    const std::int64_t dx = x < rect.left ? rect.left - x : (x >= rect.right ? x - rect.right + 1 : 0);
    const std::int64_t dy =
        y < rect.top ? rect.top - y : (y >= rect.bottom ? y - rect.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// The rectangles of a format-32 list of x, y, width, height.
std::vector<PixelRect> rects_of(const std::vector<std::uint32_t>& items) {
    std::vector<PixelRect> rects;
    for (std::size_t i = 0; i + 3 < items.size(); i += 4) {
        rects.push_back(rect_of(static_cast<std::int32_t>(items[i]),
                                static_cast<std::int32_t>(items[i + 1]), items[i + 2],
                                items[i + 3]));
    }
    return rects;
}

}  // namespace

std::uint32_t dpi_of_resources(std::string_view resources) {
    constexpr std::string_view kName = "Xft.dpi";
    while (!resources.empty()) {
        const auto end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != kName) {
            continue;
        }
        const std::string_view value = trim(line.substr(colon + 1));
        double dpi = 0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        if (error == std::errc{} && dpi >= 1 && dpi < 10000) {
            return static_cast<std::uint32_t>(std::lround(dpi));
        }
    }
    return 96;
}

std::optional<std::uint32_t> dpi_of_xsettings(const XSettings& settings) {
    // In 1024ths of a dot per inch; -1 (or any value below 1) leaves the DPI to the resources.
    const auto value = settings.integer("Xft/DPI");
    if (!value || *value < 1024) {
        return std::nullopt;
    }
    const double dpi = *value / 1024.0;
    if (dpi >= 10000) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::lround(dpi));
}

PixelRect clip_work_area(const PixelRect& monitor, const PixelRect& area) {
    if (!overlaps(monitor, area)) {
        return monitor;
    }
    return {std::max(monitor.left, area.left), std::max(monitor.top, area.top),
            std::min(monitor.right, area.right), std::min(monitor.bottom, area.bottom)};
}

std::vector<X11Monitor> read_monitors(xcb_connection_t* c, const xcb_screen_t& screen,
                                      const std::function<xcb_atom_t(std::string_view)>& atom) {
    const xcb_window_t root = screen.root;
    std::vector<X11Monitor> result;
    ReplyPtr<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr), &std::free);
    if (reply) {
        auto it = xcb_randr_get_monitors_monitors_iterator(reply.get());
        for (; it.rem > 0; xcb_randr_monitor_info_next(&it)) {
            const auto* info = it.data;
            const PixelRect bounds = rect_of(info->x, info->y, info->width, info->height);
            result.push_back({bounds, bounds});
        }
    }
    if (result.empty()) {
        // A server without RandR monitors has the one screen.
        const PixelRect bounds = rect_of(0, 0, screen.width_in_pixels, screen.height_in_pixels);
        result.push_back({bounds, bounds});
    }

    std::uint32_t desktop = 0;
    if (auto current = read_property(c, root, atom("_NET_CURRENT_DESKTOP"))) {
        if (auto items = current->cardinals(); !items.empty()) {
            desktop = items.front();
        }
    }
    // Per-monitor work areas of the current desktop when the desktop publishes them, else the
    // one work area of the whole desktop, clipped to each monitor.
    std::vector<PixelRect> areas;
    if (auto gtk = read_property(c, root, atom("_GTK_WORKAREAS_D" + std::to_string(desktop)))) {
        areas = rects_of(gtk->cardinals());
    }
    if (areas.empty()) {
        if (auto net = read_property(c, root, atom("_NET_WORKAREA"))) {
            auto all = rects_of(net->cardinals());
            if (desktop < all.size()) {
                areas.push_back(all[desktop]);
            } else if (!all.empty()) {
                areas.push_back(all.front());
            }
        }
    }
    for (auto& monitor : result) {
        for (const auto& area : areas) {
            if (overlaps(monitor.bounds, area)) {
                monitor.work_area = clip_work_area(monitor.bounds, area);
                break;
            }
        }
    }
    return result;
}

X11Display::X11Display(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {}

std::vector<X11Monitor> X11Display::monitors() const {
    return read_monitors(connection_->raw(), *connection_->screen(),
                         [this](std::string_view name) { return connection_->atom(name); });
}

std::optional<XSettings> X11Display::desktop_settings() const {
    xcb_connection_t* c = connection_->raw();
    int number = 0;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem > 0;
         xcb_screen_next(&screens), ++number) {
        if (screens.data->root == connection_->root()) {
            break;
        }
    }
    const xcb_atom_t selection = connection_->atom("_XSETTINGS_S" + std::to_string(number));
    if (selection == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const auto value = connection_->property(owner->owner, connection_->atom("_XSETTINGS_SETTINGS"));
    if (!value || value->format != 8) {
        return std::nullopt;
    }
    auto settings = parse_xsettings(value->bytes);
    if (!settings) {
        return std::nullopt;
    }
    return std::move(*settings);
}

std::uint32_t X11Display::dpi() const {
    // A settings manager's DPI is the one the desktop's programs follow (the toolkits read it
    // first); the resource is what a desktop without one sets.
    if (const auto settings = desktop_settings()) {
        if (const auto from_settings = dpi_of_xsettings(*settings)) {
            return *from_settings;
        }
    }
    auto resources = connection_->text_property(connection_->root(), "RESOURCE_MANAGER");
    return dpi_of_resources(resources.value_or(std::string()));
}

std::optional<MonitorInfo> X11Display::monitor_nearest(std::int32_t x, std::int32_t y) const {
    const auto all = monitors();
    const X11Monitor* nearest = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const auto& monitor : all) {
        const std::int64_t distance = distance_squared(monitor.bounds, x, y);
        if (distance < best) {
            best = distance;
            nearest = &monitor;
        }
    }
    if (nearest == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t value = dpi();
    return MonitorInfo{nearest->work_area, MonitorDpi{value, value}};
}

std::vector<PixelRect> X11Display::monitor_work_areas() const {
    std::vector<PixelRect> areas;
    for (const auto& monitor : monitors()) {
        areas.push_back(monitor.work_area);
    }
    return areas;
}

}  // namespace qm::platform::x11
