#include "core/shell/clipboard_path/clipboard_path.h"

#include <filesystem>
#include <system_error>

#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {

namespace {

std::string_view first_non_blank_line(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (!is_blank(line)) {
            return line;
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace

std::optional<std::string> clipboard_path(std::string_view text) {
    std::string_view candidate = trim_unicode(first_non_blank_line(text));
    while (candidate.starts_with('"')) {
        candidate.remove_prefix(1);
    }
    while (candidate.ends_with('"')) {
        candidate.remove_suffix(1);
    }
    candidate = trim_unicode(candidate);
    if (!candidate.starts_with('/')) {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> path = file_system_path(candidate);
    if (!path) {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::exists(*path, error) || error) {
        return std::nullopt;
    }
    return std::string(candidate);
}

}  // namespace qm
