#include "core/shell/explorer/file_manager_windows.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/explorer/location_paths.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

using platform::WindowId;

constexpr std::array<std::string_view, 8> kTitleSuffixes = {
    "Thunar", "File Manager", "PCManFM", "PCManFM-Qt", "Files", "Nemo", "Caja", "Dolphin"};

// One top-level window of the desktop, as the matching needs it.
struct DesktopWindow {
    WindowId id = 0;
    std::string name;  // its location name
    bool file_manager = false;
};

// An entry before ordering: where it came from and the window it belongs to.
struct RawEntry {
    std::string path;
    std::string name;  // the location name, empty when not known
    WindowId window = 0;
};

std::vector<DesktopWindow> desktop_windows(const platform::DesktopWindows& windows,
                                           platform::ProcessId file_manager_process) {
    std::vector<DesktopWindow> listed;
    for (const WindowId id : windows.stacking_order()) {
        const auto state = windows.window_state(id);
        if (!state) {
            continue;
        }
        const bool by_process =
            file_manager_process != 0 && state->process_id == file_manager_process;
        listed.push_back(
            DesktopWindow{id, file_manager_location_name(state->title),
                          by_process || is_file_manager_window_class(state->class_name)});
    }
    return listed;
}

// The last component of a path when it is a normal name.
std::string last_component(std::string_view path) {
    const std::filesystem::path fs_path{std::string(path)};
    const std::string name = fs_path.filename().string();
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) {
        return {};
    }
    return name;
}

// A window id that is a number (decimal, or hexadecimal after "0x") naming a desktop window.
std::optional<WindowId> numeric_window(std::string_view id,
                                       const std::vector<DesktopWindow>& listed) {
    int base = 10;
    if (id.starts_with("0x") || id.starts_with("0X")) {
        id.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value, base);
    if (id.empty() || error != std::errc() || end != id.data() + id.size()) {
        return std::nullopt;
    }
    for (const DesktopWindow& window : listed) {
        if (window.id == value) {
            return value;
        }
    }
    return std::nullopt;
}

// The file-manager window, not taken yet, whose location name is one of the window's folders
// (its full path or its name).
std::optional<WindowId> window_by_name(const std::vector<std::string>& paths,
                                       const std::vector<DesktopWindow>& listed,
                                       const std::set<WindowId>& taken) {
    for (const std::string& path : paths) {
        const std::string name = last_component(path);
        for (const DesktopWindow& window : listed) {
            if (!window.file_manager || taken.contains(window.id) || window.name.empty()) {
                continue;
            }
            if (window.name == path || (!name.empty() && window.name == name)) {
                return window.id;
            }
        }
    }
    return std::nullopt;
}

std::vector<RawEntry> published_entries(const platform::PublishedLocations& published,
                                        const std::vector<DesktopWindow>& listed) {
    std::vector<std::vector<std::string>> paths;
    for (const platform::PublishedFolderWindow& window : published.windows) {
        std::vector<std::string>& mine = paths.emplace_back();
        for (const std::string& location : window.locations) {
            mine.push_back(path_from_location_url(location));
        }
    }
    std::vector<WindowId> matched(published.windows.size(), 0);
    if (published.per_window) {
        std::set<WindowId> taken;
        for (std::size_t i = 0; i < published.windows.size(); ++i) {
            auto window = numeric_window(published.windows[i].window_id, listed);
            if (!window) {
                window = window_by_name(paths[i], listed, taken);
            }
            if (window && taken.insert(*window).second) {
                matched[i] = *window;
            }
        }
        // One window left on each side: they are each other's.
        std::vector<std::size_t> unmatched;
        for (std::size_t i = 0; i < matched.size(); ++i) {
            if (matched[i] == 0) {
                unmatched.push_back(i);
            }
        }
        std::vector<WindowId> free_windows;
        for (const DesktopWindow& window : listed) {
            if (window.file_manager && !taken.contains(window.id)) {
                free_windows.push_back(window.id);
            }
        }
        if (unmatched.size() == 1 && free_windows.size() == 1) {
            matched[unmatched.front()] = free_windows.front();
        }
    }
    std::vector<RawEntry> entries;
    for (std::size_t i = 0; i < published.windows.size(); ++i) {
        for (const std::string& path : paths[i]) {
            entries.push_back(RawEntry{path, "", matched[i]});
        }
    }
    return entries;
}

std::vector<RawEntry> window_entries(const std::vector<DesktopWindow>& listed) {
    std::vector<RawEntry> entries;
    for (const DesktopWindow& window : listed) {
        if (!window.file_manager) {
            continue;
        }
        std::string path = path_from_window_title(window.name);
        std::string name = path.empty() ? window.name : last_component(path);
        entries.push_back(RawEntry{std::move(path), std::move(name), window.id});
    }
    return entries;
}

// Groups by window in stacking order (each group in its own order), the unmatched last.
std::vector<ExplorerWindowEntry> ordered_entries(const std::vector<RawEntry>& raw,
                                                 const std::vector<DesktopWindow>& listed) {
    std::vector<const RawEntry*> order;
    for (const DesktopWindow& window : listed) {
        for (const RawEntry& entry : raw) {
            if (entry.window == window.id) {
                order.push_back(&entry);
            }
        }
    }
    std::set<WindowId> known;
    for (const DesktopWindow& window : listed) {
        known.insert(window.id);
    }
    for (const RawEntry& entry : raw) {
        if (entry.window == 0 || !known.contains(entry.window)) {
            order.push_back(&entry);
        }
    }
    std::vector<ExplorerWindowEntry> entries;
    for (const RawEntry* entry : order) {
        std::string title = entry->name;
        if (title.empty()) {
            title = last_component(entry->path);
        }
        if (title.empty()) {
            title = file_manager_fallback_title();
        }
        entries.push_back(ExplorerWindowEntry{entry->path, std::move(title), entry->window});
    }
    return entries;
}

}  // namespace

std::string file_manager_fallback_title() {
    return process_ui_string("文件管理器", "File manager");
}

std::string file_manager_location_name(std::string_view title) {
    std::string_view name = trim_unicode(title);
    for (const std::string_view suffix : kTitleSuffixes) {
        for (const std::string_view dash : {" - ", " — ", " – "}) {
            const std::string tail = std::string(dash) + std::string(suffix);
            if (name.size() > tail.size() && name.ends_with(tail)) {
                return std::string(trim_unicode(name.substr(0, name.size() - tail.size())));
            }
        }
    }
    return std::string(name);
}

std::string path_from_window_title(std::string_view title) {
    std::string name = file_manager_location_name(title);
    if (!name.starts_with('/') || name.find('\0') != std::string::npos) {
        return {};
    }
    return name;
}

Expected<std::vector<ExplorerWindowEntry>, std::string> query_file_manager_windows(
    const platform::FileManagerLocations& locations, const platform::DesktopWindows& windows) {
    QM_ASSIGN_OR_RETURN(const auto published, locations.published_locations());
    const std::vector<DesktopWindow> listed =
        desktop_windows(windows, published ? published->owner_process : 0);
    const std::vector<RawEntry> raw =
        published ? published_entries(*published, listed) : window_entries(listed);
    return ordered_entries(raw, listed);
}

}  // namespace qm
