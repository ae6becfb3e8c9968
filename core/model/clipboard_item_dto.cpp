#include "core/model/clipboard_item_dto.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

#include "core/launcher/steps/action_steps_summary.h"
#include "core/model/clip_text_forms.h"
#include "core/model/im_rich_fields.h"
#include "core/model/launcher_action_data.h"
#include "core/search/matching/search_predicates.h"
#include "core/search/matching/text_match.h"
#include "core/util/numeric.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// A snippet keeps at most this many UTF-16 units of the text (plus the two "..." marks), and
// reaches this far before and after the hits.
constexpr std::int64_t kSnippetUnits = 200;
constexpr std::int64_t kSnippetLead = 40;
constexpr std::int64_t kSnippetTrail = 140;
constexpr std::int64_t kSnippetTailAfterLongHit = 24;
constexpr std::string_view kAsciiEllipsis = "...";
// Texts of at least this many bytes are first searched in prefixes, the first of this many.
constexpr std::size_t kPrefixSearchFrom = 32 * 1024;
constexpr std::size_t kFirstPrefixBytes = 8 * 1024;

constexpr bool is_ascii_space(unsigned char c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
}

// A text with its white space collapsed, and its length in UTF-16 units.
struct CollapsedText {
    std::string text;
    std::size_t units = 0;
};

// is_unicode_whitespace, with the characters above the last white-space one (CJK among them)
// told apart without a call.
bool is_white(char32_t code_point) {
    return code_point <= 0x3000 && is_unicode_whitespace(code_point);
}

// Trims the text and turns every inner run of white space into one space: a run is written
// only when more than white space follows it, and never at the start. What lies between the
// runs is copied whole.
CollapsedText collapse_white_space(std::string_view text) {
    CollapsedText out;
    out.text.reserve(text.size());
    constexpr std::size_t kNoWord = std::string_view::npos;
    std::size_t word = kNoWord;  // where the text since the last white space began
    bool pending_space = false;
    const auto end_word = [&](std::size_t end) {
        if (word == kNoWord) {
            return;
        }
        if (pending_space && !out.text.empty()) {
            out.text.push_back(' ');
            ++out.units;
        }
        pending_space = false;
        out.text.append(text.substr(word, end - word));
        word = kNoWord;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        bool white = false;
        if (lead < 0x80) {
            white = is_ascii_space(lead);
            if (!white) {
                ++out.units;
            }
        } else {
            const Utf8Char ch = decode_utf8_at(text, i);
            length = ch.length;
            white = is_white(ch.code_point);
            if (!white) {
                out.units += ch.code_point >= 0x10000 ? 2 : 1;
            }
        }
        if (white) {
            end_word(i);
            pending_space = true;
        } else if (word == kNoWord) {
            word = i;
        }
        i += length;
    }
    end_word(i);
    return out;
}

// Where a list row ends the text: the end of its last character that is not white space when
// the text so trimmed is not longer than kMaxRowTextUnits UTF-16 units; none when the row cuts
// it. Only the part up to the cut and the white space after it are read, whatever the text's
// length.
std::optional<std::size_t> uncut_row_text_end(std::string_view text) {
    std::size_t units = 0;
    std::size_t i = 0;
    std::size_t end = 0;
    while (i < text.size()) {
        const Utf8Char ch = decode_utf8_at(text, i);
        const std::size_t width = ch.code_point >= 0x10000 ? 2 : 1;
        if (units + width > kMaxRowTextUnits) {
            break;
        }
        units += width;
        i += ch.length;
        if (!is_white(ch.code_point)) {
            end = i;
        }
    }
    // When the text goes on, it is cut unless nothing but white space follows.
    for (std::size_t j = i; j < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, j);
        if (!is_white(ch.code_point)) {
            return std::nullopt;
        }
        j += ch.length;
    }
    return end;
}

// The primary and the plain text of text, HTML and IM rich-text clips, which both are the body:
// read in place, so that a long body is not copied. None for the other kinds.
std::optional<std::string_view> body_text_form(const ClipRecord& record) {
    switch (record.kind) {
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            return record.body_text ? std::string_view(*record.body_text) : std::string_view();
        default:
            return std::nullopt;
    }
}

// The size of the regular file at the (trimmed) path, following links; none otherwise.
std::optional<std::int64_t> regular_file_size(std::string_view path) {
    const std::optional<std::filesystem::path> file = file_system_path(trim_unicode(path));
    if (!file) {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(*file, error) || error) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(*file, error);
    if (error) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(size);
}

// The step summary when it has something to show: a non-empty "previewLines" array or a
// non-blank "previewText".
std::optional<Json> shown_step_presentation(const ClipRecord& record) {
    if (record.kind != ClipKind::StepClipItem || !record.body_text || is_blank(*record.body_text)) {
        return std::nullopt;
    }
    Json summary = summarize_action_steps(*record.body_text);
    if (!summary.is_object()) {
        return std::nullopt;
    }
    const auto lines = summary.find("previewLines");
    const auto text = summary.find("previewText");
    const bool has_lines = lines != summary.end() && lines->is_array() && !lines->empty();
    const bool has_text = text != summary.end() && text->is_string() &&
                          !is_blank(text->get_ref<const std::string&>());
    if (!has_lines && !has_text) {
        return std::nullopt;
    }
    return summary;
}

std::string preview_text_of(const Json& presentation) {
    const auto text = presentation.find("previewText");
    if (text == presentation.end() || !text->is_string()) {
        return {};
    }
    return text->get<std::string>();
}

// ---- reading a row object back ----

CoreError row_error(std::string_view key, std::string_view what) {
    return CoreError::json("clipboard item row: member \"" + std::string(key) + "\" " +
                           std::string(what));
}

CoreError wrong_type(std::string_view key, std::string_view expected, const Json& value) {
    return row_error(key,
                     "must be " + std::string(expected) + ", not " + json_type_description(value));
}

// The member, or none when missing (required members fail with the key's name).
Result<const Json*> member(const Json& object, std::string_view key, bool required) {
    const auto it = object.find(std::string(key));
    if (it == object.end()) {
        if (required) {
            return std::unexpected(row_error(key, "is missing"));
        }
        return nullptr;
    }
    return &*it;
}

Result<std::string> read_string(const Json& object, std::string_view key) {
    auto value = member(object, key, true);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!(*value)->is_string()) {
        return std::unexpected(wrong_type(key, "a string", **value));
    }
    return (*value)->get<std::string>();
}

Result<bool> read_bool(const Json& object, std::string_view key) {
    auto value = member(object, key, true);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!(*value)->is_boolean()) {
        return std::unexpected(wrong_type(key, "a boolean", **value));
    }
    return (*value)->get<bool>();
}

template <typename T>
std::string integer_expectation(const Json& value) {
    const std::string_view range = sizeof(T) == 4 ? "an integer in the 32-bit signed range"
                                                  : "an integer in the 64-bit signed range";
    // Numbers are shown as written so that an out-of-range value is recognisable.
    return "must be " + std::string(range) + ", not " +
           (value.is_number() ? value.dump() : json_type_description(value));
}

template <typename T>
Result<T> read_integer(const Json& object, std::string_view key) {
    auto value = member(object, key, true);
    if (!value) {
        return std::unexpected(value.error());
    }
    const std::optional<T> number = integer_in_range<T>(**value);
    if (!number) {
        return std::unexpected(row_error(key, integer_expectation<T>(**value)));
    }
    return *number;
}

// Missing or null: absent.
template <typename T>
Result<std::optional<T>> read_optional_integer(const Json& object, std::string_view key) {
    auto value = member(object, key, false);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr || (*value)->is_null()) {
        return std::optional<T>();
    }
    const std::optional<T> number = integer_in_range<T>(**value);
    if (!number) {
        return std::unexpected(row_error(key, integer_expectation<T>(**value)));
    }
    return number;
}

Result<std::optional<std::string>> read_optional_string(const Json& object, std::string_view key) {
    auto value = member(object, key, false);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr || (*value)->is_null()) {
        return std::optional<std::string>();
    }
    if (!(*value)->is_string()) {
        return std::unexpected(wrong_type(key, "a string or null", **value));
    }
    return std::optional<std::string>((*value)->get<std::string>());
}

Result<std::vector<std::string>> read_string_array(const Json& object, std::string_view key) {
    auto value = member(object, key, true);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!(*value)->is_array()) {
        return std::unexpected(wrong_type(key, "an array of strings", **value));
    }
    std::vector<std::string> strings;
    strings.reserve((*value)->size());
    for (const Json& element : **value) {
        if (!element.is_string()) {
            return std::unexpected(wrong_type(key, "an array of strings", element));
        }
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

Result<Instant> read_date(const Json& object, std::string_view key) {
    auto text = read_string(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    auto instant = parse_rfc3339(*text);
    if (!instant) {
        return std::unexpected(row_error(key, "holds a bad date: " + instant.error()));
    }
    return *instant;
}

Result<std::vector<HighlightHitRangeDto>> read_ranges(const Json& object, std::string_view key) {
    auto value = member(object, key, true);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!(*value)->is_array()) {
        return std::unexpected(wrong_type(key, "an array of ranges", **value));
    }
    std::vector<HighlightHitRangeDto> ranges;
    ranges.reserve((*value)->size());
    for (const Json& element : **value) {
        auto range = highlight_hit_range_from_json(element);
        if (!range) {
            return std::unexpected(row_error(key, "holds a bad range: " + range.error().detail));
        }
        ranges.push_back(*range);
    }
    return ranges;
}

Result<std::vector<Json>> read_json_array(const Json& object, std::string_view key) {
    auto value = member(object, key, true);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!(*value)->is_array()) {
        return std::unexpected(wrong_type(key, "an array", **value));
    }
    return std::vector<Json>((*value)->begin(), (*value)->end());
}

// The text with those of its match ranges that lie inside it, in their order.
HighlightedText kept_within(std::string text,
                            const std::optional<std::vector<HighlightHitRangeDto>>& ranges) {
    HighlightedText result{std::move(text), {}};
    if (!ranges) {
        return result;
    }
    const auto length = static_cast<std::int64_t>(utf16_length(result.text));
    for (const HighlightHitRangeDto& range : *ranges) {
        if (range.start >= 0 && range.start < range.end && range.end <= length) {
            result.ranges.push_back(range);
        }
    }
    return result;
}

}  // namespace

Json highlight_hit_range_to_json(const HighlightHitRangeDto& range) {
    Json object = Json::object();
    object["start"] = range.start;
    object["end"] = range.end;
    return object;
}

Result<HighlightHitRangeDto> highlight_hit_range_from_json(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(
            CoreError::json("a hit range must be an object, not " + json_type_description(value)));
    }
    HighlightHitRangeDto range{};
    for (const std::string_view key : {"start", "end"}) {
        const auto it = value.find(std::string(key));
        if (it == value.end()) {
            return std::unexpected(
                CoreError::json("a hit range needs the member \"" + std::string(key) + "\""));
        }
        const std::optional<std::int32_t> number = integer_in_range<std::int32_t>(*it);
        if (!number) {
            return std::unexpected(CoreError::json("the hit range member \"" + std::string(key) +
                                                   "\" " + integer_expectation<std::int32_t>(*it)));
        }
        (key == "start" ? range.start : range.end) = *number;
    }
    return range;
}

std::string shorten_for_list(std::string_view text) {
    const std::string_view started = trim_unicode_start(text);
    if (const std::optional<std::size_t> end = uncut_row_text_end(started)) {
        return std::string(started.substr(0, *end));
    }
    std::string shortened = utf16_slice_utf8(started, 0, kMaxRowTextUnits);
    shortened.append(kAsciiEllipsis);
    return shortened;
}

std::string file_name_of_path(std::string_view path) {
    std::string_view rest = trim_unicode(path);
    while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/')) {
        rest.remove_suffix(1);
    }
    if (rest.empty()) {
        return {};
    }
    std::string name = path_file_name(rest);
    if (!is_valid_utf8(name)) {
        return {};
    }
    return name;
}

std::string effective_item_title(std::string_view primary, std::string_view fallback) {
    if ((is_blank(primary) || equals_ascii_ci(primary, "(no title)")) && !is_blank(fallback)) {
        return std::string(fallback);
    }
    return std::string(primary);
}

HighlightedText ranges_within_text(std::string_view text, std::string_view query) {
    return kept_within(std::string(text), find_match_ranges(text, query));
}

namespace {

struct SnippetWindow {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// The window keeps kSnippetLead units before the first hit (at `a`) and up to kSnippetTrail
// after the last one (ending at `b`), never more than kSnippetUnits in all; when the hits
// themselves are longer than that, the window ends a little after the last hit so that its end
// stays visible. `total` is the text's length; it only bounds ends up to b + kSnippetUnits.
SnippetWindow snippet_window(std::int64_t a, std::int64_t b, std::int64_t total) {
    std::int64_t start = a < kSnippetLead ? 0 : a - kSnippetLead;
    std::int64_t end = std::min(total, b + kSnippetTrail);
    if (end - start > kSnippetUnits) {
        end = std::min(total, start + kSnippetUnits);
        if (start + kSnippetUnits < b) {
            end = std::min(total, b + kSnippetTailAfterLongHit);
            start = end < kSnippetUnits ? 0 : end - kSnippetUnits;
        }
    }
    return {start, end};
}

// The window [start, end) of the collapsed text, with "..." where it is cut, and the query's
// hits inside it.
HighlightedText snippet_of(std::string_view collapsed, std::int64_t start, std::int64_t end,
                           std::int64_t total, std::string_view query) {
    std::string snippet;
    if (start > 0) {
        snippet.append(kAsciiEllipsis);
    }
    append_utf16_slice_utf8(snippet, collapsed, static_cast<std::size_t>(start),
                            static_cast<std::size_t>(end));
    if (end < total) {
        snippet.append(kAsciiEllipsis);
    }
    return ranges_within_text(snippet, query);
}

// The end of the character that reaches byte `bytes` of the text, read from its start (so that
// a malformed sequence is cut where the whole text's reading cuts it).
std::size_t character_end_at_or_after(std::string_view text, std::size_t bytes) {
    std::size_t i = 0;
    while (i < text.size() && i < bytes) {
        i += decode_utf8_at(text, i).length;
    }
    return i;
}

// A long text's snippet when the query occurs in it as it is (the first thing the hit ranges
// look for) within a prefix of the text: the collapsed prefix is the start of the collapsed
// text, its first occurrence is the text's first, and with enough of the text after the hit
// the window and its "..." are those of the whole text. Prefixes grow fourfold up to half the
// text; none when no prefix settles the snippet (the whole text is then read).
std::optional<HighlightedText> snippet_from_prefix(std::string_view text, std::string_view query) {
    const std::string_view q = trim_unicode(query);
    if (q.empty() || text.size() < kPrefixSearchFrom) {
        return std::nullopt;
    }
    const FoldedPattern pattern = folded_pattern(q);
    const auto query_units = static_cast<std::int64_t>(utf16_length(q));
    for (std::size_t want = kFirstPrefixBytes; want <= text.size() / 2; want *= 4) {
        const CollapsedText prefix =
            collapse_white_space(text.substr(0, character_end_at_or_after(text, want)));
        const TextUnits units = text_units(prefix.text);
        const std::optional<std::size_t> found = find_folded_units(units.view(), pattern);
        if (!found) {
            continue;
        }
        const auto a = static_cast<std::int64_t>(*found);
        const std::int64_t b = a + query_units;
        const auto known = static_cast<std::int64_t>(prefix.units);
        if (known <= b + kSnippetUnits) {
            continue;  // too close to the prefix's end: a longer prefix decides
        }
        const auto [start, end] = snippet_window(a, b, known);
        if (end <= start) {
            return std::nullopt;
        }
        return snippet_of(prefix.text, start, end, known, query);
    }
    return std::nullopt;
}

}  // namespace

HighlightedText highlight_snippet(std::string_view text, std::string_view query) {
    if (is_blank(text)) {
        return {};
    }
    if (std::optional<HighlightedText> early = snippet_from_prefix(text, query)) {
        return std::move(*early);
    }
    CollapsedText collapsed = collapse_white_space(text);
    std::string normalised = std::move(collapsed.text);
    const auto ranges = find_match_ranges(normalised, query);
    if (!ranges) {
        return {std::move(normalised), {}};
    }
    std::int64_t s0 = 0;
    std::int64_t e0 = 0;
    if (!ranges->empty()) {
        s0 = std::ranges::min(*ranges, {}, &HighlightHitRangeDto::start).start;
        e0 = std::ranges::max(*ranges, {}, &HighlightHitRangeDto::end).end;
    }
    s0 = std::max<std::int64_t>(s0, 0);
    const auto total = static_cast<std::int64_t>(collapsed.units);
    const std::int64_t match_start = total == 0 ? 0 : std::min(s0, total - 1);
    const std::int64_t match_end = std::max(std::min(total, std::max(e0, s0 + 1)), s0 + 1);
    if (total <= kSnippetUnits) {
        return kept_within(std::move(normalised), ranges);  // the ranges of this very text
    }
    const auto [start, end] =
        snippet_window(std::min(match_start, total), std::min(match_end, total), total);
    if (end <= start) {
        return kept_within(std::move(normalised), ranges);
    }
    return snippet_of(normalised, start, end, total, query);
}

HighlightedText build_item_highlight(const ClipRecord& record, std::string_view display_text,
                                     const std::optional<std::string>& query) {
    if (!query || is_blank(*query)) {
        return {std::string(display_text), {}};
    }
    const std::string_view q = trim_unicode(*query);
    HighlightedText hit = highlight_snippet(display_text, q);
    if (!hit.ranges.empty()) {
        return hit;
    }
    // The other texts of the clip, in order; the first one with a hit is shown instead. A text
    // equal to one tried already has no hit either (the title and the plain text of a text clip
    // are its whole body), so it is not searched again.
    std::vector<std::string_view> tried;
    const auto try_candidate = [&](std::string_view candidate) -> bool {
        if (is_blank(candidate) || candidate == display_text ||
            std::ranges::find(tried, candidate) != tried.end()) {
            return false;
        }
        hit = highlight_snippet(candidate, q);
        if (hit.ranges.empty()) {
            tried.push_back(candidate);
            return false;
        }
        return true;
    };
    const std::optional<std::string_view> body = body_text_form(record);
    std::string owned_primary;
    std::string_view primary;
    if (record.title && !record.title->empty()) {
        primary = *record.title;
    } else if (body) {
        primary = *body;
    } else {
        owned_primary = derive_clip_primary_text(record);
        primary = owned_primary;
    }
    if (try_candidate(primary)) {
        return hit;
    }
    std::string owned_plain;
    std::string_view plain;
    if (body) {
        plain = *body;
    } else {
        owned_plain = clip_item_plain_text(record);
        plain = owned_plain;
    }
    if (try_candidate(plain) || try_candidate(record.description)) {
        return hit;
    }
    if (is_text_clip_kind(record.kind) && record.body_text && try_candidate(*record.body_text)) {
        return hit;
    }
    if (record.kind == ClipKind::ActionClipItem) {
        const auto data = parse_action_item_data(record.body_text.value_or(""));
        if (data && ((data->title && try_candidate(*data->title)) ||
                     (data->description && try_candidate(*data->description)))) {
            return hit;
        }
    }
    return {std::string(display_text), {}};
}

ClipboardItemDto build_clipboard_item_dto(const ClipRecord& record,
                                          const std::optional<std::string>& query) {
    ClipboardItemDto dto;
    dto.id = record.id;

    const bool untitled_image =
        record.kind == ClipKind::ImageClipItem && (!record.title || is_blank(*record.title));
    if (untitled_image) {
        const std::string name = file_name_of_path(record.image_path.value_or(""));
        dto.title = shorten_for_list(name);
        dto.summary = dto.title;
    } else if (const std::optional<std::string_view> body = body_text_form(record)) {
        dto.summary = shorten_for_list(*body);
        dto.title =
            record.title && !record.title->empty() ? shorten_for_list(*record.title) : dto.summary;
    } else {
        dto.title = shorten_for_list(record.title && !record.title->empty()
                                         ? *record.title
                                         : derive_clip_primary_text(record));
        dto.summary = shorten_for_list(clip_item_plain_text(record));
    }
    dto.display_text = effective_item_title(dto.title, dto.summary);

    dto.is_top = record.is_top;
    dto.create_time = record.create_time;
    dto.kind = std::string(clip_kind_name(record.kind));
    dto.source_process_name = record.source_process_name;
    dto.has_details = true;

    const bool has_query = query && !is_blank(*query);
    switch (record.kind) {
        case ClipKind::FileClipItem: {
            std::vector<std::string> paths = non_blank_entries(record.file_paths);
            if (has_query) {
                const std::string_view q = trim_unicode(*query);
                std::erase_if(paths, [&](const std::string& path) {
                    return !query_matches_any_text(q, std::span<const std::string>(&path, 1));
                });
            }
            dto.file_count = saturate_int32(paths.size());
            if (paths.size() > kMaxRowFilePaths) {
                paths.resize(kMaxRowFilePaths);
            }
            dto.file_paths = std::move(paths);
            break;
        }
        case ClipKind::ImageClipItem:
            if (record.image_path && !is_blank(*record.image_path)) {
                dto.file_paths = {*record.image_path};
                dto.file_count = 1;
                dto.image_size_bytes = regular_file_size(*record.image_path);
            }
            break;
        case ClipKind::QQRichTextItem:
            if (record.qq_rich_text) {
                const ImRichFamily family =
                    im_rich_origin_family(record.source_process_name, *record.qq_rich_text);
                const std::vector<ImRichSegment> elements =
                    rich_edit_segments(*record.qq_rich_text, family);
                dto.im_rich_origin = im_rich_origin_name(family);
                for (const ImRichSegment& element : take_rich_segments(elements)) {
                    dto.im_rich_segments.push_back(rich_segment_json(element));
                }
                dto.file_paths = distinct_image_segment_paths(elements);
                if (dto.file_paths.size() > kMaxRowImPaths) {
                    dto.file_paths.resize(kMaxRowImPaths);
                }
                dto.file_count = saturate_int32(dto.file_paths.size());
            }
            break;
        default:
            break;
    }

    if (is_text_clip_kind(record.kind)) {
        dto.text_length = saturate_int32(scalar_count(record.body_text.value_or("")));
    }

    dto.step_presentation = shown_step_presentation(record);
    if (dto.step_presentation) {
        const std::string preview = preview_text_of(*dto.step_presentation);
        if (!is_blank(preview)) {
            dto.summary = shorten_for_list(preview);
            dto.display_text = effective_item_title(dto.title, dto.summary);
        }
    }

    HighlightedText highlight = build_item_highlight(record, dto.display_text, query);
    dto.highlighted_text = std::move(highlight.text);
    dto.highlight_hit_ranges = std::move(highlight.ranges);
    return dto;
}

namespace {

// The row object, its members appended in their fixed order (no key is looked up). `Row` is
// the DTO, const or not: strings and arrays are moved out of one that may be taken apart.
template <typename Row>
Json row_object(Row&& dto) {
    constexpr bool kMove = !std::is_const_v<std::remove_reference_t<Row>>;
    const auto take = [](auto& field) -> decltype(auto) {
        if constexpr (kMove) {
            return std::move(field);
        } else {
            return std::as_const(field);
        }
    };
    Json ranges = Json::array();
    auto& range_list = ranges.get_ref<Json::array_t&>();
    range_list.reserve(dto.highlight_hit_ranges.size());
    for (const HighlightHitRangeDto& range : dto.highlight_hit_ranges) {
        range_list.push_back(highlight_hit_range_to_json(range));
    }

    Json object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(18);
    members.emplace_back("id", take(dto.id));
    members.emplace_back("title", take(dto.title));
    members.emplace_back("summary", take(dto.summary));
    members.emplace_back("displayText", take(dto.display_text));
    members.emplace_back("highlightedText", take(dto.highlighted_text));
    members.emplace_back("highlightHitRanges", std::move(ranges));
    members.emplace_back("fileCount", dto.file_count);
    members.emplace_back("filePaths", Json(take(dto.file_paths)));
    members.emplace_back("isTop", dto.is_top);
    members.emplace_back("createTime", format_rfc3339_utc(dto.create_time));
    members.emplace_back("kind", take(dto.kind));
    members.emplace_back("sourceProcessName", take(dto.source_process_name));
    members.emplace_back("hasDetails", dto.has_details);
    members.emplace_back("imageSizeBytes", optional_to_json(dto.image_size_bytes));
    members.emplace_back("textLength", optional_to_json(dto.text_length));
    members.emplace_back("imRichOrigin", optional_to_json(dto.im_rich_origin));
    members.emplace_back("imRichSegments", Json(take(dto.im_rich_segments)));
    members.emplace_back("stepPresentation", dto.step_presentation
                                                 ? Json(take(*dto.step_presentation))
                                                 : Json(nullptr));
    return object;
}

}  // namespace

Json clipboard_item_dto_to_json(const ClipboardItemDto& dto) {
    return row_object(dto);
}

Json clipboard_item_dto_to_json(ClipboardItemDto&& dto) {
    return row_object(std::move(dto));
}

Result<ClipboardItemDto> clipboard_item_dto_from_json(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(CoreError::json("clipboard item row must be an object, not " +
                                               json_type_description(value)));
    }
    ClipboardItemDto dto;
    // Reads each member in row order and stops at the first failure.
    std::optional<CoreError> failure;
    const auto take = [&failure](auto result, auto& field) {
        if (failure) {
            return;
        }
        if (!result) {
            failure = result.error();
            return;
        }
        field = std::move(*result);
    };
    take(read_string(value, "id"), dto.id);
    take(read_string(value, "title"), dto.title);
    take(read_string(value, "summary"), dto.summary);
    take(read_string(value, "displayText"), dto.display_text);
    take(read_string(value, "highlightedText"), dto.highlighted_text);
    take(read_ranges(value, "highlightHitRanges"), dto.highlight_hit_ranges);
    take(read_integer<std::int32_t>(value, "fileCount"), dto.file_count);
    take(read_string_array(value, "filePaths"), dto.file_paths);
    take(read_bool(value, "isTop"), dto.is_top);
    take(read_date(value, "createTime"), dto.create_time);
    take(read_string(value, "kind"), dto.kind);
    take(read_string(value, "sourceProcessName"), dto.source_process_name);
    take(read_bool(value, "hasDetails"), dto.has_details);
    take(read_optional_integer<std::int64_t>(value, "imageSizeBytes"), dto.image_size_bytes);
    take(read_optional_integer<std::int32_t>(value, "textLength"), dto.text_length);
    take(read_optional_string(value, "imRichOrigin"), dto.im_rich_origin);
    take(read_json_array(value, "imRichSegments"), dto.im_rich_segments);
    if (failure) {
        return std::unexpected(*failure);
    }
    const auto step = value.find("stepPresentation");
    if (step != value.end() && !step->is_null()) {
        dto.step_presentation = *step;
    }
    return dto;
}

void write_im_rich_origin_field(JsonWriter& writer, const std::optional<std::string>& origin) {
    writer.key("imRichOrigin").optional_string(origin);
}

void write_file_paths_field(JsonWriter& writer, const std::vector<std::string>& paths) {
    writer.key("filePaths").string_array(paths);
}

void write_image_size_bytes_field(JsonWriter& writer, std::optional<std::int64_t> size) {
    writer.key("imageSizeBytes");
    if (size) {
        writer.integer(*size);
    } else {
        writer.null();
    }
}

void write_step_presentation_field(JsonWriter& writer, const std::optional<Json>& presentation) {
    writer.key("stepPresentation");
    if (presentation) {
        writer.value(*presentation);
    } else {
        writer.null();
    }
}

void write_im_rich_segments_field(JsonWriter& writer, const std::vector<Json>& segments) {
    writer.key("imRichSegments").begin_array();
    for (const Json& segment : segments) {
        writer.value(segment);
    }
    writer.end_array();
}

std::string json_action_title(const std::optional<Json>& value) {
    if (!value || !value->is_object()) {
        return {};
    }
    const auto it = value->find("actionTitle");
    if (it == value->end() || !it->is_string()) {
        return {};
    }
    return it->get<std::string>();
}

}  // namespace qm
