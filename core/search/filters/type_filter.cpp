#include "core/search/filters/type_filter.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/link_finder/link_finder.h"
#include "core/util/numeric.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kMaskPrefix = "mask:";

// What a name of the vocabulary selects in the per-clip test.
enum class NameTest {
    Every,  // all
    Text,   // text, HTML and messenger rich text
    Plain,  // plain text
    Rich,   // HTML and messenger rich text
    Image,
    File,
    Other,   // every kind after the messenger rich text
    Url,     // text-like and link clips whose text holds a link
    Pinned,  // star
};

// One name of the type-filter vocabulary: its mask, its canonical spelling and its clip test.
struct FilterName {
    std::string_view name;
    ClipTypeMask mask;
    std::string_view canonical;
    NameTest test;
};

constexpr std::array<FilterName, 14> kFilterNames{{
    {"all", kClipTypeAll, "all", NameTest::Every},
    {"default", kClipTypeAll, "all", NameTest::Every},
    {"text", kClipTypeText, "text", NameTest::Text},
    {"plain", kClipTypePlainText, "plaintext", NameTest::Plain},
    {"plaintext", kClipTypePlainText, "plaintext", NameTest::Plain},
    {"rich", kClipTypeRichText, "richtext", NameTest::Rich},
    {"html", kClipTypeRichText, "richtext", NameTest::Rich},
    {"richtext", kClipTypeRichText, "richtext", NameTest::Rich},
    {"image", kClipTypeImage, "image", NameTest::Image},
    {"file", kClipTypeFile, "file", NameTest::File},
    {"other", kClipTypeOther, "other", NameTest::Other},
    {"step", kClipTypeOther, "other", NameTest::Other},
    {"url", kClipTypeUrl, "url", NameTest::Url},
    // Pinned clips, whatever their kind; no bit of its own.
    {"star", kClipTypeAll, "star", NameTest::Pinned},
}};

// The vocabulary entry of a trimmed filter text, its ASCII letters compared case-blind.
const FilterName* find_filter_name(std::string_view trimmed) {
    for (const FilterName& entry : kFilterNames) {
        if (equals_ascii_ci(entry.name, trimmed)) {
            return &entry;
        }
    }
    return nullptr;
}

bool has_bit(ClipTypeMask mask, ClipTypeMask bit) {
    return (mask & bit) != 0;
}

bool is_rich_kind(ClipKind kind) {
    return kind == ClipKind::HtmlClipItem || kind == ClipKind::QQRichTextItem;
}

// Kinds after the messenger rich text: link, command, step, action and favorite clips.
bool is_other_kind(ClipKind kind) {
    return !is_text_clip_kind(kind) && kind != ClipKind::ImageClipItem &&
           kind != ClipKind::FileClipItem;
}

// The link test: a text-like or link clip whose given text holds a web link.
bool matches_url(ClipKind kind, std::optional<std::string_view> text) {
    return (is_text_clip_kind(kind) || kind == ClipKind::LinkClipItem) && text.has_value() &&
           text_contains_link(*text);
}

bool matches_mask(ClipKind kind, std::optional<std::string_view> text, ClipTypeMask mask) {
    if (mask == 0 || has_bit(mask, kClipTypeAll)) {
        return true;
    }
    if (has_bit(mask, kClipTypeText) && is_text_clip_kind(kind)) {
        return true;
    }
    if (has_bit(mask, kClipTypePlainText) && kind == ClipKind::TextClipItem) {
        return true;
    }
    if (has_bit(mask, kClipTypeRichText) && is_rich_kind(kind)) {
        return true;
    }
    if (has_bit(mask, kClipTypeImage) && kind == ClipKind::ImageClipItem) {
        return true;
    }
    if (has_bit(mask, kClipTypeFile) && kind == ClipKind::FileClipItem) {
        return true;
    }
    if (has_bit(mask, kClipTypeOther) && is_other_kind(kind)) {
        return true;
    }
    // Last: the only test that reads the text.
    return has_bit(mask, kClipTypeUrl) && matches_url(kind, text);
}

bool matches_name(ClipKind kind, bool is_top, std::optional<std::string_view> text, NameTest test) {
    switch (test) {
        case NameTest::Every:
            return true;
        case NameTest::Text:
            return is_text_clip_kind(kind);
        case NameTest::Plain:
            return kind == ClipKind::TextClipItem;
        case NameTest::Rich:
            return is_rich_kind(kind);
        case NameTest::Image:
            return kind == ClipKind::ImageClipItem;
        case NameTest::File:
            return kind == ClipKind::FileClipItem;
        case NameTest::Other:
            return is_other_kind(kind);
        case NameTest::Url:
            return matches_url(kind, text);
        case NameTest::Pinned:
            return is_top;
    }
    return true;
}

// The number after a mask prefix of a trimmed text whose prefix has already been checked.
std::optional<ClipTypeMask> parse_mask_number(std::string_view trimmed) {
    return parse_decimal<ClipTypeMask>(trimmed.substr(kMaskPrefix.size()));
}

}  // namespace

bool is_known_filter_type(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) {
        return false;
    }
    return starts_with_ascii_ci(trimmed, kMaskPrefix) || find_filter_name(trimmed) != nullptr;
}

ClipTypeMask filter_type_mask(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (starts_with_ascii_ci(trimmed, kMaskPrefix)) {
        return parse_mask_number(trimmed).value_or(kClipTypeAll);
    }
    const FilterName* entry = find_filter_name(trimmed);
    return entry != nullptr ? entry->mask : kClipTypeAll;
}

std::string filter_type_for_mask(ClipTypeMask mask) {
    switch (mask) {
        case 0:
        case kClipTypeAll:
            return "all";
        case kClipTypeText:
            return "text";
        case kClipTypeImage:
            return "image";
        case kClipTypeFile:
            return "file";
        case kClipTypeOther:
            return "other";
        case kClipTypePlainText:
            return "plaintext";
        case kClipTypeRichText:
            return "richtext";
        case kClipTypeUrl:
            return "url";
        default:
            return std::string(kMaskPrefix) + std::to_string(mask);
    }
}

std::string canonical_filter_type(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (!starts_with_ascii_ci(trimmed, kMaskPrefix)) {
        if (const FilterName* entry = find_filter_name(trimmed)) {
            return std::string(entry->canonical);
        }
    }
    return ascii_lower(trimmed);
}

std::optional<std::string> resolve_filter_type(std::optional<std::string_view> type,
                                               const ClipFilterItemDto* filter_item) {
    if (filter_item != nullptr) {
        if (!trim_unicode(filter_item->type).empty()) {
            return canonical_filter_type(filter_item->type);
        }
        if (filter_item->item_type != 0) {
            return filter_type_for_mask(filter_item->item_type);
        }
    }
    if (!type) {
        return std::nullopt;
    }
    return std::string(*type);
}

bool clip_matches_type_filter(ClipKind kind, bool is_top, std::optional<std::string_view> text,
                              std::string_view filter) {
    const std::string_view trimmed = trim_unicode(filter);
    if (trimmed.empty()) {
        return true;
    }
    // Only the all-lower and all-upper prefixes are mask forms here; "Mask:4" is read as a name
    // (an unknown one, which passes every clip).
    if (trimmed.starts_with(kMaskPrefix) || trimmed.starts_with("MASK:")) {
        if (const std::optional<ClipTypeMask> mask = parse_mask_number(trimmed)) {
            return matches_mask(kind, text, *mask);
        }
    }
    const FilterName* entry = find_filter_name(trimmed);
    return entry == nullptr || matches_name(kind, is_top, text, entry->test);
}

bool filter_selects_urls(std::string_view type_filter) {
    const std::string_view trimmed = trim_unicode(type_filter);
    if (equals_ascii_ci(trimmed, "url")) {
        return true;
    }
    if (!starts_with_ascii_ci(trimmed, kMaskPrefix)) {
        return false;
    }
    const std::optional<ClipTypeMask> mask = parse_mask_number(trimmed);
    return mask && !has_bit(*mask, kClipTypeAll) && has_bit(*mask, kClipTypeUrl);
}

}  // namespace qm
