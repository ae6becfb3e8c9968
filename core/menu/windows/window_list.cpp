#include "core/menu/windows/window_list.h"

#include <algorithm>
#include <limits>

#include "core/shell/process_names/desktop_programs.h"
#include "core/util/utf.h"

namespace qm {
namespace {

using platform::WindowId;

// The text as the window system's fixed buffers would read it: at most `units` UTF-16 units,
// a surrogate pair cut in two ending in U+FFFD.
std::string cut_to_units(std::string_view text, std::size_t units) {
    if (text.size() <= units && is_valid_utf8(text)) {
        return std::string(text);
    }
    std::u16string wide = to_utf16(text);
    if (wide.size() > units) {
        wide.resize(units);
    }
    return to_utf8(wide);
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_blank(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        if (!is_white_space(c.code_point)) {
            return false;
        }
        at += c.length;
    }
    return true;
}

std::int32_t saturating_difference(std::int32_t high, std::int32_t low) {
    const std::int64_t value = std::int64_t{high} - low;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto fold = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [&](char x, char y) { return fold(x) == fold(y); });
}

std::string process_name_of_path(std::string_view path) {
    if (!path.empty() && path.back() == '/') {
        return {};
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return {};
    }
    return std::string(name);
}

bool is_listable_window(bool is_foreground, bool visible, bool tool_window, bool no_activate,
                        std::string_view class_name, std::string_view title,
                        std::string_view process_name) {
    if (no_activate) {
        return false;
    }
    if (class_name == "ApplicationFrameWindow" ||
        class_name == "Windows.Internal.Shell.TabProxyWindow" ||
        class_name == "Windows.UI.Core.CoreWindow") {
        return false;
    }
    if (process_name == "Ulvoran" && (title == "FloatButtonWindow" || title == "SupperMenuWindow" ||
                                      title == "CircleMenuWindow")) {
        return false;
    }
    if (is_foreground) {
        return true;
    }
    if (tool_window || !visible) {
        return false;
    }
    return !is_blank(title);
}

std::pair<std::string, std::string> lookup_window_process(const WindowDesktop& desktop,
                                                          WindowId window) {
    const auto owner = desktop.windows->window_owner(window);
    if (!owner || owner->process_id == 0) {
        return {};
    }
    auto path = desktop.processes->executable_path(owner->process_id);
    if (!path) {
        return {};
    }
    std::string valid = to_valid_utf8(*path);
    return {process_name_of_path(valid), std::move(valid)};
}

namespace {

// The entry of a window whose state and process were read already.
WindowMenuEntry window_entry_of(const WindowDesktop& desktop, WindowId window, WindowId foreground,
                                const std::optional<platform::TopLevelWindowState>& state,
                                std::pair<std::string, std::string> process) {
    WindowMenuEntry entry;
    entry.handle = window;
    if (state) {
        entry.class_name = cut_to_units(state->class_name, kWindowClassMaxUnits);
        entry.title = cut_to_units(state->title, kWindowTitleMaxUnits);
        entry.is_topmost = state->topmost;
        entry.is_maximized = state->maximized;
        entry.is_click_through = state->click_through;
        entry.alpha = state->alpha;
    }
    std::tie(entry.process_name, entry.process_path) = std::move(process);
    entry.is_minimized =
        desktop.windows->is_window_minimized(window) || (state && state->minimized);
    if (const auto rect = desktop.windows->window_rect(window)) {
        entry.left = rect->left;
        entry.top = rect->top;
        entry.width = saturating_difference(rect->right, rect->left);
        entry.height = saturating_difference(rect->bottom, rect->top);
    }
    entry.is_foreground = window == foreground;
    entry.is_explorer = is_file_manager_window_class(entry.class_name);
    return entry;
}

}  // namespace

std::optional<WindowMenuEntry> build_window_entry(const WindowDesktop& desktop, WindowId window,
                                                  WindowId foreground) {
    if (window == 0) {
        return std::nullopt;
    }
    return window_entry_of(desktop, window, foreground, desktop.desktop->window_state(window),
                           lookup_window_process(desktop, window));
}

std::vector<WindowMenuEntry> collect_listed_windows(const WindowDesktop& desktop, WindowId left_out,
                                                    WindowId foreground) {
    std::vector<WindowMenuEntry> entries;
    if (desktop.headless) {
        return entries;
    }
    for (const WindowId window : desktop.desktop->stacking_order()) {
        if (window == 0 || window == left_out) {
            continue;
        }
        const bool is_foreground = window == foreground;
        if (!is_foreground && !desktop.windows->is_window_visible(window)) {
            continue;
        }
        // A window other than the foreground one got here only when visible.
        const bool visible = !is_foreground || desktop.windows->is_window_visible(window);
        const auto state = desktop.desktop->window_state(window);
        auto process = lookup_window_process(desktop, window);
        const std::string class_name =
            state ? cut_to_units(state->class_name, kWindowClassMaxUnits) : std::string();
        const std::string title =
            state ? cut_to_units(state->title, kWindowTitleMaxUnits) : std::string();
        if (!is_listable_window(is_foreground, visible, state && state->tool_window,
                                state && state->no_activate, class_name, title, process.first)) {
            continue;
        }
        entries.push_back(window_entry_of(desktop, window, foreground, state, std::move(process)));
    }
    return entries;
}

std::vector<WindowListItem> group_windows_by_process(std::vector<WindowMenuEntry> entries,
                                                     bool grouping) {
    std::vector<WindowListItem> items;
    if (!grouping) {
        items.reserve(entries.size());
        for (WindowMenuEntry& entry : entries) {
            items.emplace_back(std::move(entry));
        }
        return items;
    }
    std::vector<std::vector<WindowMenuEntry>> groups;
    for (WindowMenuEntry& entry : entries) {
        const auto found = std::ranges::find_if(groups, [&](const auto& group) {
            return equal_ignoring_ascii_case(group.front().process_name, entry.process_name);
        });
        if (found == groups.end()) {
            groups.emplace_back().push_back(std::move(entry));
        } else {
            found->push_back(std::move(entry));
        }
    }
    items.reserve(groups.size());
    for (auto& group : groups) {
        if (group.size() == 1) {
            items.emplace_back(std::move(group.front()));
        } else {
            items.emplace_back(WindowGroup{std::move(group)});
        }
    }
    return items;
}

std::vector<WindowListItem> list_windows(const WindowDesktop& desktop, WindowId left_out,
                                         bool grouping, WindowId extra) {
    auto entries = collect_listed_windows(desktop, left_out, desktop.windows->foreground_window());
    if (extra != 0 && !desktop.headless) {
        const WindowId foreground = desktop.windows->foreground_window();
        if (auto entry = build_window_entry(desktop, extra, foreground);
            entry && std::ranges::find(entries, extra, &WindowMenuEntry::handle) == entries.end()) {
            entries.push_back(std::move(*entry));
        }
    }
    return group_windows_by_process(std::move(entries), grouping);
}

std::vector<WindowId> list_window_handles(const WindowDesktop& desktop, WindowId left_out) {
    std::vector<WindowId> handles;
    for (const WindowMenuEntry& entry :
         collect_listed_windows(desktop, left_out, desktop.windows->foreground_window())) {
        handles.push_back(entry.handle);
    }
    return handles;
}

std::optional<WindowMenuEntry> snapshot_window_info(const WindowDesktop& desktop, WindowId window) {
    if (window == 0 || !desktop.windows->is_window(window) ||
        desktop.windows->root_ancestor(window) != window) {
        return std::nullopt;
    }
    const WindowId foreground = desktop.windows->foreground_window();
    const bool visible = desktop.windows->is_window_visible(window);
    const auto state = desktop.desktop->window_state(window);
    const bool tool_window = state && state->tool_window;
    if ((state && state->no_activate) || (window != foreground && !(visible && !tool_window))) {
        return std::nullopt;
    }
    auto entry = build_window_entry(desktop, window, foreground);
    if (!entry || !is_listable_window(entry->is_foreground, visible, tool_window, false,
                                      entry->class_name, entry->title, entry->process_name)) {
        return std::nullopt;
    }
    return entry;
}

WindowIdentity read_window_identity(const WindowDesktop& desktop, WindowId window) {
    WindowIdentity identity;
    if (window == 0) {
        return identity;
    }
    if (auto state = desktop.desktop->window_state(window)) {
        identity.class_name = cut_to_units(state->class_name, kWindowClassMaxUnits);
        identity.title = cut_to_units(state->title, kWindowTitleMaxUnits);
    }
    identity.process_name = lookup_window_process(desktop, window).first;
    return identity;
}

bool is_same_window_tree(const WindowDesktop& desktop, WindowId a, WindowId b) {
    if (a == 0 || b == 0) {
        return false;
    }
    if (a == b) {
        return true;
    }
    const auto root_of = [&](WindowId window) {
        const WindowId root = desktop.windows->root_ancestor(window);
        return root == 0 ? window : root;
    };
    if (root_of(a) == root_of(b)) {
        return true;
    }
    const auto found_above = [&](WindowId needle, WindowId start) {
        WindowId current = start;
        for (int step = 0; step <= 32 && current != 0; ++step) {
            if (current == needle) {
                return true;
            }
            current = desktop.windows->parent_window(current);
        }
        return false;
    };
    return found_above(a, b) || found_above(b, a);
}

}  // namespace qm
