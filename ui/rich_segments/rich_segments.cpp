#include "ui/rich_segments/rich_segments.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace qm {
namespace {

// Records hold a short rich text; more elements than this are never shown.
constexpr std::size_t kMaxSegments = 12;

// The messenger's own words for what its text leaves out, as it stores them: a picture, a file,
// an emoticon. They are drawn in the UI language; the stored segments keep them as they are.
struct PlaceholderWord {
    std::string_view chinese;
    std::string_view english;
};
constexpr PlaceholderWord kImageWord{"[图片]", "[Image]"};
constexpr PlaceholderWord kFileWord{"[文件]", "[File]"};
constexpr PlaceholderWord kEmojiWord{"[表情]", "[Emoji]"};

std::string shown(const PlaceholderWord& word) {
    return process_ui_string(word.chinese, word.english);
}

// A placeholder's stored text as drawn: one of the messenger's words in the UI language, any
// other text as it is.
std::string shown_placeholder(std::string_view stored) {
    for (const PlaceholderWord& word : {kImageWord, kFileWord, kEmojiWord}) {
        if (stored == word.chinese) {
            return shown(word);
        }
    }
    return std::string(stored);
}

// A URL scheme: an ASCII letter, then ASCII letters, digits, "+", "-" or ".".
bool is_url_scheme(std::string_view text) {
    if (text.empty() || !is_ascii_letter(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    return std::ranges::all_of(text, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return is_ascii_letter(u) || is_ascii_digit(u) || c == '+' || c == '-' || c == '.';
    });
}

std::string_view last_path_component(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// A string member of the element, or an empty text when it is absent or not a string.
std::string_view string_member(const Json& element, std::string_view name) {
    const auto found = element.find(name);
    if (found == element.end() || !found->is_string()) {
        return {};
    }
    return found->get_ref<const std::string&>();
}

std::optional<ImRichDisplaySegment> read_segment(const Json& element) {
    if (!element.is_object()) {
        return std::nullopt;  // a text element with an empty text, which is dropped
    }
    const std::string_view kind = string_member(element, "kind");
    const std::string_view text = string_member(element, "text");
    if (kind == "image") {
        const std::string_view path = trim_unicode(string_member(element, "path"));
        ImRichDisplaySegment segment{ImRichDisplayKind::Image, {}, std::nullopt};
        if (rich_segments::is_local_image_path(path)) {
            segment.path = std::string(path);
        }
        return segment;
    }
    if (kind == "file") {
        const std::string_view path = trim_unicode(string_member(element, "path"));
        const std::string_view name = last_path_component(path);
        return ImRichDisplaySegment{ImRichDisplayKind::File,
                                    name.empty() ? shown(kFileWord) : std::string(name),
                                    std::string(path)};
    }
    if (kind == "placeholder") {
        const auto found = element.find("text");
        const bool missing = found == element.end() || found->is_null();
        return ImRichDisplaySegment{ImRichDisplayKind::Placeholder,
                                    missing ? shown(kEmojiWord) : shown_placeholder(text),
                                    std::nullopt};
    }
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return ImRichDisplaySegment{ImRichDisplayKind::Text, std::string(trimmed), std::nullopt};
}

}  // namespace

std::vector<IndexedImRichSegment> parse_im_rich_segment_items(std::span<const Json> values) {
    std::vector<IndexedImRichSegment> items;
    const std::size_t count = std::min(values.size(), kMaxSegments);
    for (std::size_t index = 0; index < count; ++index) {
        if (auto segment = read_segment(values[index])) {
            items.push_back({index, std::move(*segment)});
        }
    }
    return items;
}

std::string messenger_text_in_ui_language(std::string_view stored) {
    std::string drawn;
    drawn.reserve(stored.size());
    std::size_t at = 0;
    while (at < stored.size()) {
        bool replaced = false;
        for (const PlaceholderWord& word : {kImageWord, kFileWord, kEmojiWord}) {
            if (stored.substr(at).starts_with(word.chinese)) {
                drawn += shown(word);
                at += word.chinese.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            drawn += stored[at];
            ++at;
        }
    }
    return drawn;
}

std::vector<ImRichDisplaySegment> parse_im_rich_segments(std::span<const Json> values) {
    std::vector<ImRichDisplaySegment> segments;
    for (IndexedImRichSegment& item : parse_im_rich_segment_items(values)) {
        segments.push_back(std::move(item.segment));
    }
    return segments;
}

namespace rich_segments {

bool is_local_image_path(std::string_view path) {
    const std::string lower = ascii_lower(trim_whitespace_and_bom(path));
    if (lower.empty() || lower.starts_with("data:") || lower.starts_with("blob:")) {
        return false;
    }
    const std::size_t scheme_end = lower.find("://");
    if (scheme_end != std::string::npos &&
        is_url_scheme(std::string_view(lower).substr(0, scheme_end))) {
        return false;
    }
    const std::string_view name = last_path_component(lower);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    constexpr std::array<std::string_view, 6> kImageExtensions{"png", "jpg", "jpeg",
                                                               "gif", "bmp", "webp"};
    return std::ranges::find(kImageExtensions, name.substr(dot + 1)) != kImageExtensions.end();
}

}  // namespace rich_segments

}  // namespace qm
