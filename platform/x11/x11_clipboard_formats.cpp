#include "platform/x11/x11_clipboard_formats.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/util/image/image_to_png.h"
#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/uri_list.h"
#include "core/util/utf.h"
#include "platform/x11/x11_clipboard_text.h"

namespace qm::platform::x11 {
namespace {

constexpr std::string_view kSourceUrlFormat = "Chromium internal source URL";
constexpr std::string_view kExcludeFormat = "ExcludeClipboardContentFromMonitorProcessing";
constexpr std::string_view kPasswordHintTarget = "x-kde-passwordManagerHint";
constexpr std::size_t kFileDropHeaderBytes = 20;
// The bitmap format of Windows programs, which X11 programs do not read.
constexpr std::string_view kDibFormat = "CF_DIB";

std::string utf8_from_utf16le_nul(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    return to_utf8(units);
}

std::string utf16le_nul_from_utf8(std::string_view utf8) {
    std::string bytes;
    for (const char16_t unit : to_utf16(to_valid_utf8(utf8))) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

std::string_view without_trailing_nul(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\0') {
        bytes.remove_suffix(1);
    }
    return bytes;
}

// Latin-1 bytes of a text, or none when a character lies beyond U+00FF.
std::optional<std::string> latin1_of(std::string_view utf8) {
    std::string out;
    for (const char16_t unit : to_utf16(utf8)) {
        if (unit > 0xFF) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(unit));
    }
    return out;
}

// The value of "Name:digits" in a CF_HTML header; none when missing.
std::optional<std::size_t> html_offset(std::string_view document, std::string_view name) {
    const std::size_t at = document.find(name);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t value = 0;
    std::size_t i = at + name.size();
    bool any = false;
    while (i < document.size() && document[i] >= '0' && document[i] <= '9') {
        value = value * 10 + static_cast<std::size_t>(document[i] - '0');
        any = true;
        ++i;
    }
    return any ? std::optional(value) : std::nullopt;
}

// The HTML of a CF_HTML document without its header (the whole text when the header is broken).
std::string html_without_header(std::string_view document) {
    document = without_trailing_nul(document);
    const auto start = html_offset(document, "StartHTML:");
    const auto end = html_offset(document, "EndHTML:");
    if (!start || !end || *start > *end || *end > document.size()) {
        return std::string(document);
    }
    return std::string(document.substr(*start, *end - *start));
}

std::string ten_digits(std::size_t n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%010zu", n);
    return buffer;
}

// A CF_HTML document around HTML another program offered; the fragment is what lies between
// the fragment comments when the HTML has them, else all of it (then wrapped in a body).
std::string html_with_header(std::string_view html) {
    constexpr std::string_view kStartComment = "<!--StartFragment-->";
    constexpr std::string_view kEndComment = "<!--EndFragment-->";
    std::string body;
    std::size_t fragment_start = 0;
    std::size_t fragment_end = 0;
    const std::size_t start_comment = html.find(kStartComment);
    const std::size_t end_comment = html.rfind(kEndComment);
    if (start_comment != std::string_view::npos && end_comment != std::string_view::npos &&
        end_comment >= start_comment + kStartComment.size()) {
        body = html;
        fragment_start = start_comment + kStartComment.size();
        fragment_end = end_comment;
    } else {
        body = "<html><body>\r\n" + std::string(kStartComment);
        fragment_start = body.size();
        body += html;
        fragment_end = body.size();
        body += std::string(kEndComment) + "\r\n</body></html>";
    }
    const std::size_t header_size = std::string_view(
                                        "Version:0.9\r\nStartHTML:\r\nEndHTML:\r\n"
                                        "StartFragment:\r\nEndFragment:\r\n")
                                        .size() +
                                    4 * 10;
    std::string document = "Version:0.9\r\nStartHTML:" + ten_digits(header_size) +
                           "\r\nEndHTML:" + ten_digits(header_size + body.size()) +
                           "\r\nStartFragment:" + ten_digits(header_size + fragment_start) +
                           "\r\nEndFragment:" + ten_digits(header_size + fragment_end) + "\r\n";
    document += body;
    document.push_back('\0');
    return document;
}

// The HTML other programs paste from a CF_HTML document: the document's HTML, and of the
// wrapper a fragment gets when it becomes a document (on reading it from another program, and
// when a stored fragment is written) only the fragment, so that X11 programs get back the bytes
// that were copied and not a second html and body around them. Markers of the HTML's own (a page
// copied in a browser that writes them) stay.
std::string html_for_other_programs(std::string_view document) {
    constexpr std::string_view kWrapperOpen = "<html><body>\r\n<!--StartFragment-->";
    constexpr std::string_view kWrapperClose = "<!--EndFragment-->\r\n</body></html>";
    std::string html = html_without_header(document);
    const std::string_view view = html;
    if (view.size() >= kWrapperOpen.size() + kWrapperClose.size() &&
        view.starts_with(kWrapperOpen) && view.ends_with(kWrapperClose)) {
        return std::string(view.substr(kWrapperOpen.size(),
                                       view.size() - kWrapperOpen.size() - kWrapperClose.size()));
    }
    return html;
}

std::vector<std::string> paths_of_file_drop(std::string_view bytes) {
    std::vector<std::string> paths;
    if (bytes.size() < kFileDropHeaderBytes) {
        return paths;
    }
    std::size_t i = kFileDropHeaderBytes;
    while (i + 1 < bytes.size()) {
        std::string_view rest = bytes.substr(i);
        std::size_t end = 0;
        while (end + 1 < rest.size() && (rest[end] != 0 || rest[end + 1] != 0)) {
            end += 2;
        }
        if (end == 0) {
            break;
        }
        paths.push_back(utf8_from_utf16le_nul(rest.substr(0, end)));
        i += end + 2;
    }
    return paths;
}

std::string file_drop_of_paths(const std::vector<std::string>& paths) {
    std::string bytes = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (const std::string& path : paths) {
        bytes += utf16le_nul_from_utf8(path);
    }
    bytes.append(2, '\0');
    return bytes;
}

// The local path of a file URI ("file:///p" or "file://localhost/p"); none for anything else.
std::optional<std::string> path_of_file_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme)) {
        return std::nullopt;
    }
    uri.remove_prefix(kScheme.size());
    if (uri.starts_with("localhost/")) {
        uri.remove_prefix(std::string_view("localhost").size());
    }
    if (!uri.starts_with('/')) {
        return std::nullopt;
    }
    return percent_decode(uri);
}

// The paths of a uri-list or of the file manager's "copy\nuri\n..." form; none when one of them
// is not UTF-8. A file list holds its paths as UTF-16 text (and the record keeps them as JSON
// text), so such a name could only be kept with U+FFFD in it, naming a file that does not
// exist: the list is refused whole, with a log line, rather than stored without that file or
// under a wrong name.
std::optional<std::vector<std::string>> paths_of_uri_lines(std::string_view text) {
    std::vector<std::string> paths;
    for (const std::string_view line : uri_list_entries(text)) {
        if (auto path = path_of_file_uri(line)) {
            if (!is_valid_utf8(*path)) {
                spdlog::warn(
                    "Clipboard file list not read: the file name of {} is not UTF-8 text, which "
                    "a file list cannot hold",
                    to_valid_utf8(capped_for_log(line)));
                return std::nullopt;
            }
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

}  // namespace

std::vector<TargetBytes> targets_for_entry(const ClipboardEntry& entry) {
    const std::string_view format = entry.format;
    if (format == kUnicodeTextFormat) {
        std::string text = utf8_from_utf16le_nul(entry.bytes);
        // Plain `text/plain` carries UTF-8 as well, as Qt and the browsers serve it.
        std::vector<TargetBytes> targets = {
            {"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}, {"text/plain", text}};
        if (auto latin1 = latin1_of(text)) {
            targets.push_back({"STRING", *latin1});
            targets.push_back({"TEXT", std::move(*latin1)});
        }
        return targets;
    }
    if (format == kHtmlFormat) {
        return {{"text/html", html_for_other_programs(entry.bytes)}};
    }
    if (format == kPngFormat) {
        return {{"image/png", entry.bytes}};
    }
    if (format == kDibFormat) {
        // Not offered: every picture the program writes goes out as image/png as well, and a
        // 32-bit BI_RGB bitmap would give a program that prefers image/bmp a copy without its
        // transparency.
        return {};
    }
    if (format == kFileDropFormat) {
        const std::vector<std::string> paths = paths_of_file_drop(entry.bytes);
        return {{"text/uri-list", file_uri_list(paths)},
                {"x-special/gnome-copied-files", gnome_copied_files(paths)}};
    }
    if (format == kSourceUrlFormat) {
        return {{"chromium/x-source-url", std::string(without_trailing_nul(entry.bytes))}};
    }
    if (format == kExcludeFormat) {
        return {{std::string(kExcludeFormat), entry.bytes},
                {std::string(kPasswordHintTarget), "secret"}};
    }
    return {{entry.format, entry.bytes}};
}

std::vector<std::string> targets_for_format(std::string_view format) {
    if (format == kUnicodeTextFormat) {
        return {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "COMPOUND_TEXT", "STRING",
                "TEXT"};
    }
    if (format == kHtmlFormat) {
        return {"text/html"};
    }
    if (format == kPngFormat) {
        return {"image/png"};
    }
    if (format == kFileDropFormat) {
        return {"text/uri-list", "x-special/gnome-copied-files"};
    }
    if (format == kSourceUrlFormat) {
        return {"chromium/x-source-url"};
    }
    if (format == kExcludeFormat) {
        return {std::string(kExcludeFormat), std::string(kPasswordHintTarget)};
    }
    return {std::string(format)};
}

std::vector<std::string> offered_targets_for_format(std::string_view format,
                                                    const std::vector<std::string>& offered) {
    if (format == kUnicodeTextFormat) {
        return plain_text_targets_best_first(offered);
    }
    const auto is_offered = [&](std::string_view target) {
        return std::find(offered.begin(), offered.end(), target) != offered.end();
    };
    std::vector<std::string> targets;
    for (std::string& target : targets_for_format(format)) {
        if (is_offered(target)) {
            targets.push_back(std::move(target));
        }
    }
    if (format == kPngFormat) {
        for (const std::string& target : offered) {
            if (is_convertible_image_type(target)) {
                targets.push_back(target);
            }
        }
    }
    return targets;
}

std::vector<std::string> formats_of_targets(const std::vector<std::string>& offered) {
    std::vector<std::string> formats;
    const auto add = [&](std::string format) {
        if (!format.empty() && std::find(formats.begin(), formats.end(), format) == formats.end()) {
            formats.push_back(std::move(format));
        }
    };
    for (const std::string& target : offered) {
        add(format_for_target(target));
        if (is_convertible_image_type(target)) {
            add(std::string(kPngFormat));
        }
    }
    return formats;
}

std::string format_for_target(std::string_view target) {
    if (target == "TARGETS" || target == "TIMESTAMP" || target == "MULTIPLE" ||
        target == "SAVE_TARGETS" || target == "DELETE" || target == "INCR") {
        return {};
    }
    if (is_plain_text_target(target)) {
        return std::string(kUnicodeTextFormat);
    }
    if (target == "text/html")
        return std::string(kHtmlFormat);
    if (target == "image/png")
        return std::string(kPngFormat);
    if (target == "text/uri-list" || target == "x-special/gnome-copied-files") {
        return std::string(kFileDropFormat);
    }
    if (target == "chromium/x-source-url")
        return std::string(kSourceUrlFormat);
    if (target == kPasswordHintTarget)
        return std::string(kExcludeFormat);
    return std::string(target);
}

std::optional<std::string> format_bytes_from_target(std::string_view format,
                                                    std::string_view target, std::string_view bytes,
                                                    std::string_view reply_type,
                                                    TextDecoding decoding) {
    if (format == kUnicodeTextFormat) {
        auto text = decode_plain_text(target, reply_type, bytes, decoding);
        if (!text) {
            return std::nullopt;
        }
        return utf16le_nul_from_utf8(*text);
    }
    if (format == kHtmlFormat) {
        return html_with_header(without_trailing_nul(bytes));
    }
    if (format == kFileDropFormat) {
        std::string_view text = bytes;
        if (target == "x-special/gnome-copied-files") {
            const std::size_t first_line = text.find('\n');
            text = first_line == std::string_view::npos ? std::string_view()
                                                        : text.substr(first_line + 1);
        }
        const auto paths = paths_of_uri_lines(text);
        if (!paths) {
            return std::nullopt;
        }
        return file_drop_of_paths(*paths);
    }
    if (format == kSourceUrlFormat) {
        std::string url(without_trailing_nul(bytes));
        url.push_back('\0');
        return url;
    }
    if (format == kPngFormat && target != "image/png") {
        return png_from_image(bytes);
    }
    if (format == kExcludeFormat && target == kPasswordHintTarget) {
        // Only the hint's "secret" value asks monitors to leave the content alone.
        if (without_trailing_nul(bytes) != "secret") {
            return std::nullopt;
        }
        return std::string();
    }
    return std::string(bytes);
}

}  // namespace qm::platform::x11
