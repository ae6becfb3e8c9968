/*
 * Judges path texts by their form alone, so Windows or POSIX rules are picked from the bytes and
 * not from the disk. File names come from cutting off a Windows prefix and scanning the rest for
 * its last component. Text lines and file URLs become Linux paths through one shared shape check,
 * which URLs reach only after percent-decoding. Only read_bounded_file opens anything, and it does
 * so after file_system_path has accepted the text.
 */
#include "core/util/path.h"

#include <sys/stat.h>

#include <cstdlib>

#include <algorithm>
#include <string>
#include <vector>

#include "core/util/atomic_file.h"
#include "core/util/percent.h"
#include "core/util/regular_file.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

bool is_separator(char c, bool windows) {
    return c == '/' || (windows && c == '\\');
}

// Length of the prefix that is not a component: a drive ("C:"), a UNC share ("\\server\share")
// or a device prefix ("\\?\C:", "\\.\pipe").
std::size_t windows_prefix_length(std::string_view path) {
    // The result can lie past the end of the text: for "\\server" (8 characters) the share is
    // looked for from 9, and 9 comes back. A caller must clamp it before cutting.
    if (path.size() >= 2 && is_separator(path[0], true) && is_separator(path[1], true)) {
        // \\?\C:\..., \\?\UNC\server\share, \\.\device, \\server\share
        std::size_t pos = 2;
        // A start beyond the end is returned unchanged, because the loop test fails at once; the
        // chained calls below rely on that.
        auto next_part = [&](std::size_t from) {
            std::size_t end = from;
            while (end < path.size() && !is_separator(path[end], true)) {
                ++end;
            }
            return end;
        };
        const std::size_t first_end = next_part(pos);
        const std::string_view first = path.substr(pos, first_end - pos);
        if (first == "?" || first == ".") {
            // Steps over the separator only when there is one. For a bare "\\?" rest stays 3, the
            // size of the text; 4 would make the substr below throw.
            std::size_t rest = first_end < path.size() ? first_end + 1 : first_end;
            const std::string_view tail = path.substr(rest);
            // In "\\?\C:\a" the tail starts at 4 and has a drive, so the prefix is 6 long and "\a"
            // is left.
            if (has_drive_prefix(tail)) {
                return rest + 2;
            }
            const std::size_t part_end = next_part(rest);
            if (path.substr(rest, part_end - rest) == "UNC") {
                const std::size_t server_end = next_part(part_end + 1);
                return next_part(server_end + 1);
            }
            return part_end;
        }
        return next_part(first_end + 1);  // \\server\share
    }
    return has_drive_prefix(path) ? 2 : 0;
}

}  // namespace

bool is_windows_style_path(std::string_view path) {
    return has_drive_prefix(path) || path.find('\\') != std::string_view::npos;
}

bool has_drive_prefix(std::string_view path) {
    return path.size() >= 2 && is_ascii_letter(static_cast<unsigned char>(path[0])) &&
           path[1] == ':';
}

bool has_drive_root(std::string_view path, DriveName name) {
    // The index at which the colon must stand, in bytes: 1 for a letter, 2 for "é", which takes
    // two bytes in UTF-8. An empty path is kept away from the decoder.
    const std::size_t letter =
        name == DriveName::AsciiLetter || path.empty() ? 1 : decode_utf8_at(path, 0).length;
    if (path.size() < letter + 2 || path[letter] != ':' || !is_separator(path[letter + 1], true)) {
        return false;
    }
    return name == DriveName::AnyCharacter || is_ascii_letter(static_cast<unsigned char>(path[0]));
}

bool has_network_prefix(std::string_view path) {
    return path.starts_with("\\\\");
}

bool is_windows_absolute_path(std::string_view path) {
    return has_network_prefix(path) || has_drive_root(path);
}

namespace {

// The last component of the text that is neither empty nor "."; empty when that is "..".
std::string last_named_component(std::string_view rest, bool windows) {
    std::string_view last;
    std::size_t pos = 0;
    // The bound is inclusive so that an empty text still gets one pass; after the last part pos is
    // size + 1, which ends the loop.
    while (pos <= rest.size()) {
        std::size_t end = pos;
        while (end < rest.size() && !is_separator(rest[end], windows)) {
            ++end;
        }
        const std::string_view part = rest.substr(pos, end - pos);
        // A ".." is recorded like a name, so it hides what stood before it: "a/.." gives nothing,
        // while "a/../b" gives "b" and "a/./" gives "a".
        if (!part.empty() && part != ".") {
            last = part;
        }
        pos = end + 1;
    }
    if (last.empty() || last == "..") {
        return {};
    }
    return std::string(last);
}

}  // namespace

std::string path_file_name(std::string_view path) {
    const bool windows = is_windows_style_path(path);
    // Clamped because the prefix length may exceed the text, and substr throws on a start past the
    // end.
    const std::size_t prefix =
        windows ? std::min(windows_prefix_length(path), path.size()) : std::size_t{0};
    return last_named_component(path.substr(prefix), windows);
}

std::string posix_path_file_name(std::string_view path) {
    return last_named_component(path, false);
}

bool path_text_is_within(std::string_view path, std::string_view folder, char separator) {
    // The root folder "/" shrinks to an empty text here, and the separator test at the end then
    // accepts every path that starts with "/".
    while (!folder.empty() && folder.back() == separator) {
        folder.remove_suffix(1);
    }
    if (path.size() == folder.size()) {
        return path == folder;
    }
    // The character after the folder text must be the separator: "/ab" starts with "/a" but is not
    // within it. The longer size, tested first, keeps that index in range.
    return path.size() > folder.size() && path.starts_with(folder) &&
           path[folder.size()] == separator;
}

std::string path_utf8_text(const std::filesystem::path& path) {
    return to_valid_utf8(path.native());
}

std::optional<std::filesystem::path> file_system_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

// The result is a view into the argument, so it must not outlive that text.
std::optional<std::string_view> local_file_url_path(std::string_view after_scheme) {
    std::string_view rest = after_scheme;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equals_ascii_ci(host, "localhost")) {
            return std::nullopt;
        }
        // An authority with no slash after it leaves an empty rest, which the next test refuses.
        // "//localhost/x" leaves "/x".
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    return rest;
}

namespace {

// The last "." of a name starts an extension when one to eight ASCII letters or digits follow it
// and something other than a space stands before it.
bool ends_in_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name[dot - 1] == ' ') {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= 8 &&
           std::all_of(extension.begin(), extension.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return is_ascii_letter(byte) || is_ascii_digit(byte);
           });
}

// Whether `path` (starting at its first "/") reads as a path as a whole: see linux_path_of_text.
bool has_linux_path_shape(std::string_view path, bool spaces_allowed) {
    if (!path.starts_with('/')) {
        return false;
    }
    // Set by the first character other than "/", so a text of slashes alone is refused.
    bool named = false;
    std::string_view last_name;
    std::size_t name_start = 0;
    for (std::size_t at = 0; at < path.size();) {
        // Steps by whole characters, not bytes, so that white space outside ASCII is recognised
        // too. name_start stays a byte offset, as the cuts need.
        const Utf8Char c = decode_utf8_at(path, at);
        const char32_t code = c.code_point;
        if (code < 0x20 || code == 0x7F || code == U'"' || code == U'*' || code == U'<' ||
            code == U'>' || code == U'?' || code == U'|') {
            return false;
        }
        if (code == U' ') {
            // A space inside a name only: not at either end of a name, and never two in a row.
            if (!spaces_allowed || at == name_start || at + 1 >= path.size() ||
                path[at + 1] == ' ' || path[at + 1] == '/') {
                return false;
            }
        } else if (is_trimmed_with_bom(code)) {
            return false;
        }
        if (code == U'/') {
            if (at > name_start) {
                last_name = path.substr(name_start, at - name_start);
            }
            name_start = at + 1;
        } else {
            named = true;
        }
        at += c.length;
    }
    if (!named) {
        return false;
    }
    if (name_start < path.size()) {
        last_name = path.substr(name_start);
    } else {
        // A line that ends in "/" names a folder, whatever its names hold.
        return true;
    }
    // In "/usr/bin is a folder" the last name is "bin is a folder", which has spaces and no
    // extension, so it is refused; "cat 1.png" passes. Spaces in earlier names don't matter here.
    return last_name.find(' ') == std::string_view::npos || ends_in_extension(last_name);
}

std::optional<std::string> file_url_local_path(std::string_view url) {
    if (url.size() < 5 || !equals_ascii_ci(url.substr(0, 5), "file:")) {
        return std::nullopt;
    }
    // Tested before decoding, while a bare "?" or "#" still marks a query or fragment. An escaped
    // "%23" passes and becomes a "#" in the name.
    if (url.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::string_view> encoded = local_file_url_path(url.substr(5));
    if (!encoded) {
        return std::nullopt;
    }
    // The checks run on the decoded bytes, since escapes can produce a NUL, a control character or
    // broken UTF-8 that the encoded text doesn't show.
    std::optional<std::string> path = percent_decode_strict(*encoded);
    if (!path || !is_valid_utf8(*path) || path->find('\0') != std::string::npos ||
        !has_linux_path_shape(*path, true)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::optional<std::string> linux_path_of_text(std::string_view line, std::string_view home) {
    if (line.starts_with('/')) {
        if (line.starts_with("//") || !has_linux_path_shape(line, true)) {
            return std::nullopt;
        }
        return std::string(line);
    }
    if (line.starts_with("~/")) {
        // Stops at one character, so a home of "/" survives for the absolute-path test below.
        while (home.size() > 1 && home.back() == '/') {
            home.remove_suffix(1);
        }
        if (!home.starts_with('/') || !has_linux_path_shape(line.substr(1), true)) {
            return std::nullopt;
        }
        // A root home adds nothing, because the rest of the line brings its own slash: "~/cat.png"
        // becomes "/cat.png", not "//cat.png".
        std::string path(home == "/" ? std::string_view() : home);
        path.append(line.substr(1));
        return path;
    }
    // A URL holds its spaces escaped: one written with a blank is text about a URL.
    if (line.find_first_of(" \t") != std::string_view::npos) {
        return std::nullopt;
    }
    return file_url_local_path(line);
}

std::optional<std::string> linux_path_of_text(std::string_view line) {
    // With HOME unset the home is empty, so lines starting with "~/" give none while absolute
    // paths and file URLs still work.
    const char* home = std::getenv("HOME");
    return linux_path_of_text(line, home != nullptr ? std::string_view(home) : std::string_view());
}

std::optional<std::vector<std::uint8_t>> read_bounded_file(std::string_view path,
                                                           std::uint64_t max_bytes) {
    const auto file = file_system_path(path);
    if (!file)
        return std::nullopt;
    // Checked on the open descriptor: a FIFO or device put at the path, even after a look at
    // it, is refused instead of holding the read.
    const auto fd = open_regular_file(*file);
    struct stat info {};
    if (!fd || ::fstat(fd->get(), &info) != 0)
        return std::nullopt;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // A file that reports size 0 is refused even if reading it would yield bytes, as with the
    // kernel's own files.
    if (size == 0 || size > max_bytes)
        return std::nullopt;
    const auto content = read_open_regular_file(fd->get(), max_bytes);
    // The size taken above is compared with what was really read, so a file that grew or shrank in
    // between gives none instead of a torn content.
    if (!content || content->size() != size)
        return std::nullopt;
    return std::vector<std::uint8_t>(content->begin(), content->end());
}

}  // namespace qm
