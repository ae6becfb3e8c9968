/*
 * Decides from a row's JSON what the row shows and how tall it is. The kind picks the rule: a file
 * row gives a picture only for a single image file, an image row prefers a file path over the
 * stored item, and other rows are searched for an image path in their text.
 * resolve_row_image_source makes that decision, and the icon, visual, summary and height functions
 * rest on it, so they agree about a row. No function here keeps state between calls.
 */
#include "ui/quick_paste/overlay_rows.h"

#include <algorithm>
#include <array>

#include "core/util/json_params.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/content/content_colors.h"
#include "ui/quick_paste/overlay_row_resources.h"
#include "ui/rich_segments/rich_segments.h"

namespace qm {
namespace {

// File and image rows have image rules of their own. A step row is searched like a text row and
// differs only in its preview text.
constexpr std::string_view kRowsFileKind = "FileClipItem";
constexpr std::string_view kRowsImageKind = "ImageClipItem";
constexpr std::string_view kRowsStepKind = "StepClipItem";
// A path the system can open is at most this long, in UTF-16 units.
constexpr std::size_t kRowsMinPathUnits = 3;
constexpr std::size_t kRowsMaxPathUnits = 520;
// Rows in view of the list, and the rows of context kept above the active one.
constexpr std::size_t kRowsInView = 8;
constexpr std::uint64_t kRowsContextAbove = 2;
// quick_paste_list_height tests the cases in this order, and the first that fits gives the height.
constexpr float kImageRowHeight = 62;
constexpr float kFileRowHeight = 58;
constexpr float kColorRowHeight = 52;
constexpr float kTextRowHeight = 44;

// The returned view points into the row's own string, as do those of the helpers below, so the row
// must outlive it.
std::string_view row_kind(const Json& row) {
    const Json* kind = json_member(row, "kind");
    return kind != nullptr && kind->is_string()
               ? std::string_view(kind->get_ref<const std::string&>())
               : std::string_view();
}

// The member's text when it is a non-empty string; empty otherwise.
std::string_view rows_non_empty_text(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    if (member == nullptr || !member->is_string()) {
        return {};
    }
    return member->get_ref<const std::string&>();
}

// Keys are tried in the order given. A member that is absent, not a string or "" passes on to the
// next, but a text of blanks alone counts as non-empty and ends the search.
std::string_view first_non_empty_text(const Json& object,
                                      std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (const std::string_view text = rows_non_empty_text(object, key); !text.empty()) {
            return text;
        }
    }
    return {};
}

// The row's first file path, trimmed; empty unless `filePaths` is an array whose first element
// is a string.
std::string_view first_row_path(const Json& row) {
    const Json* paths = json_member(row, "filePaths");
    // The array and empty checks must come before element 0 is read.
    if (paths == nullptr || !paths->is_array() || paths->empty() || !(*paths)[0].is_string()) {
        return {};
    }
    // A path of blanks alone trims to nothing and so counts as no path.
    return trim_unicode((*paths)[0].get_ref<const std::string&>());
}

std::uint64_t row_file_count(const Json& row) {
    // No readable value gives 0. build_row_resource_model raises that to 1, while the file row's
    // summary passes it on as it is.
    return integer_member<std::uint64_t>(row, "fileCount").value_or(0);
}

// Plain range checks keep the answer independent of the C locale, and bytes of non-ASCII
// characters fall outside both ranges.
bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Digits and signs may not come first in a scheme; the caller checks the first character
// separately.
bool is_scheme_char(char c) {
    return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool contains_line_break(std::string_view text) {
    // U+2028 and U+2029 take several bytes in UTF-8, so the breaks are searched as strings and not
    // as single chars.
    for (const std::string_view breaker : {"\r", "\n", "\u2028", "\u2029"}) {
        if (text.find(breaker) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Whether a server name of a network path holds a character that cannot be part of one.
bool has_server_blank(std::string_view server) {
    // Steps by decoded character, since blanks outside ASCII take several bytes. The loop ends
    // only because each decoded length is above zero.
    for (std::size_t offset = 0; offset < server.size();) {
        const Utf8Char c = decode_utf8_at(server, offset);
        if (is_trimmed_with_bom(c.code_point)) {
            return true;
        }
        offset += c.length;
    }
    return false;
}

// A drive path ("C:\" or "C:/") or a network path with a server name.
bool names_local_location(std::string_view text) {
    if (text.size() >= 3 && is_ascii_alpha(text[0]) && text[1] == ':' &&
        (text[2] == '\\' || text[2] == '/')) {
        return true;
    }
    if (!text.starts_with("\\\\")) {
        return false;
    }
    // For "\\srv\x.png" the rest is "srv\x.png", the separator is at 3 and the server is "srv".
    // "\\srv" has no separator and "\\\x" has it at 0, so both are refused.
    const std::string_view rest = text.substr(2);
    const std::size_t separator = rest.find_first_of("\\/");
    if (separator == std::string_view::npos || separator == 0) {
        return false;
    }
    return !has_server_blank(rest.substr(0, separator));
}

// The image path a text-like row's text is, if any: its first line when that is a drive or
// network path, or the file a text that is one Linux path names ("/…", "~/…", a local file URL;
// several lines starting with "/" are not taken for a path).
std::optional<std::string> text_row_image_path(const Json& row) {
    // The order differs from quick_paste_row_text, which takes summary before title, so a row
    // without displayText can be tested on another text than the one it draws.
    std::string_view text = first_non_empty_text(row, {"displayText", "title", "summary"});
    if (text.empty()) {
        return std::nullopt;
    }
    const std::string_view whole = trim_unicode(text);
    // Only LF ends the first line here. The second trim removes blanks left before it, and any
    // other break still inside is refused below.
    text = trim_unicode(whole.substr(0, whole.find('\n')));
    // Length is counted in UTF-16 units, not bytes: "C:\é.png" has 8 units but 9 bytes. Both
    // bounds are allowed values, so 3 and 520 pass.
    const std::size_t units = utf16_length(text);
    if (units < kRowsMinPathUnits || units > kRowsMaxPathUnits || contains_line_break(text)) {
        return std::nullopt;
    }
    // A drive or network path is settled here, with no attempt at a Linux path. Later lines do not
    // matter in this case: "C:\a.png" followed by a second line still gives "C:\a.png".
    if (names_local_location(text)) {
        return is_local_image_text(text) ? std::optional<std::string>(text) : std::nullopt;
    }
    if (contains_line_break(whole)) {
        return std::nullopt;
    }
    std::optional<std::string> path = linux_path_of_text(text);
    // The check runs on the converted path, not on the text, because is_local_image_text would
    // refuse a file URL for its scheme.
    if (!path || !is_local_image_text(*path)) {
        return std::nullopt;
    }
    return path;
}

bool has_white_space_or_bom(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Char c = decode_utf8_at(text, offset);
        // U+FEFF is tested by itself, as Unicode does not count it as white space.
        if (is_unicode_whitespace(c.code_point) || c.code_point == 0xFEFF) {
            return true;
        }
        offset += c.length;
    }
    return false;
}

}  // namespace

std::string quick_paste_row_text(const Json& row) {
    // White space is collapsed first, so both the messenger replacement and the colour check work
    // on the one-line form.
    std::string text = collapse_unicode_white_space(
        first_non_empty_text(row, {"displayText", "summary", "title"}));
    // A messenger's text holds its own words for what it leaves out: drawn in the UI language.
    if (first_non_empty_text(row, {"kind"}) == "QQRichTextItem") {
        return messenger_text_in_ui_language(text);
    }
    return text;
}

std::optional<QuickPasteRowColor> quick_paste_row_color(const Json& row) {
    const std::string text = quick_paste_row_text(row);
    // Collapsing still leaves single spaces, so "rgb(1, 2, 3)" is not taken for a colour, while
    // "rgb(1,2,3)" reaches the parser.
    if (text.empty() || has_white_space_or_bom(text)) {
        return std::nullopt;
    }
    const std::optional<Rgba8> color = parse_css_color(text);
    if (!color) {
        return std::nullopt;
    }
    return QuickPasteRowColor{color->r, color->g, color->b, color->a};
}

// A row with a contentRevision is represented by that value alone, so its other members can change
// without altering the signature; a row without one is compared in full. Rows without a string id
// are left out, and of several rows with the same id the last one counts.
Json quick_paste_resource_signature(const Json& state, std::string_view foreground) {
    Json items = Json::object();
    const Json* rows = json_member(state, "items");
    if (rows != nullptr && rows->is_array()) {
        for (const Json& row : *rows) {
            const Json* id = json_member(row, "id");
            if (id == nullptr || !id->is_string()) {
                continue;
            }
            const Json* revision = json_member(row, "contentRevision");
            // Assigning an existing member replaces its value where it stands.
            items[id->get_ref<const std::string&>()] = revision != nullptr ? *revision : row;
        }
    }
    // Both members are present even when the state has no usable rows; "items" is then an empty
    // object.
    Json signature = Json::object();
    signature["foreground"] = std::string(foreground);
    signature["items"] = std::move(items);
    return signature;
}

bool is_local_image_text(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) {
        return false;
    }
    const std::string lower = ascii_lower(trimmed);
    // These addresses need no "//" and would pass the scheme test below, and a text such as
    // "data:x.png" even ends in a known extension.
    if (lower.size() >= 5 && (lower.starts_with("data:") || lower.starts_with("blob:"))) {
        return false;
    }
    if (const std::size_t scheme_end = trimmed.find("://"); scheme_end != std::string_view::npos) {
        const std::string_view scheme = trimmed.substr(0, scheme_end);
        if (!scheme.empty() && is_ascii_alpha(scheme[0]) &&
            std::ranges::all_of(scheme, is_scheme_char)) {
            return false;
        }
    }
    // The dot is searched in the last path part only, so "/a.png/readme" has no extension.
    const std::size_t slash = lower.find_last_of("/\\");
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(lower)
                                      : std::string_view(lower).substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    constexpr std::array<std::string_view, 6> kRowImageExtensions{"png", "jpg", "jpeg",
                                                                  "gif", "bmp", "webp"};
    // The name comes from the lowered copy, so "PHOTO.JPG" matches "jpg". The last dot counts:
    // "a.png.txt" gives "txt" and is refused.
    return std::ranges::find(kRowImageExtensions, name.substr(dot + 1)) !=
           kRowImageExtensions.end();
}

RowImageSource resolve_row_image_source(const Json& row) {
    const std::string_view kind = row_kind(row);
    if (kind == kRowsFileKind) {
        const std::string_view path = first_row_path(row);
        // The count must be exactly 1. A missing count gives no picture even when the first path
        // is an image, and the row then falls back to its file icon.
        if (number_member(row, "fileCount") == 1.0 && is_local_image_text(path)) {
            return LocalFileSource{std::string(path)};
        }
        return std::monostate{};
    }
    if (kind == kRowsImageKind) {
        // An image row's path is not tested for an extension: any non-blank one wins over the
        // stored image.
        if (const std::string_view path = first_row_path(row); !path.empty()) {
            return LocalFileSource{std::string(path)};
        }
        if (const std::string_view id = rows_non_empty_text(row, "id"); !id.empty()) {
            return ClipImageSource{std::string(id)};
        }
        return std::monostate{};
    }
    if (auto path = text_row_image_path(row)) {
        return LocalFileSource{std::move(*path)};
    }
    return std::monostate{};
}

std::optional<RowFileIcon> resolve_row_file_icon(const Json& row) {
    // This second test keeps picture and icon apart. Two PNG files, for example, have a fileCount
    // of 2, so no image source and an icon.
    if (row_kind(row) != kRowsFileKind ||
        !std::holds_alternative<std::monostate>(resolve_row_image_source(row))) {
        return std::nullopt;
    }
    const std::string_view path = first_row_path(row);
    if (path.empty()) {
        return std::nullopt;
    }
    return RowFileIcon{std::string(path), row_file_count(row)};
}

std::optional<RowVisualRequest> resolve_row_visual(const Json& row) {
    const RowImageSource source = resolve_row_image_source(row);
    if (const auto* clip = std::get_if<ClipImageSource>(&source)) {
        // Must be the key load_row_resources stores the picture under, or the renderer asks for an
        // entry that was not filled.
        return RowVisualRequest{RowVisualRequest::Kind::Image,
                                std::string(kClipImageKeyPrefix) + clip->item_id};
    }
    if (const auto* file = std::get_if<LocalFileSource>(&source)) {
        return RowVisualRequest{RowVisualRequest::Kind::Image, file->path};
    }
    if (auto icon = resolve_row_file_icon(row)) {
        return RowVisualRequest{RowVisualRequest::Kind::FileIcon, std::move(icon->path)};
    }
    return std::nullopt;
}

std::optional<FileRowSummary> summarize_file_row(const Json& row) {
    const std::optional<RowFileIcon> icon = resolve_row_file_icon(row);
    if (!icon) {
        return std::nullopt;
    }
    const std::size_t slash = icon->path.find_last_of("\\/");
    // For "C:\docs\a.txt" the last separator is at 7, so the name starts at 8 and is "a.txt".
    return FileRowSummary{slash == std::string::npos ? icon->path : icon->path.substr(slash + 1),
                          icon->file_count};
}

std::string build_preview_text(const Json& detail, const Json& row) {
    // A step row whose previewText is missing or empty goes on to the detail like any other row.
    if (row_kind(row) == kRowsStepKind) {
        const Json* presentation = json_member(row, "stepPresentation");
        if (presentation != nullptr && presentation->is_object()) {
            if (const std::string_view text = rows_non_empty_text(*presentation, "previewText");
                !text.empty()) {
                return std::string(text);
            }
        }
    }
    if (const std::string_view text = first_non_empty_text(detail, {"bodyText", "summary"});
        !text.empty()) {
        return std::string(text);
    }
    return std::string(first_non_empty_text(row, {"displayText", "summary", "title"}));
}

float quick_paste_list_height(const Json& rows, std::uint64_t active_index) {
    if (!rows.is_array() || rows.empty()) {
        return 0;
    }
    const std::size_t count = rows.size();
    const std::size_t shown = std::min(count, kRowsInView);
    // The test before the subtraction keeps the unsigned value from wrapping: an active index of
    // 0, 1 or 2 gives 0.
    const std::uint64_t above =
        active_index > kRowsContextAbove ? active_index - kRowsContextAbove : 0;
    // With 20 rows and index 10 the view starts at 8 and covers rows 8 to 15. Index 19 would start
    // at 17, which is held to 20 - 8 = 12 so that eight rows remain.
    const std::size_t start =
        static_cast<std::size_t>(std::min<std::uint64_t>(above, count - shown));
    float height = 0;
    for (std::size_t i = start; i < start + shown; ++i) {
        const Json& row = rows[i];
        // Only rows in view are resolved, so the cost does not grow with the list. The colour test
        // comes last because it applies only to rows with neither image nor file icon.
        if (!std::holds_alternative<std::monostate>(resolve_row_image_source(row))) {
            height += kImageRowHeight;
        } else if (summarize_file_row(row)) {
            height += kFileRowHeight;
        } else if (quick_paste_row_color(row)) {
            height += kColorRowHeight;
        } else {
            height += kTextRowHeight;
        }
    }
    return height;
}

}  // namespace qm
