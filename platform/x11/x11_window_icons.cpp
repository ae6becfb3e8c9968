#include "platform/x11/x11_window_icons.h"

#include <xcb/xcb.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/util/image/fitted_image.h"

namespace qm::platform::x11 {
namespace {

namespace fs = std::filesystem;

// The windows a program's icon may sit on: the manager's clients, then the root's children (a
// window that is not managed, or a desktop without a manager).
std::vector<xcb_window_t> candidate_windows(const X11Connection& connection) {
    std::vector<xcb_window_t> windows;
    std::set<xcb_window_t> seen;
    const xcb_window_t root = connection.root();
    if (auto clients = connection.property(root, connection.atom("_NET_CLIENT_LIST"))) {
        for (const std::uint32_t window : clients->cardinals()) {
            if (seen.insert(window).second)
                windows.push_back(window);
        }
    }
    xcb_connection_t* raw = connection.raw();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(raw, xcb_query_tree(raw, root), nullptr);
    if (tree != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            if (seen.insert(children[i]).second)
                windows.push_back(children[i]);
        }
        std::free(tree);
    }
    return windows;
}

std::optional<fs::path> process_executable(std::uint32_t pid) {
    std::error_code error;
    fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error);
    if (error)
        return std::nullopt;
    return exe;
}

}  // namespace

std::optional<RgbaImage> pick_window_icon(std::span<const std::uint32_t> value,
                                          std::uint32_t size) {
    std::optional<std::pair<std::size_t, std::uint32_t>> best;  // (offset, side product)
    std::uint32_t best_width = 0;
    std::uint32_t best_height = 0;
    std::size_t at = 0;
    while (at + 2 <= value.size()) {
        const std::uint32_t width = value[at];
        const std::uint32_t height = value[at + 1];
        if (width == 0 || height == 0 || width > kMaxWindowIconSide || height > kMaxWindowIconSide)
            break;
        const std::size_t pixels = std::size_t{width} * height;
        if (pixels > value.size() - at - 2)
            break;
        const bool reaches = width >= size && height >= size;
        const bool best_reaches = best && best_width >= size && best_height >= size;
        const std::uint32_t area = width * height;
        const bool better = !best || (reaches && !best_reaches) ||
                            (reaches && best_reaches && area < best->second) ||
                            (!reaches && !best_reaches && area > best->second);
        if (better) {
            best = std::pair{at, area};
            best_width = width;
            best_height = height;
        }
        at += 2 + pixels;
    }
    if (!best)
        return std::nullopt;
    RgbaImage image{best_width, best_height, {}};
    image.pixels.reserve(std::size_t{best->second} * 4);
    for (std::size_t i = 0; i < best->second; ++i) {
        const std::uint32_t argb = value[best->first + 2 + i];
        image.pixels += static_cast<char>((argb >> 16) & 0xFF);
        image.pixels += static_cast<char>((argb >> 8) & 0xFF);
        image.pixels += static_cast<char>(argb & 0xFF);
        image.pixels += static_cast<char>(argb >> 24);
    }
    return image;
}

X11WindowIcons::X11WindowIcons(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {}

std::optional<std::string> X11WindowIcons::program_icon_png(std::string_view executable,
                                                            std::uint32_t size) const {
    if (!connection_ || executable.empty() || size == 0 || size > kMaxWindowIconSide)
        return std::nullopt;
    std::error_code error;
    const fs::path wanted = fs::weakly_canonical(fs::path(executable), error);
    if (error)
        return std::nullopt;
    const xcb_atom_t pid_atom = connection_->atom("_NET_WM_PID");
    const xcb_atom_t icon_atom = connection_->atom("_NET_WM_ICON");
    for (const xcb_window_t window : candidate_windows(*connection_)) {
        const auto pid = connection_->property(window, pid_atom);
        if (!pid || pid->cardinals().empty())
            continue;
        const auto exe = process_executable(pid->cardinals().front());
        if (!exe || *exe != wanted)
            continue;
        const auto icon = connection_->property(window, icon_atom);
        if (!icon)
            continue;
        const std::vector<std::uint32_t> value = icon->cardinals();
        const auto image = pick_window_icon(value, size);
        if (!image)
            continue;
        const auto png = png_from_rgba(*image);
        if (!png)
            continue;
        auto fitted = png_fitted_to_square(
            *png, ImageDecodeLimits{kMaxWindowIconSide, std::uint64_t{64} << 20}, size);
        if (fitted)
            return std::move(fitted->png);
    }
    return std::nullopt;
}

}  // namespace qm::platform::x11
