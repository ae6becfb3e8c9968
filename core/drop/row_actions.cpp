#include "core/drop/row_actions.h"

#include <algorithm>
#include <array>

#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kImageKind = "ImageClipItem";
constexpr std::string_view kFileKind = "FileClipItem";
constexpr std::string_view kLinkKind = "LinkClipItem";
constexpr std::string_view kEllipsis = "\u2026";
// The longest local path taken, in UTF-16 units (the system's path limit).
constexpr std::size_t kMaxLocalPathUnits = 520;

bool is_closing_punctuation(char c) {
    return std::string_view(">]}!)?,.:;").find(c) != std::string_view::npos;
}

std::string_view strip_closing_punctuation(std::string_view text) {
    while (!text.empty() && is_closing_punctuation(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string backslashed(std::string_view text) {
    return replace_all(text, "/", "\\");
}

bool ends_link(char32_t c) {
    return is_unicode_whitespace(c) || c == '\v' || c == '\f' || c == '"' || c == '\'' ||
           c == '<' || c == '>';
}

const std::string& first_non_empty(const std::string& a, const std::string& b,
                                   const std::string& c) {
    if (!a.empty()) {
        return a;
    }
    if (!b.empty()) {
        return b;
    }
    return c;
}

RowAction open_action(std::string target, std::string_view kind) {
    return RowAction{.kind = std::string(kRowActionOpen),
                     .open_target = std::move(target),
                     .open_target_kind = std::string(kind)};
}

}  // namespace

bool has_no_whitespace(std::string_view text, std::size_t length) {
    if (length == 0) {
        return false;
    }
    const std::string_view head = text.substr(0, length);
    for (std::size_t offset = 0; offset < head.size();) {
        const Utf8Char c = decode_utf8_at(head, offset);
        if (is_unicode_whitespace(c.code_point)) {
            return false;
        }
        offset += c.length;
    }
    return true;
}

std::optional<std::size_t> first_path_separator(std::string_view text) {
    const auto found = text.find_first_of("\\/");
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    return found;
}

std::string row_primary_text(const QuickPasteRowFields& row) {
    std::string_view text = trim_unicode(first_non_empty(row.display_text, row.title, row.summary));
    if (const auto line_end = text.find('\n'); line_end != std::string_view::npos) {
        text = text.substr(0, line_end);
        if (text.ends_with('\r')) {
            text.remove_suffix(1);
        }
    }
    return std::string(trim_unicode(text));
}

std::string row_preview_text(const QuickPasteRowFields& row) {
    return collapse_unicode_white_space(first_non_empty(row.display_text, row.summary, row.title));
}

std::optional<std::string> extract_local_path(std::string_view text) {
    text = strip_closing_punctuation(trim_unicode(text));
    if (text.size() < 2) {
        return std::nullopt;
    }
    if (text.starts_with("~/") || text.starts_with("~\\")) {
        return std::string(text);
    }
    if (text.size() == 2 || utf16_length(text) > kMaxLocalPathUnits) {
        return std::nullopt;
    }
    for (const std::string_view breaker : {"\n", "\r", "\u2028", "\u2029"}) {
        if (text.find(breaker) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (has_drive_root(text)) {
        return backslashed(text);
    }
    if (text.starts_with("\\\\")) {
        const std::string_view rest = text.substr(2);
        const std::optional<std::size_t> separator = first_path_separator(rest);
        if (separator && has_no_whitespace(rest, *separator)) {
            return backslashed(text);
        }
    }
    return std::nullopt;
}

bool is_local_image_path(std::string_view text) {
    const std::string lower = ascii_lower(trim_unicode(text));
    if (lower.find("://") != std::string::npos) {
        return false;
    }
    if (lower.size() >= 5 && (lower.starts_with("data:") || lower.starts_with("blob:"))) {
        return false;
    }
    const auto slash = lower.find_last_of("/\\");
    const std::string_view segment = slash == std::string::npos
                                         ? std::string_view(lower)
                                         : std::string_view(lower).substr(slash + 1);
    const auto dot = segment.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view extension = segment.substr(dot + 1);
    constexpr std::array<std::string_view, 6> kImageExtensions{"png", "jpg", "jpeg",
                                                               "gif", "bmp", "webp"};
    return std::ranges::find(kImageExtensions, extension) != kImageExtensions.end();
}

std::optional<std::string> first_web_link(std::string_view text) {
    const std::string lower = ascii_lower(text);
    std::size_t start = std::string::npos;
    for (const std::string_view marker : {"http://", "https://", "www."}) {
        start = std::min(start, lower.find(marker));
    }
    if (start == std::string::npos) {
        return std::nullopt;
    }
    std::size_t end = start;
    while (end < text.size()) {
        const Utf8Char c = decode_utf8_at(text, end);
        if (ends_link(c.code_point)) {
            break;
        }
        end += c.length;
    }
    std::string link(strip_closing_punctuation(trim_unicode(text.substr(start, end - start))));
    if (starts_with_ascii_ci(link, "www.")) {
        link.insert(0, "https://");
    }
    const auto scheme_end = link.find("://");
    if (scheme_end == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view after = std::string_view(link).substr(scheme_end + 3);
    const std::string_view host = after.substr(0, after.find_first_of("#/?"));
    if (host.empty() || host.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    return link;
}

bool is_row_pinnable(const QuickPasteRowFields& row) {
    if (row.kind == kImageKind) {
        return true;
    }
    if (row.kind == kFileKind) {
        return row.file_count == 1 && !row.file_paths.empty() &&
               is_local_image_path(row.file_paths.front());
    }
    const std::string text = row_primary_text(row);
    return extract_local_path(text).has_value() && !text.starts_with('~') &&
           is_local_image_path(text);
}

std::optional<RowAction> row_open_target(const QuickPasteRowFields& row) {
    if (row.kind == kFileKind || row.kind == kImageKind) {
        if (row.file_paths.empty()) {
            return std::nullopt;
        }
        const std::string_view path = trim_unicode(row.file_paths.front());
        if (path.empty()) {
            return std::nullopt;
        }
        return open_action(std::string(path), kOpenTargetPath);
    }
    if (row.kind == kLinkKind) {
        for (const std::string* text : {&row.summary, &row.display_text, &row.title}) {
            if (auto link = first_web_link(*text)) {
                return open_action(std::move(*link), kOpenTargetUri);
            }
        }
    }
    const std::string text = row_primary_text(row);
    if (auto path = extract_local_path(text)) {
        return open_action(std::move(*path), kOpenTargetPath);
    }
    if (auto link = first_web_link(text)) {
        return open_action(std::move(*link), kOpenTargetUri);
    }
    return std::nullopt;
}

std::vector<RowActionEntry> resolve_overlay_row_actions(
    const QuickPasteRowFields& row, std::optional<std::string_view> pin_provider) {
    std::vector<RowAction> actions;
    if (pin_provider && (*pin_provider == "snipaste" || *pin_provider == "pixpin") &&
        is_row_pinnable(row)) {
        actions.push_back(RowAction{.kind = std::string(kRowActionPin),
                                    .pin_provider = std::string(*pin_provider)});
    }
    if (row.kind != kFileKind && row.kind != kImageKind) {
        const std::string preview = row_preview_text(row);
        if (!preview.empty() && preview != kEllipsis) {
            actions.push_back(RowAction{.kind = std::string(kRowActionSimulate)});
        }
    }
    if (auto open = row_open_target(row)) {
        actions.push_back(std::move(*open));
    }
    std::vector<RowActionEntry> entries;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        entries.push_back(RowActionEntry{std::move(actions[i]), i + 1});
    }
    return entries;
}

ConfiguredRowActions::ConfiguredRowActions(std::vector<std::string> configured,
                                           std::vector<RowActionEntry> defaults)
    : configured_(std::move(configured)), defaults_(std::move(defaults)) {}

std::optional<RowActionEntry> ConfiguredRowActions::next_configured_row_action() {
    while (slot_ < configured_.size()) {
        const std::size_t j = slot_++;
        const std::string id = ascii_lower(trim_unicode(configured_[j]));
        const auto with_kind = [&](std::string_view kind) -> const RowActionEntry* {
            const auto found = std::ranges::find_if(
                defaults_, [&](const RowActionEntry& entry) { return entry.action.kind == kind; });
            return found == defaults_.end() ? nullptr : &*found;
        };
        const RowActionEntry* chosen = nullptr;
        if (id == "none") {
            chosen = nullptr;
        } else if (id == kRowActionSimulate) {
            chosen = with_kind(kRowActionSimulate);
        } else if (id == kRowActionOpen) {
            chosen = with_kind(kRowActionOpen);
        } else if (defaults_.size() > j) {
            chosen = &defaults_[j];
        }
        if (chosen != nullptr) {
            return RowActionEntry{chosen->action, j + 1};
        }
    }
    return std::nullopt;
}

std::vector<RowActionEntry> resolve_row_actions(const QuickPasteRowFields& row,
                                                std::optional<std::string_view> pin_provider,
                                                std::string_view shortcut1_action,
                                                std::string_view shortcut2_action) {
    ConfiguredRowActions configured({std::string(shortcut1_action), std::string(shortcut2_action)},
                                    resolve_overlay_row_actions(row, pin_provider));
    std::vector<RowActionEntry> result;
    while (auto entry = configured.next_configured_row_action()) {
        result.push_back(std::move(*entry));
    }
    return result;
}

}  // namespace qm
