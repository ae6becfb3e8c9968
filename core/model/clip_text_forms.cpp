#include "core/model/clip_text_forms.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/launcher/steps/action_steps_summary.h"
#include "core/model/launcher_action_data.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kFavoriteText = "【收藏夹】";
constexpr std::string_view kEllipsis = "…";

std::string_view or_empty(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view();
}

bool present_and_not_blank(const std::optional<std::string>& text) {
    return text && !is_blank(*text);
}

// HTML for both rich kinds, or the messenger rich text for the messenger kind.
bool has_rich_content(const ClipRecord& record) {
    return present_and_not_blank(record.html_data) ||
           (record.kind == ClipKind::QQRichTextItem && present_and_not_blank(record.qq_rich_text));
}

// The first line of a text: up to the first line feed, carriage returns at its end removed.
std::string_view first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    while (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<std::string> canonical_path(std::string_view path) {
    const std::optional<std::filesystem::path> file = file_system_path(path);
    if (!file) {
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(*file, error);
    if (error) {
        return std::nullopt;
    }
    return to_valid_utf8(canonical.native());
}

std::string rich_identity_key(const ClipRecord& record) {
    const std::string kind(clip_kind_name(record.kind));
    if (!has_rich_content(record)) {
        return "rich:" + kind + ":unknown:" + record.id;
    }
    std::string content;
    JsonWriter writer(content);
    writer.begin_array()
        .string(normalize_clip_text(record.body_text))
        .optional_string(record.html_data)
        .optional_string(record.html_source_url)
        .optional_string(record.qq_rich_text)
        .end_array();
    return "rich:" + kind + ":" + text_content_hash(content);
}

std::string image_identity_key(const ClipRecord& record) {
    const std::string_view perceptual = trim_unicode(record.perceptual_hash);
    if (!perceptual.empty()) {
        return "image:phash:" + std::string(perceptual);
    }
    if (!record.content_hash.empty()) {
        return "image:hash:" + std::string(trim_unicode(record.content_hash));
    }
    return "image:path:" + normalize_clip_path(record.image_path);
}

// The normalised non-blank paths of a file clip, sorted by their bytes.
std::vector<std::string> normalized_file_paths(const ClipRecord& record) {
    std::vector<std::string> paths;
    for (const std::string& path : record.file_paths) {
        if (!is_blank(path)) {
            paths.push_back(normalize_clip_path(path));
        }
    }
    std::ranges::sort(paths);
    return paths;
}

std::string file_identity_key(const std::vector<std::string>& normalized_paths) {
    return "file:FileClipItem:" + join(normalized_paths, "|");
}

std::optional<std::string> launcher_action_id(const ClipRecord& record) {
    Expected<std::string, std::string> id = parse_launcher_action_id(or_empty(record.body_text));
    if (!id) {
        return std::nullopt;
    }
    return std::move(*id);
}

// Windows file systems ignore letter case, so file clips that name the same Windows paths in
// another case are the same; Linux paths differ by case, so their keys must match exactly.
bool is_same_file_list(const ClipRecord& a, const ClipRecord& b) {
    if (a.file_paths == b.file_paths) {
        return true;
    }
    const std::vector<std::string> paths_a = normalized_file_paths(a);
    const std::vector<std::string> paths_b = normalized_file_paths(b);
    const std::string key_a = file_identity_key(paths_a);
    const std::string key_b = file_identity_key(paths_b);
    if (key_a == key_b) {
        return true;
    }
    const auto windows_style = [](const std::vector<std::string>& paths) {
        return std::ranges::all_of(
            paths, [](const std::string& path) { return is_windows_style_path(path); });
    };
    return windows_style(paths_a) && windows_style(paths_b) && equals_ascii_ci(key_a, key_b);
}

}  // namespace

std::string clip_item_plain_text(const ClipRecord& record) {
    switch (record.kind) {
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            return std::string(or_empty(record.body_text));
        case ClipKind::ImageClipItem:
            return std::string(or_empty(record.image_path));
        case ClipKind::FileClipItem:
            return join(record.file_paths, ",");
        case ClipKind::LinkClipItem:
            return std::string(or_empty(record.title)) + "\r\n" +
                   std::string(or_empty(record.body_text));
        case ClipKind::CmdClipItem:
            return std::string(kCommandItemText);
        case ClipKind::StepClipItem:
            return extract_step_preview_text(or_empty(record.body_text));
        case ClipKind::ActionClipItem:
            return "动作：" + resolve_action_clip_title(record) + "\r\n参数：" +
                   record.execute_param + "\r\n";
        case ClipKind::FavoriteClipItem:
            return std::string(kFavoriteText);
    }
    return {};
}

std::string derive_clip_primary_text(const ClipRecord& record) {
    switch (record.kind) {
        case ClipKind::ImageClipItem:
            return std::string(or_empty(record.image_path));
        case ClipKind::FileClipItem:
            return record.file_paths.empty() ? std::string()
                                             : path_file_name(record.file_paths.front());
        case ClipKind::LinkClipItem:
            if (record.title && !record.title->empty()) {
                return *record.title;
            }
            return clip_item_plain_text(record);
        case ClipKind::CmdClipItem:
            return std::string(kCommandItemText);
        case ClipKind::ActionClipItem: {
            std::string text = resolve_action_clip_title(record);
            if (!record.execute_param.empty()) {
                text += ':';
                text += first_line(record.execute_param);
            }
            return text;
        }
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
        case ClipKind::StepClipItem:
        case ClipKind::FavoriteClipItem:
            return clip_item_plain_text(record);
    }
    return {};
}

std::string resolve_action_clip_title(const ClipRecord& record) {
    Expected<ActionItemData, std::string> data = parse_action_item_data(or_empty(record.body_text));
    if (data && data->title) {
        return std::move(*data->title);
    }
    return std::string(or_empty(record.title));
}

std::string extract_step_preview_text(std::string_view step_data) {
    const Json summary = summarize_action_steps(step_data);
    if (summary.is_object()) {
        const auto it = summary.find("previewText");
        if (it != summary.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
            return it->get<std::string>();
        }
    }
    return step_text_fallback_preview(step_data);
}

std::vector<std::string> non_blank_entries(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    for (const std::string& entry : entries) {
        if (!is_blank(entry)) {
            result.push_back(entry);
        }
    }
    return result;
}

std::string normalize_clip_text(std::optional<std::string_view> text) {
    if (!text) {
        return {};
    }
    std::string unified;
    unified.reserve(text->size());
    for (std::size_t i = 0; i < text->size(); ++i) {
        const char c = (*text)[i];
        if (c == '\r') {
            unified += '\n';
            if (i + 1 < text->size() && (*text)[i + 1] == '\n') {
                ++i;
            }
        } else {
            unified += c;
        }
    }
    return std::string(trim_unicode(unified));
}

std::string normalize_clip_path(std::optional<std::string_view> path) {
    const std::string_view trimmed = trim_unicode(path.value_or(std::string_view()));
    if (trimmed.empty()) {
        return {};
    }
    if (std::optional<std::string> canonical = canonical_path(trimmed)) {
        return std::move(*canonical);
    }
    std::string result(trimmed);
    if (is_windows_style_path(trimmed)) {
        std::ranges::replace(result, '/', '\\');
        while (result.ends_with('\\')) {
            result.pop_back();
        }
    } else {
        while (result.size() > 1 && result.ends_with('/')) {
            result.pop_back();
        }
    }
    return result;
}

std::string clip_identity_key(const ClipRecord& record) {
    const std::string kind(clip_kind_name(record.kind));
    switch (record.kind) {
        case ClipKind::TextClipItem:
            return "text:" + normalize_clip_text(record.body_text);
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            return rich_identity_key(record);
        case ClipKind::ImageClipItem:
            return image_identity_key(record);
        case ClipKind::FileClipItem:
            return file_identity_key(normalized_file_paths(record));
        case ClipKind::LinkClipItem:
            return "link:" + std::string(trim_unicode(or_empty(record.body_text))) + "|" +
                   normalize_clip_text(record.title);
        case ClipKind::CmdClipItem:
            return "cmd:" + normalize_clip_text(record.body_text);
        case ClipKind::ActionClipItem:
            if (std::optional<std::string> id = launcher_action_id(record)) {
                return "action:" + *id;
            }
            return "strict:" + kind + ":" + record.content_hash;
        case ClipKind::StepClipItem:
        case ClipKind::FavoriteClipItem:
            return "strict:" + kind + ":" + record.content_hash;
    }
    return "strict:" + kind + ":" + record.content_hash;
}

bool is_same_image(const ClipRecord& a, const ClipRecord& b) {
    if (!a.content_hash.empty() && !b.content_hash.empty() &&
        equals_ascii_ci(a.content_hash, b.content_hash)) {
        return true;
    }
    return !is_blank(a.perceptual_hash) && !is_blank(b.perceptual_hash) &&
           a.perceptual_hash == b.perceptual_hash;
}

bool is_same_clip_content(const ClipRecord& a, const ClipRecord& b) {
    if (a.id == b.id) {
        return true;
    }
    if (is_text_clip_kind(a.kind) && is_text_clip_kind(b.kind)) {
        if (a.kind != b.kind ||
            normalize_clip_text(a.body_text) != normalize_clip_text(b.body_text)) {
            return false;
        }
        if (a.kind == ClipKind::TextClipItem) {
            return true;
        }
        if (!has_rich_content(a) || !has_rich_content(b)) {
            return false;
        }
        return a.html_data == b.html_data && a.html_source_url == b.html_source_url &&
               a.qq_rich_text == b.qq_rich_text;
    }
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
        case ClipKind::ImageClipItem:
            return is_same_image(a, b);
        case ClipKind::FileClipItem:
            return is_same_file_list(a, b);
        case ClipKind::LinkClipItem:
            if (a.body_text == b.body_text && a.title == b.title) {
                return true;
            }
            return clip_identity_key(a) == clip_identity_key(b);
        case ClipKind::CmdClipItem:
            if (a.body_text == b.body_text) {
                return true;
            }
            return clip_identity_key(a) == clip_identity_key(b);
        case ClipKind::ActionClipItem: {
            const std::optional<std::string> id_a = launcher_action_id(a);
            const std::optional<std::string> id_b = launcher_action_id(b);
            return id_a && id_b && *id_a == *id_b;
        }
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
        case ClipKind::StepClipItem:
        case ClipKind::FavoriteClipItem:
            return false;
    }
    return false;
}

std::string truncate_with_ellipsis(std::string_view text, std::size_t max_chars) {
    const std::string_view trimmed = trim_unicode(text);
    if (scalar_count(trimmed) <= max_chars) {
        return std::string(trimmed);
    }
    return std::string(first_scalars(trimmed, max_chars)) + std::string(kEllipsis);
}

std::string item_display_title(const ClipRecord& record, std::size_t max_chars) {
    if (present_and_not_blank(record.title)) {
        return truncate_with_ellipsis(*record.title, max_chars);
    }
    switch (record.kind) {
        case ClipKind::ImageClipItem: {
            std::string name = path_file_name(or_empty(record.image_path));
            return name.empty() || !is_valid_utf8(name) ? std::string("[image]") : name;
        }
        case ClipKind::FileClipItem:
            if (record.file_paths.empty()) {
                return "[files]";
            }
            if (record.file_paths.size() == 1) {
                return record.file_paths.front();
            }
            return record.file_paths.front() + " (+" +
                   std::to_string(record.file_paths.size() - 1) + ")";
        case ClipKind::ActionClipItem:
            return truncate_with_ellipsis(derive_clip_primary_text(record), max_chars);
        default:
            return truncate_with_ellipsis(or_empty(record.body_text), max_chars);
    }
}

}  // namespace qm
