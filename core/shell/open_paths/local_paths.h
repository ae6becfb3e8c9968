#pragma once
// The two checks every path or link passes before the program opens, reveals, moves or shows it:
// a local path (or a "file:" URL naming one) and a link for a browser or mail program. Both
// answer the normalised text or the message for the user, touch no file and change nothing.
//
// Paths are POSIX paths. A request reaches the host from another program, whose working folder
// is not the host's, so a relative path has no meaning here and is refused; "." and ".." are
// folded lexically (links are not followed), as the desktop's own path rule does.

#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The longest path the system takes (PATH_MAX, terminating NUL included); a longer one is
// refused with the system's text for it.
inline constexpr std::size_t kMaxLocalPathBytes = 4096;

// The local path of a "file:" URL: the host empty or "localhost" (ASCII case ignored), the path
// absolute, percent-decoded to UTF-8, query and fragment dropped; none for any other host, for
// an encoded "/", "\" or NUL (%2f, %5c, %00), or for bytes that are not UTF-8.
std::optional<std::string> file_url_to_path(std::string_view url);

// The absolute path to use for a text, or the message for the user: trimmed ("路径不能为空。"
// when blank); a "file:" URL (any case) turned into its path ("file: 链接格式无效或不是本地文件
// URL。"); device paths ("\\.\", "\\?\GLOBALROOT") refused with "不允许打开此类系统设备路径。";
// a NUL with "路径无效：包含空字符。"; a path not beginning with "/" with "需要绝对路径（例如
// D:\folder\file.txt）。"; "." and ".." folded, repeated and trailing "/" dropped.
Expected<std::string, std::string> validate_local_path(std::string_view text);

// The link to open, or the message for the user: trimmed ("URI 不能为空。" when blank); http and
// https followed by "//" as given; "mailto:" followed by something, with the scheme written in
// lower case; no scheme, or http(s) without "//", or mailto with nothing after it, asks for an
// absolute URI; any other scheme gets "仅支持 mailto、http、https 协议。".
Expected<std::string, std::string> validate_uri(std::string_view text);

// The text as a JSON string literal (quotes around, backslash, quote and control characters
// escaped as JSON writes them), for copying a path as text.
std::string quote_path(std::string_view text);

}  // namespace qm
