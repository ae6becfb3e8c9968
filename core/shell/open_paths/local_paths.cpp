/*
 * Turns a text into a normalised absolute path or link, or into the message that explains the
 * refusal, by working on the text alone. A "file:" URL is decoded first, and its result then
 * passes the same device, NUL, absolute and folding steps as a plain path. The checks run in a
 * fixed order, so a text with several faults gets the message of the first one met. Links take a
 * separate route that looks at the scheme and at what follows its colon.
 */
#include "core/shell/open_paths/local_paths.h"
#include "core/config/ui_language/ui_text_pair.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/link_finder/url_parser.h"
#include "core/util/json.h"
#include "core/util/path.h"
#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr UiTextPair kEmptyPathMessage{"路径不能为空。", "The path cannot be empty."};
constexpr UiTextPair kBadFileUrlMessage{"file: 链接格式无效或不是本地文件 URL。",
                                        "The file: link is malformed or not a local file URL."};
// Ends in a colon because the callers append the reason to it.
constexpr UiTextPair kInvalidPathPrefix{"路径无效：", "The path is not valid: "};
constexpr UiTextPair kDevicePathMessage{"不允许打开此类系统设备路径。",
                                        "System device paths cannot be opened."};
constexpr UiTextPair kNulPathMessage{"路径无效：包含空字符。",
                                     "The path is not valid: it holds a null character."};
constexpr UiTextPair kRelativePathMessage{
    "需要绝对路径（例如 /home/user/file.txt）。",
    "An absolute path is needed (for example /home/user/file.txt)."};

constexpr UiTextPair kEmptyUriMessage{"URI 不能为空。", "The URI cannot be empty."};
constexpr UiTextPair kAbsoluteUriMessage{
    "需要绝对 URI（例如 mailto:someone@example.com）。",
    "An absolute URI is needed (for example mailto:someone@example.com)."};
constexpr UiTextPair kSchemeMessage{"仅支持 mailto、http、https 协议。",
                                    "Only the mailto, http and https schemes are supported."};

std::unexpected<std::string> fail(std::string_view message) {
    return std::unexpected(std::string(message));
}

// Whether the percent-encoded text holds an escape for one of the bytes a path segment may not
// carry: "/", "\" or NUL.
bool has_forbidden_escape(std::string_view encoded) {
    // Adding to i, rather than subtracting from the size, keeps the bound right for texts shorter
    // than two characters. A "%2" at the very end has no second digit and is not examined.
    for (std::size_t i = 0; i + 2 < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            continue;
        }
        const std::string_view code = encoded.substr(i + 1, 2);
        if (equals_ascii_ci(code, "2f") || equals_ascii_ci(code, "5c") || code == "00") {
            return true;
        }
    }
    return false;
}

// The absolute path with "." and ".." folded and empty segments dropped; ".." at the root stays
// at the root.
std::string fold_absolute_path(std::string_view path) {
    // The kept segments are views into `path`, so its storage must outlive the joining below. For
    // "/a/./b/../c//" the list grows to a, b, loses b to the "..", gains c, and the result is
    // "/a/c".
    std::vector<std::string_view> kept;
    // Index 1 skips the leading "/", which the caller must have checked: a relative text would
    // lose its first character here.
    std::size_t start = 1;
    // With a trailing "/", start equals the size on the last round; the segment is then empty and
    // dropped.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            slash = path.size();
        }
        const std::string_view segment = path.substr(start, slash - start);
        if (segment == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
        start = slash + 1;
    }
    if (kept.empty()) {
        return "/";
    }
    std::string folded;
    for (const std::string_view segment : kept) {
        folded += '/';
        folded += segment;
    }
    return folded;
}

}  // namespace

std::optional<std::string> file_url_to_path(std::string_view url) {
    if (!starts_with_ascii_ci(url, "file:")) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(5);
    // The query and the fragment are no part of the path.
    if (const std::size_t end = rest.find_first_of("?#"); end != std::string_view::npos) {
        rest = rest.substr(0, end);
    }
    const std::optional<std::string_view> path = local_file_url_path(rest);
    // The escapes must be looked for before decoding, since afterwards an encoded separator looks
    // like a real one: "/a%2fb" would become "/a/b" and name a different file.
    if (!path || has_forbidden_escape(*path)) {
        return std::nullopt;
    }
    // Decoding comes after the cut at "?" and "#", so "/a%23b" still yields the file name "a#b".
    std::string decoded = percent_decode(*path);
    // An encoded NUL was refused above, so this finds one written raw in the URL. UTF-8 can only
    // be judged now, because "%ff" is plain ASCII until it is decoded.
    if (decoded.find('\0') != std::string::npos || !is_valid_utf8(decoded)) {
        return std::nullopt;
    }
    return decoded;
}

Expected<std::string, std::string> validate_local_path(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) {
        return fail(kEmptyPathMessage);
    }
    std::string path(trimmed);
    if (starts_with_ascii_ci(trimmed, "file:")) {
        std::optional<std::string> converted = file_url_to_path(trimmed);
        if (!converted) {
            return fail(kBadFileUrlMessage);
        }
        path = std::move(*converted);
    }
    // The text was not blank, so only a converted URL could be empty at this point.
    if (path.empty()) {
        return std::unexpected(std::string(kInvalidPathPrefix) +
                               "cannot make an empty path absolute");
    }
    // These prefixes begin with a backslash and would also fail the "/" test below; testing them
    // first gives the more exact message.
    if (path.starts_with("\\\\.\\") || starts_with_ascii_ci(path, "\\\\?\\GLOBALROOT")) {
        return fail(kDevicePathMessage);
    }
    if (path.find('\0') != std::string::npos) {
        return fail(kNulPathMessage);
    }
    if (!path.starts_with('/')) {
        return fail(kRelativePathMessage);
    }
    std::string folded = fold_absolute_path(path);
    // The limit counts the terminating NUL, so 4095 bytes pass and 4096 do not. It is measured
    // after folding, so a longer text that folds below the limit is accepted.
    if (folded.size() >= kMaxLocalPathBytes) {
        return std::unexpected(std::string(kInvalidPathPrefix) + std::strerror(ENAMETOOLONG));
    }
    return to_valid_utf8(folded);
}

Expected<std::string, std::string> validate_uri(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) {
        return fail(kEmptyUriMessage);
    }
    const std::size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) {
        return fail(kAbsoluteUriMessage);
    }
    const std::string scheme = ascii_lower(trimmed.substr(0, colon));
    const std::string_view rest = trimmed.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (!rest.starts_with("//")) {
            return fail(kAbsoluteUriMessage);
        }
        return std::string(trimmed);
    }
    if (scheme == "mailto") {
        if (rest.empty()) {
            return fail(kAbsoluteUriMessage);
        }
        return "mailto:" + std::string(rest);
    }
    return fail(kSchemeMessage);
}

std::string quote_path(std::string_view text) {
    return json_quote(text);
}

}  // namespace qm
