#include "core/menu/windows/window_labels.h"

#include <fmt/format.h>

#include <cstdint>

#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/process_names/desktop_programs.h"
#include "core/util/utf.h"

namespace qm {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// The last part of a title read as a Windows path, when that part is a plain name; empty when
// the path ends in a prefix, a root or "..".
std::string last_path_name(std::string_view title) {
    std::string_view rest = title;
    // A drive ("C:") or a UNC prefix ("\\server\share") and the root after it are no names.
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
        rest.remove_prefix(2);
        for (int part = 0; part < 2; ++part) {
            const std::size_t end = std::ranges::find_if(rest, is_separator) - rest.begin();
            rest.remove_prefix(end);
            if (!rest.empty() && part == 0) {
                rest.remove_prefix(1);
            }
        }
    }
    std::string_view last;
    while (!rest.empty()) {
        const std::size_t end = std::ranges::find_if(rest, is_separator) - rest.begin();
        const std::string_view part = rest.substr(0, end);
        if (!part.empty() && part != ".") {
            last = part;
        }
        rest.remove_prefix(end == rest.size() ? end : end + 1);
    }
    if (last.empty() || last == "..") {
        return {};
    }
    return std::string(last);
}

}  // namespace

std::string window_display_title(const WindowMenuEntry& entry) {
    if ((entry.class_name == "CabinetWClass" || entry.class_name == "CloverWidgitWin_0") &&
        scalar_count(entry.title) >= 11) {
        if (std::string name = last_path_name(entry.title); !name.empty()) {
            return name;
        }
    }
    return entry.title;
}

std::string window_state_title(const WindowMenuEntry& entry) {
    std::string title;
    if (entry.is_foreground) {
        title += process_ui_text("【前台】", "[Front] ");
    }
    if (entry.is_topmost) {
        title += process_ui_text("【置顶】", "[On top] ");
    }
    if (entry.is_minimized) {
        title += process_ui_text("【最小化】", "[Minimized] ");
    }
    if (entry.is_maximized) {
        title += process_ui_text("【最大化】", "[Maximized] ");
    }
    return title + window_display_title(entry);
}

std::string window_process_title(const WindowMenuEntry& entry) {
    std::string title(entry.is_foreground ? process_ui_text("【前台】", "[Front] ") : "");
    return title + entry.process_name + " " + window_display_title(entry);
}

Json window_node_payload(const WindowMenuEntry& entry) {
    Json payload = Json::object();
    payload["windowHandle"] = static_cast<std::int64_t>(entry.handle);
    return payload;
}

bool is_explorer_entry(const WindowMenuEntry& entry) {
    return is_file_manager_window_class(entry.class_name);
}

bool has_guid_like_run(std::string_view text) {
    if (text.find('-') == std::string_view::npos) {
        return false;
    }
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        at += c.length;
        const char32_t cp = c.code_point;
        const bool hex_like = cp == U'-' || (cp >= U'0' && cp <= U'9') ||
                              (cp >= U'a' && cp <= U'f') || (cp >= U'A' && cp <= U'F');
        run = hex_like ? run + 1 : 0;
        if (run >= 36) {
            return true;
        }
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> window_properties(const WindowMenuEntry& entry) {
    return {
        {process_ui_string("进程路径", "Process path"), entry.process_path},
        {process_ui_string("进程名", "Process name"), entry.process_name},
        {process_ui_string("类名", "Class"), entry.class_name},
        {process_ui_string("标题", "Title"), entry.title},
        {process_ui_string("句柄", "Handle"),
         fmt::format("{}", static_cast<std::int64_t>(entry.handle))},
        {process_ui_string("位置", "Position"),
         fmt::format("{},{},{},{}", entry.left, entry.top, entry.width, entry.height)},
    };
}

std::string window_properties_text(const WindowMenuEntry& entry) {
    std::string text;
    for (const auto& [label, value] : window_properties(entry)) {
        if (!text.empty()) {
            text += "\n";
        }
        text += label + ":  " + value;
    }
    return text;
}

}  // namespace qm
