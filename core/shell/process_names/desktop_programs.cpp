/*
 * Answers whether a process name is a browser's, or a window class a file manager's, by a search
 * through a fixed table without regard to ASCII letter case. The whole name has to match, so a
 * further variant of a program needs its own entry.
 */
#include "core/shell/process_names/desktop_programs.h"

#include <array>

#include "core/util/text.h"

namespace qm {
namespace {

// The browsers, with the names their executables have on Linux beside the Windows ones.
constexpr std::array<std::string_view, 11> kBrowserProcesses = {
    "chrome",     "msedge",      "firefox",     "vivaldi",  "360se",      "360chrome",
    "360chromex", "firefox-esr", "firefox-bin", "chromium", "vivaldi-bin"};

constexpr std::array<std::string_view, 8> kFileManagerClasses = {
    "thunar", "pcmanfm", "pcmanfm-qt", "nautilus", "org.gnome.nautilus", "nemo", "caja", "dolphin"};

}  // namespace

// The name is compared untrimmed and with its suffix: "Chrome" matches, "chrome.exe" does not.
bool is_browser_process_name(std::string_view process_name) {
    for (const std::string_view browser : kBrowserProcesses) {
        if (equals_ascii_ci(process_name, browser)) {
            return true;
        }
    }
    return false;
}

bool is_file_manager_window_class(std::string_view class_name) {
    const std::string_view trimmed = trim_unicode(class_name);
    for (const std::string_view known : kFileManagerClasses) {
        if (equals_ascii_ci(trimmed, known)) {
            return true;
        }
    }
    return false;
}

}  // namespace qm
