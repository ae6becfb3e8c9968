#include "ui/app/startup_registration.h"

#include <cerrno>
#include <system_error>

#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/system_error_text.h"
#include "core/util/text.h"

namespace qm {
namespace {

// An argument of an Exec line: in double quotes, with the characters the desktop entry format
// reserves inside quotes escaped by a backslash, and "%" doubled (field codes).
std::string quoted_exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted.push_back('\\');
        } else if (c == '%') {
            quoted.push_back('%');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// A value of a desktop entry key: backslashes and line breaks escaped, so the value is read back
// as written and stays on its line.
std::string escaped_entry_value(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                escaped.push_back(c);
        }
    }
    return escaped;
}

// Removes one entry; an absent entry is no failure.
std::optional<std::string> remove_entry(const std::filesystem::path& folder,
                                        std::string_view name) {
    std::error_code error;
    std::filesystem::remove(folder / startup_entry_file(name), error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return format_system_error(error.value());
    }
    return std::nullopt;
}

std::optional<std::string> write_entry(const std::filesystem::path& folder,
                                       std::string_view executable) {
    if (auto made = create_user_folders(folder); !made) {
        return format_system_error(made.error().value());
    }
    const std::filesystem::path target = folder / startup_entry_file(kStartupEntryName);
    auto temp = write_temp_file_beside(target, startup_entry_text(executable));
    if (!temp) {
        return std::move(temp.error());
    }
    if (auto mode = apply_user_file_mode(temp->path()); !mode) {
        return std::move(mode.error());
    }
    if (auto moved = replace_file_with_retry(*temp, target); !moved) {
        return std::move(moved.error());
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> autostart_folder(
    const std::function<std::optional<std::string>(std::string_view)>& variable) {
    if (const auto config = variable("XDG_CONFIG_HOME");
        config && std::filesystem::path(*config).is_absolute()) {
        return std::filesystem::path(*config) / "autostart";
    }
    if (const auto home = variable("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".config" / "autostart";
    }
    return std::nullopt;
}

std::string startup_entry_file(std::string_view name) {
    return std::string(name) + ".desktop";
}

std::string startup_entry_text(std::string_view executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillmarsh\n"
           "Comment=Clipboard history\n"
           "Exec=" +
           escaped_entry_value(quoted_exec_argument(executable) + " --background") +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> sync_startup_entry(
    bool enabled, const std::optional<std::filesystem::path>& folder,
    const std::function<Expected<std::string, std::string>()>& executable) {
    std::string path;
    if (enabled) {
        auto found = executable();
        if (!found) {
            return "Cannot resolve startup executable: " + found.error();
        }
        path = std::move(*found);
    }
    if (!folder) {
        return std::string(
            "Cannot open startup folder: neither XDG_CONFIG_HOME nor HOME names one");
    }
    const std::string legacy_failure =
        "Cannot remove legacy startup value " + std::string(kLegacyStartupEntryName) + ": ";
    if (enabled) {
        if (is_blank(path)) {
            return std::string(kEmptyStartupPath);
        }
        if (auto failed = remove_entry(*folder, kLegacyStartupEntryName)) {
            return legacy_failure + *failed;
        }
        if (auto failed = write_entry(*folder, path)) {
            return "Cannot write startup value " + std::string(kStartupEntryName) + ": " + *failed;
        }
        return std::nullopt;
    }
    std::optional<std::string> first;
    if (auto failed = remove_entry(*folder, kLegacyStartupEntryName)) {
        first = legacy_failure + *failed;
    }
    std::optional<std::string> second;
    if (auto failed = remove_entry(*folder, kStartupEntryName)) {
        second = "Cannot remove startup value " + std::string(kStartupEntryName) + ": " + *failed;
    }
    if (first && second) {
        return *first + "; " + *second;
    }
    return first ? first : second;
}

}  // namespace qm
