#include "core/clipboard/capture/source_identification.h"

#include <array>

#include "core/config/ui_language/unavailable.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::size_t kMaxClassUnits = 256;
constexpr std::array<std::string_view, 6> kTaskbarClasses = {
    "Shell_TrayWnd", "Shell_SecondaryTrayWnd", "MSTaskSwWClass",
    "MSTaskList",    "TaskSwitcherWnd",        "TaskListThumbnailWnd"};
constexpr std::string_view kTaskListMark = "MSTaskList";
constexpr std::size_t kTaskListClassMinLength = 11;

// The class name cut to what a 256-unit buffer holds.
std::string bounded_class_name(std::string_view name) {
    if (utf16_length(name) <= kMaxClassUnits) {
        return std::string(name);
    }
    std::u16string units = to_utf16(name);
    units.resize(kMaxClassUnits);
    return to_utf8(units);
}

platform::WindowId root_of(const platform::WindowSystem& windows, platform::WindowId window) {
    const platform::WindowId root = windows.root_ancestor(window);
    return root != 0 ? root : window;
}

}  // namespace

WindowFacts::~WindowFacts() = default;
ForegroundHistory::~ForegroundHistory() = default;

Expected<std::string, std::string> UnavailableWindowFacts::executable_name(
    platform::ProcessId) const {
    return std::unexpected(operation_unavailable_message("executable_name"));
}

Expected<std::string, std::string> UnavailableWindowFacts::window_class(platform::WindowId) const {
    return std::unexpected(operation_unavailable_message("window_class"));
}

bool UnavailableWindowFacts::takes_no_activation(platform::WindowId) const {
    return false;
}

platform::WindowId UnavailableForegroundHistory::last_remembered() const {
    return 0;
}

std::vector<platform::WindowId> UnavailableForegroundHistory::recent_windows() const {
    return {};
}

std::string source_process_key(std::string_view exe_name) {
    return normalize_lowercase(normalize_process_exe_name(exe_name));
}

WindowProcessInfo identify_window_process(const SourceDesktop& desktop, platform::WindowId window) {
    WindowProcessInfo info;
    if (auto class_name = desktop.facts.window_class(window)) {
        info.class_name = bounded_class_name(*class_name);
    }
    const auto owner = desktop.windows.window_owner(window);
    if (!owner || owner->process_id == 0) {
        return info;
    }
    if (auto name = desktop.facts.executable_name(owner->process_id)) {
        const std::string_view path = *name;
        const std::size_t slash = path.find_last_of("\\/");
        info.exe_name =
            std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    return info;
}

bool is_taskbar_window(std::string_view exe_name, std::string_view class_name) {
    if (!equals_ascii_ci(trim_unicode(exe_name), "explorer.exe")) {
        return false;
    }
    for (const std::string_view taskbar : kTaskbarClasses) {
        if (class_name == taskbar) {
            return true;
        }
    }
    return class_name.size() >= kTaskListClassMinLength &&
           class_name.find(kTaskListMark) != std::string_view::npos;
}

AppWindow app_window_for(const SourceDesktop& desktop, platform::WindowId window) {
    if (window == 0 || desktop.facts.takes_no_activation(window) ||
        !desktop.windows.is_window_visible(window)) {
        return {};
    }
    const platform::WindowId root = root_of(desktop.windows, window);
    if (!desktop.windows.is_window_visible(root)) {
        return {false, root};
    }
    const WindowProcessInfo info = identify_window_process(desktop, root);
    return {!is_taskbar_window(info.exe_name, info.class_name), root};
}

platform::WindowId resolve_target_app_window(const SourceDesktop& desktop,
                                             platform::WindowId window) {
    if (desktop.facts.takes_no_activation(window)) {
        return window;
    }
    const platform::WindowId root = root_of(desktop.windows, window);
    const WindowProcessInfo info = identify_window_process(desktop, root);
    if (!is_taskbar_window(info.exe_name, info.class_name)) {
        return root;
    }
    if (const AppWindow last = app_window_for(desktop, desktop.history.last_remembered());
        last.accepted) {
        return last.root;
    }
    for (const platform::WindowId recent : desktop.history.recent_windows()) {
        if (const AppWindow candidate = app_window_for(desktop, recent); candidate.accepted) {
            return candidate.root;
        }
    }
    // The window system offers no walk of all top-level windows in stacking order, so the
    // search ends at the taskbar itself.
    return root;
}

std::string foreground_process_name(const SourceDesktop& desktop) {
    const platform::WindowId foreground = desktop.windows.foreground_window();
    if (foreground == 0 || desktop.facts.takes_no_activation(foreground)) {
        return {};
    }
    const platform::WindowId target = resolve_target_app_window(desktop, foreground);
    return source_process_key(identify_window_process(desktop, target).exe_name);
}

void note_clipboard_source(const SourceDesktop& desktop, std::optional<ClipboardSource>& slot,
                           std::uint32_t sequence, const CaptureStartedHook& hook) {
    if (slot && slot->sequence == sequence) {
        return;
    }
    std::optional<CaptureToken> token = hook ? hook() : std::nullopt;
    const platform::WindowId foreground = desktop.windows.foreground_window();
    std::string name;
    if (foreground != 0) {
        name = source_process_key(identify_window_process(desktop, foreground).exe_name);
    }
    slot = ClipboardSource{std::move(name), std::move(token), sequence};
}

bool is_process_blacklisted(std::string_view process_name, std::string_view black_list) {
    if (process_name.empty() || is_blank(black_list)) {
        return false;
    }
    const std::string key = trim_single_exe_suffix(process_name);
    if (key.empty()) {
        return false;
    }
    for (const std::string_view entry : split_name_list(black_list)) {
        const std::string name = trim_single_exe_suffix(entry);
        if (!name.empty() && name.size() == key.size() && equals_ascii_ci(name, key)) {
            return true;
        }
    }
    return false;
}

}  // namespace qm
