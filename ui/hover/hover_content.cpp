/*
 * Turns a row's fields into its hover content, finds which part of a painted row the pointer is
 * over, and builds the text for a fetched detail. build_hover_content picks the row's target and
 * gathers image candidates, each tagged with an origin and index. Painted regions carry the same
 * tags, which is how new_hit leads from a rectangle back to the candidate and its target.
 * hit_test_hover_binding compares that hit with the stored one and reports only what must be acted
 * on. build_hover_detail_text stands apart and chooses a text rule by the object's kind.
 */
#include "ui/hover/hover_content.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/hover/hover_registry.h"

namespace qm {

namespace {

// The longest first line that is still tested as a path, in UTF-16 code units.
constexpr std::size_t kMaxTextPathUnits = 520;

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

// Compares exactly, so the kind must already be lowercased, as both callers do with ascii_lower.
// The same goes for is_image_kind.
bool is_file_kind(std::string_view kind) {
    return is_one_of(kind, {"file", "directory", "fileclipitem"});
}

bool is_image_kind(std::string_view kind) {
    return is_one_of(kind, {"image", "imageclipitem"});
}

HoverTarget image_source(HoverOwnerKind owner, std::string id) {
    return owner == HoverOwnerKind::history ? HoverTarget::history_image(std::move(id))
                                            : HoverTarget::favorite_image(std::move(id));
}

// The first of the texts that is not blank, untrimmed; empty when all are blank.
std::string_view first_not_blank(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts)
        if (!is_blank(text))
            return text;
    return {};
}

// Unicode white space or one of the ASCII controls 9 to 13.
bool holds_white_space(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        if (is_unicode_whitespace(c.code_point) || (c.code_point >= 9 && c.code_point <= 13))
            return true;
        // Steps at least one byte, so a decoded length of 0 can't stall the loop.
        at += std::max<std::size_t>(c.length, 1);
    }
    return false;
}

// A drive path ("C:\..." or "C:/...") or a UNC path ("\\server\..."), by its start only.
bool looks_like_windows_path(std::string_view line) {
    if (line.size() >= 3 && is_ascii_letter(static_cast<unsigned char>(line[0])) &&
        line[1] == ':' && (line[2] == '\\' || line[2] == '/'))
        return true;
    if (!line.starts_with("\\\\"))
        return false;
    // The search starts after the two leading backslashes and needs a further separator:
    // "\\server" alone is no path, "\\server\a.png" is.
    const std::size_t separator = line.find_first_of("\\/", 2);
    if (separator == std::string_view::npos)
        return false;
    // For "\\server\a.png" the separator is at 8, so the name is the 6 bytes from 2. An empty
    // name, as in "\\\a.png", or one with white space is refused, which keeps ordinary text that
    // starts with backslashes out.
    const std::string_view server = line.substr(2, separator - 2);
    return !server.empty() && !holds_white_space(server);
}

// The row's text when it is an image path on a line of its own: the first line when it is a
// drive or UNC path, or the file a whole text that is one Linux path names ("/…", "~/…", a local
// file URL); else nothing.
std::optional<std::string> text_path_of(const HoverRowFields& row) {
    // Only the first text that isn't blank is examined: a display text that is no path hides a
    // path in the title.
    const std::string_view text = first_not_blank({row.display_text, row.title, row.summary});
    if (text.empty())
        return std::nullopt;
    std::string_view line = trim_unicode(text);
    // Taken after the outer trim, so a trailing line break doesn't count, and before the cut
    // below, which would hide later lines.
    const bool one_line = line.find_first_of("\r\n") == std::string_view::npos;
    // "C:\a.png\r\nnotes" is cut at the feed to "C:\a.png\r", then loses the carriage return. Text
    // after the first line doesn't matter to a Windows path.
    const std::size_t feed = line.find('\n');
    if (feed != std::string_view::npos) {
        line = line.substr(0, feed);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
    }
    line = trim_unicode(line);
    // A carriage return left here stands inside the line, so it and the Unicode line and paragraph
    // separators mean that this is not a single line.
    if (utf16_length(line) > kMaxTextPathUnits || line.find('\r') != std::string_view::npos ||
        line.find("\u2028") != std::string_view::npos ||
        line.find("\u2029") != std::string_view::npos)
        return std::nullopt;
    // A line with a Windows start is decided here for good; it never falls through to the Linux
    // rules.
    if (looks_like_windows_path(line))
        return is_hover_image_path(line) ? std::optional<std::string>(line) : std::nullopt;
    if (!one_line || utf16_length(line) < 3)
        return std::nullopt;
    std::optional<std::string> path = linux_path_of_text(line);
    // The extension is tested on the converted path, not on the line: is_hover_image_path refuses
    // anything with "://", so a file URL would fail in its raw form.
    if (!path || !is_hover_image_path(*path))
        return std::nullopt;
    return path;
}

// The member's string, or nothing when it is missing or not a string.
const std::string* string_member(const Json& object, std::string_view name) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return nullptr;
    return &found->get_ref<const std::string&>();
}

// The member's string when it is one and not blank.
const std::string* not_blank_member(const Json& object, std::string_view name) {
    const std::string* value = string_member(object, name);
    return value != nullptr && !is_blank(*value) ? value : nullptr;
}

// The member's string when it is one and not empty.
const std::string* not_empty_member(const Json& object, std::string_view name) {
    const std::string* value = string_member(object, name);
    return value != nullptr && !value->empty() ? value : nullptr;
}

// The first of "bodyText", "displayText", "summary", "title" that is a string, even empty.
std::string body_text(const Json& object) {
    for (const std::string_view name : {"bodyText", "displayText", "summary", "title"})
        if (const std::string* value = string_member(object, name))
            return *value;
    return {};
}

std::string file_list_text(const Json& object) {
    const auto paths = object.find("filePaths");
    // The summary stands in only for a missing, mistyped or empty list. A list with entries but no
    // strings among them gives an empty text.
    if (paths == object.end() || !paths->is_array() || paths->empty())
        return pick_hover_summary_text(object);
    std::string text;
    // A flag rather than a test for empty text, so an empty first path still gets its line: "" and
    // "b" give "\nb".
    bool first = true;
    for (const Json& path : *paths) {
        if (!path.is_string())
            continue;
        if (!first)
            text += '\n';
        text += path.get_ref<const std::string&>();
        first = false;
    }
    return text;
}

// One line of a step list, or nothing for an element without a head.
std::optional<std::string> step_line(const Json& element) {
    if (const std::string* display = not_blank_member(element, "displayText"))
        return *display;
    // The head is the title, or the summary when the title is blank. A suffix is appended with no
    // separator and wins over the summary: title "Copy" with suffix " (2)" gives "Copy (2)".
    const std::string* head = not_blank_member(element, "title");
    if (head == nullptr)
        head = not_blank_member(element, "summary");
    if (head == nullptr)
        return std::nullopt;
    if (const std::string* suffix = not_empty_member(element, "summarySuffix"))
        return *head + *suffix;
    // Title "Copy" and summary "3 files" give "Copy: 3 files". When the summary itself became the
    // head the two are equal, and it isn't repeated.
    const std::string* summary = not_empty_member(element, "summary");
    if (summary != nullptr && *summary != *head)
        return *head + ": " + *summary;
    return *head;
}

std::string step_preview_text(const Json& object) {
    // Static so that `presentation` can refer to it without copying; the lookups below then simply
    // find nothing when the member is missing or not an object.
    static const Json kEmpty = Json::object();
    const auto member = object.find("stepPresentation");
    const Json& presentation =
        member != object.end() && member->is_object() ? *member : kEmpty;
    if (const std::string* preview = not_blank_member(presentation, "previewText"))
        return *preview;
    std::vector<std::string> lines;
    const auto elements = presentation.find("previewLines");
    if (elements != presentation.end() && elements->is_array())
        for (const Json& element : *elements)
            if (auto line = step_line(element))
                lines.push_back(std::move(*line));
    // Also reached when the list has elements but none of them produced a line.
    if (lines.empty())
        return pick_hover_summary_text(object);
    return join(lines, "\n");
}

// The IEEE total order of floats as integers: negative values below -0, -0 below +0, NaNs at
// the ends by their sign.
std::int32_t total_order_key(float value) {
    auto bits = std::bit_cast<std::int32_t>(value);
    // For a negative value the shift yields all ones, then 0x7fffffff, which flips every bit but
    // the sign and reverses the order of magnitudes. -0 (0x80000000) becomes -1, just below +0,
    // which stays 0.
    bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
    return bits;
}

bool total_le(float a, float b) {
    return total_order_key(a) <= total_order_key(b);
}

// All four edges are inside: x 10 with width 20 takes in both 10 and 30. A NaN coordinate sorts
// beyond every finite edge, so it is never contained.
bool rect_contains(const HoverRect& rect, float x, float y) {
    return total_le(rect.x, x) && total_le(x, rect.x + rect.width) && total_le(rect.y, y) &&
           total_le(y, rect.y + rect.height);
}

bool region_matches(const HoverPaintedRegion& region, const HoverImageCandidate& candidate) {
    return region.origin == candidate.origin &&
           (!hover_origin_has_index(region.origin) || region.index == candidate.index);
}

HoverHit new_hit(const HoverBindingState& state, const HoverPointerEvent& event) {
    // The event's own inside flag isn't enough: the position must also lie in the part of the row
    // that was painted visibly. Between prepaint and paint there are no bounds, so the result is
    // nothing.
    if (!event.inside || !state.visible_bounds ||
        !rect_contains(*state.visible_bounds, event.x, event.y))
        return {};
    if (state.image_regions_enabled && !state.content.images.empty()) {
        // Regions are stored in paint order, so walking backwards lets the image drawn last, on
        // top, win where two overlap.
        for (auto region = state.regions.rbegin(); region != state.regions.rend(); ++region) {
            if (!rect_contains(region->rect, event.x, event.y))
                continue;
            const auto candidate =
                std::find_if(state.content.images.begin(), state.content.images.end(),
                             [&](const HoverImageCandidate& c) { return region_matches(*region, c); });
            // A region that matches no candidate is passed over, and an image beneath it or the
            // row itself can still be hit.
            if (candidate == state.content.images.end())
                continue;
            // The cast relies on the image values of HoverHitRegion equalling those of
            // HoverImageOrigin; change both enums together. The rectangle is the region's clipped
            // one, which hit_still_painted later looks for.
            return HoverHit{.region = static_cast<HoverHitRegion>(candidate->origin),
                            .index = candidate->index,
                            .target = clone_hover_target(candidate->source),
                            .rect = region->rect};
        }
    }
    return HoverHit{.region = HoverHitRegion::whole_row,
                    .index = 0,
                    .target = clone_hover_target(state.content.target),
                    .rect = *state.visible_bounds};
}

}  // namespace

HoverTarget HoverTarget::history_image(std::string id, std::string caption) {
    // The braces fill kind, value and caption by position. Both texts are strings, so swapping
    // those members in the struct would still compile and mix them up.
    return {Kind::history_image, std::move(id), std::move(caption)};
}
HoverTarget HoverTarget::favorite_image(std::string id, std::string caption) {
    return {Kind::favorite_image, std::move(id), std::move(caption)};
}
HoverTarget HoverTarget::local_image(std::string path, std::string caption) {
    return {Kind::local_image, std::move(path), std::move(caption)};
}
HoverTarget HoverTarget::text(std::string text) {
    return {Kind::text, std::move(text), {}};
}
HoverTarget HoverTarget::history_item(std::string id) {
    return {Kind::history_item, std::move(id), {}};
}
HoverTarget HoverTarget::favorite_item(std::string id) {
    return {Kind::favorite_item, std::move(id), {}};
}

bool HoverTarget::is_image() const {
    return kind == Kind::history_image || kind == Kind::favorite_image ||
           kind == Kind::local_image;
}

HoverTarget clone_hover_target(const HoverTarget& target) {
    return target;
}

// Not defaulted because the index must be ignored for origins that carry none; bind_hover_target
// depends on this through the content comparison.
bool HoverImageCandidate::operator==(const HoverImageCandidate& other) const {
    return origin == other.origin && (!hover_origin_has_index(origin) || index == other.index) &&
           source == other.source;
}

// Nothing is copied: the views and spans point into `row`, which must outlive the result and stay
// unmodified while it is used.
HoverRowFields hover_row_fields(const ClipboardItemDto& row) {
    return {.id = row.id,
            .kind = row.kind,
            .title = row.title,
            .summary = row.summary,
            .display_text = row.display_text,
            .file_paths = row.file_paths,
            .im_rich_segments = row.im_rich_segments};
}

bool is_hover_image_path(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty() || trimmed.find("://") != std::string_view::npos)
        return false;
    const std::string lower = ascii_lower(trimmed);
    if (lower.size() >= 5 && (lower.starts_with("data:") || lower.starts_with("blob:")))
        return false;
    // Only the part after the last separator is searched for a dot, so the folder name in
    // "C:\shots.png\readme" doesn't count.
    const std::size_t separator = lower.find_last_of("\\/");
    const std::string_view name = separator == std::string::npos
                                      ? std::string_view(lower)
                                      : std::string_view(lower).substr(separator + 1);
    const std::size_t dot = name.rfind('.');
    // "photo." has nothing after its dot and is refused; ".png" passes, since the part before the
    // dot isn't looked at.
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return false;
    return is_one_of(name.substr(dot + 1), {"png", "jpg", "jpeg", "gif", "bmp", "webp"});
}

HoverContent build_hover_content(HoverOwnerKind owner, const HoverRowFields& row) {
    HoverContent content;
    // An item target needs an id to fetch by. Without one the row's own text is shown, which may
    // be empty when all three texts are blank.
    if (!row.id.empty())
        content.target = owner == HoverOwnerKind::history
                             ? HoverTarget::history_item(std::string(row.id))
                             : HoverTarget::favorite_item(std::string(row.id));
    else
        content.target =
            HoverTarget::text(std::string(first_not_blank({row.summary, row.title, row.display_text})));

    const std::string kind = ascii_lower(row.kind);
    // An image row without an id gets no candidate, as there would be nothing to look the image up
    // by.
    if (is_image_kind(kind) && !row.id.empty())
        content.images.push_back({.source = image_source(owner, std::string(row.id)),
                                  .origin = HoverImageOrigin::item_image,
                                  .index = 0});
    // The index is the position in the full list, not among the images: {"a.txt", "b.png"} gives
    // one candidate with index 1. Whoever records the painted region must count the same way.
    if (is_file_kind(kind))
        for (std::size_t index = 0; index < row.file_paths.size(); ++index)
            if (is_hover_image_path(row.file_paths[index]))
                content.images.push_back({.source = HoverTarget::local_image(row.file_paths[index]),
                                          .origin = HoverImageOrigin::file_path,
                                          .index = index});
    // Runs for rows of every kind, so one row can mix these with other candidates. Here, too, the
    // index counts the segments that are skipped.
    for (std::size_t index = 0; index < row.im_rich_segments.size(); ++index) {
        const Json& segment = row.im_rich_segments[index];
        // The segment's kind is compared as it stands, so "Image" doesn't match, whereas the row's
        // kind was lowercased first.
        const std::string* segment_kind = string_member(segment, "kind");
        const std::string* path = string_member(segment, "path");
        if (segment_kind != nullptr && *segment_kind == "image" && path != nullptr &&
            is_hover_image_path(*path))
            content.images.push_back({.source = HoverTarget::local_image(*path),
                                      .origin = HoverImageOrigin::rich_segment,
                                      .index = index});
    }
    // File and image rows are left out, so a path in their title or summary adds no further
    // candidate.
    if (!is_file_kind(kind) && !is_image_kind(kind))
        if (auto path = text_path_of(row))
            content.images.push_back({.source = HoverTarget::local_image(std::move(*path)),
                                      .origin = HoverImageOrigin::text_path,
                                      .index = 0});
    // Kept whole because content equality includes them: a changed segment that is no image still
    // makes bind_hover_target replace the binding.
    content.rich_segments.assign(row.im_rich_segments.begin(), row.im_rich_segments.end());
    return content;
}

std::string pick_hover_summary_text(const Json& object) {
    for (const std::string_view name : {"summary", "title", "displayText"})
        if (const std::string* value = not_blank_member(object, name))
            return *value;
    return {};
}

std::string build_hover_detail_text(const Json& object) {
    if (!object.is_object())
        return {};
    // A missing kind, one that isn't a string and an empty one all end up as the body text rule.
    const std::string* kind_member = string_member(object, "kind");
    const std::string kind = kind_member != nullptr ? ascii_lower(*kind_member) : std::string();
    if (kind.empty())
        return body_text(object);
    if (is_file_kind(kind))
        return file_list_text(object);
    if (is_one_of(kind, {"step", "stepclipitem", "ulvoranactionsteps"}))
        return step_preview_text(object);
    // Same rule as for no kind at all: the full body is preferred, whereas an unknown kind gets
    // only the short summary text below.
    if (is_one_of(kind, {"text", "html", "qqrichtext", "textclipitem", "htmlclipitem",
                         "qqrichtextitem"}))
        return body_text(object);
    return pick_hover_summary_text(object);
}

bool hover_hit_equals(const HoverHit& a, const HoverHit& b) {
    if ((a.region == HoverHitRegion::whole_row) != (b.region == HoverHitRegion::whole_row))
        return false;
    if (a.region != b.region)
        return false;
    if ((a.region == HoverHitRegion::file_path || a.region == HoverHitRegion::rich_segment) &&
        a.index != b.index)
        return false;
    // The same target at another place is a different hit, so its request is made again with the
    // new rectangle.
    if (!(a.rect == b.rect))
        return false;
    return a.target == b.target;
}

std::optional<HoverHitChange> hit_test_hover_binding(HoverBindingState& state,
                                                     std::uint64_t generation,
                                                     const HoverPointerEvent& event,
                                                     const HoverOwner* owner) {
    // Returns before touching the state, so an event from an older frame can't overwrite the
    // current hit.
    if (state.retired || generation != state.generation)
        return std::nullopt;
    HoverHit hit = new_hit(state, event);
    const bool hit_none = hit.region == HoverHitRegion::nothing;
    const bool current_none = state.current.region == HoverHitRegion::nothing;
    const bool same = (hit_none && current_none) ||
                      (!hit_none && !current_none && hover_hit_equals(hit, state.current));
    // An unchanged hit is reported again only when a held ticket's owner is no longer current,
    // which lets apply_hover_event replace that ticket. A null owner means no ticket is held, and
    // then an unchanged hit stays silent.
    if (same && (owner == nullptr || owner->is_current()))
        return std::nullopt;
    // Stored before the change is returned, because apply_hover_event accepts a change only while
    // its hit equals the current one. The copy comes first, as the next line moves from `hit`.
    state.current = hit;
    return HoverHitChange{.hit = std::move(hit), .generation = generation};
}

}  // namespace qm
