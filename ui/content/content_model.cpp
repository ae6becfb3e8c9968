#include "ui/content/content_model.h"

#include <algorithm>
#include <unordered_set>

#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kFileKind = "FileClipItem";
constexpr std::string_view kImageKind = "ImageClipItem";
constexpr std::string_view kStepKind = "StepClipItem";
constexpr std::string_view kRichTextKind = "QQRichTextItem";

// The label of a step row that has neither a title nor a display text.
constexpr std::string_view kUntitledStep = "—";

// Shortest and longest single path, in UTF-16 code units.
constexpr std::size_t kMinSinglePathUnits = 3;
constexpr std::size_t kMaxSinglePathUnits = 520;

// The part after the last "\" or "/" (the whole text when there is none).
std::string_view last_component(std::string_view path) {
    const std::size_t at = path.find_last_of("\\/");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string_view first_line(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

bool holds_line_break(std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        return true;
    }
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    return text.find("\xE2\x80\xA8") != std::string_view::npos ||
           text.find("\xE2\x80\xA9") != std::string_view::npos;
}

// "\\" + a server name that starts with neither white space nor "\" and that a "\" or "/"
// ends before any white space.
bool is_network_path(std::string_view text) {
    if (!text.starts_with("\\\\") || text.size() < 3) {
        return false;
    }
    std::size_t at = 2;
    const Utf8Char first = decode_utf8_at(text, at);
    if (is_trimmed_with_bom(first.code_point) || first.code_point == U'\\') {
        return false;
    }
    at += first.length;
    while (at < text.size()) {
        const Utf8Char ch = decode_utf8_at(text, at);
        if (ch.code_point == U'\\' || ch.code_point == U'/') {
            return true;
        }
        if (is_trimmed_with_bom(ch.code_point)) {
            return false;
        }
        at += ch.length;
    }
    return false;
}

// A member of a JSON object when it is a string; anything else counts as absent.
std::string_view string_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return {};
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return {};
    }
    return found->get_ref<const std::string&>();
}

std::string_view trimmed_member(const Json& object, std::string_view key) {
    return trim_unicode(string_member(object, key));
}

bool has_kind(const ClipboardItemDto& item, std::string_view kind) {
    return item.kind == kind;
}

// The path a text item's text is: the line as it stands for a drive or network path, the path
// the line names for a Linux form (see linux_path_of_text).
struct PathLine {
    std::string_view line;
    std::string path;
    bool linux_form = false;
};

// The first line of a text item's text, trimmed, when it is one drive or network path; or the
// whole text, trimmed, when it is one Linux path. A text of several lines that starts with "/"
// is more likely a listing or a note than a path, so only the Windows forms, which no sentence
// starts with, are read from a first line alone.
std::optional<PathLine> single_path_line(const ClipboardItemDto& item) {
    if (has_kind(item, kFileKind) || has_kind(item, kImageKind)) {
        return std::nullopt;
    }
    const std::string_view candidate = !item.display_text.empty() ? item.display_text
                                       : !item.title.empty()      ? item.title
                                                                  : item.summary;
    const std::string_view whole = trim_whitespace_and_bom(candidate);
    const std::string_view line = trim_whitespace_and_bom(first_line(whole));
    // A UTF-16 code unit takes at most 3 bytes: a longer line is too long whatever it holds,
    // and need not be counted.
    if (line.size() > kMaxSinglePathUnits * 3) {
        return std::nullopt;
    }
    const std::size_t units = utf16_length(line);
    if (units < kMinSinglePathUnits || units > kMaxSinglePathUnits || holds_line_break(line)) {
        return std::nullopt;
    }
    if (has_drive_root(line) || is_network_path(line)) {
        return PathLine{line, std::string(line), false};
    }
    if (holds_line_break(whole)) {
        return std::nullopt;
    }
    if (auto path = linux_path_of_text(line)) {
        return PathLine{line, std::move(*path), true};
    }
    return std::nullopt;
}

// The link finder knows paths in their Windows forms only; a Linux path body gets its link (and
// so its "Open") here, over the line where the text shows it, unless a link covers it already.
void link_linux_path(LinkedText& text, const PathLine& path) {
    if (!path.linux_form) {
        return;
    }
    const std::size_t start = text.text.find(path.line);
    if (start == std::string::npos) {
        return;
    }
    const std::size_t end = start + path.line.size();
    const auto after = std::find_if(text.links.begin(), text.links.end(),
                                    [&](const ContentLink& link) { return link.end > start; });
    if (after != text.links.end() && after->start < end) {
        return;
    }
    text.links.insert(after, ContentLink{ContentLinkKind::Path, path.path, start, end});
}

SinglePathModel single_path_model(PathLine path, LinkedText text) {
    link_linux_path(text, path);
    const bool image = is_image_path(path.path);
    return SinglePathModel{std::move(path.path), std::move(text), image};
}

// Each distinct text once, in order of first appearance.
class DistinctTexts {
public:
    void add(std::string_view text) {
        if (seen_.insert(std::string(text)).second) {
            texts_.emplace_back(text);
        }
    }
    std::vector<std::string> take() { return std::move(texts_); }

private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> texts_;
};

}  // namespace

// One rule for every "is this a picture file" question of item bodies.
bool is_image_path(std::string_view path) {
    return rich_segments::is_local_image_path(path);
}

std::optional<SinglePathModel> detect_single_path(const ClipboardItemDto& item, LinkedText text) {
    auto line = single_path_line(item);
    if (!line) {
        return std::nullopt;
    }
    return single_path_model(std::move(*line), std::move(text));
}

PreviewLine read_preview_line(const Json& element, std::string_view primary_icon) {
    PreviewLine line;
    const std::string_view title = trimmed_member(element, "title");
    const std::string_view display_text = trimmed_member(element, "displayText");
    line.title = std::string(!title.empty()          ? title
                             : !display_text.empty() ? display_text
                                                     : kUntitledStep);

    const std::string_view suffix = trimmed_member(element, "summarySuffix");
    const std::string_view summary = trimmed_member(element, "summary");
    if (!suffix.empty()) {
        line.detail = std::string(suffix);
    } else if (!summary.empty() && summary != title) {
        line.detail = std::string(": ").append(summary);
    }

    line.display_text = std::string(string_member(element, "displayText"));
    const std::string_view icon = string_member(element, "icon");
    line.icon = std::string(!icon.empty()           ? icon
                            : !primary_icon.empty() ? primary_icon
                                                    : kDefaultStepIcon);
    if (element.is_object()) {
        const auto disabled = element.find("disabled");
        line.disabled =
            disabled != element.end() && disabled->is_boolean() && disabled->get<bool>();
    }
    return line;
}

std::optional<StepPresentation> read_step_presentation(const Json& value) {
    StepPresentation presentation;
    const std::string_view primary_icon = string_member(value, "primaryIcon");
    if (value.is_object()) {
        if (const auto lines = value.find("previewLines");
            lines != value.end() && lines->is_array()) {
            presentation.preview_lines.reserve(lines->size());
            for (const Json& element : *lines) {
                presentation.preview_lines.push_back(read_preview_line(element, primary_icon));
            }
        }
    }
    presentation.preview_text = std::string(string_member(value, "previewText"));
    presentation.stats_label = std::string(trimmed_member(value, "statsLabel"));
    if (presentation.preview_lines.empty() && trim_unicode(presentation.preview_text).empty() &&
        presentation.stats_label.empty()) {
        return std::nullopt;
    }
    return presentation;
}

FileListModel build_file_entries(std::span<const std::string> paths, std::uint8_t layout_flag,
                                 std::string_view text,
                                 std::span<const HighlightHitRangeDto> highlight_ranges) {
    FileListModel model;
    for (std::size_t position = 0; position < paths.size(); ++position) {
        const std::string_view path = trim_whitespace_and_bom(paths[position]);
        if (path.empty()) {
            continue;
        }
        ++model.total;
        if (model.entries.size() >= kMaxFileEntries) {
            continue;
        }
        const std::string_view line = trim_whitespace_and_bom(first_line(path));
        const std::string_view name = last_component(line);
        model.entries.push_back(FileEntry{std::string(path),
                                          std::string(name.empty() ? line : name), position,
                                          is_image_path(path)});
    }
    model.text = build_linked_text(text, highlight_ranges);
    model.layout_flag = layout_flag;
    return model;
}

std::optional<std::string> format_byte_size(std::optional<std::uint32_t> width,
                                            std::optional<std::uint32_t> height,
                                            std::optional<std::uint64_t> size) {
    std::string dimensions;
    if (width && height) {
        dimensions = std::to_string(*width) + "×" + std::to_string(*height);
    }
    std::string bytes;
    if (size) {
        if (*size < 1024) {
            bytes = std::to_string(*size) + "B";
        } else {
            // Exact integer arithmetic: hundredths of the unit, rounded half away from zero.
            // The divisor is at most 1024^4, so the remainder times 100 stays far below 2^64.
            static constexpr std::string_view kUnits[] = {"KB", "MB", "GB", "TB"};
            std::size_t unit = 0;
            std::uint64_t divisor = 1024;
            while (unit + 1 < std::size(kUnits) && *size / divisor >= 1024) {
                divisor *= 1024;
                ++unit;
            }
            const std::uint64_t scaled_remainder = (*size % divisor) * 100;
            std::uint64_t hundredths = *size / divisor * 100 + scaled_remainder / divisor;
            if ((scaled_remainder % divisor) * 2 >= divisor) {
                ++hundredths;
            }
            const std::uint64_t whole = hundredths / 100;
            const auto fraction = static_cast<unsigned>(hundredths % 100);
            bytes = std::to_string(whole);
            if (fraction != 0) {
                bytes += '.';
                bytes += static_cast<char>('0' + fraction / 10);
                if (fraction % 10 != 0) {
                    bytes += static_cast<char>('0' + fraction % 10);
                }
            }
            bytes.append(kUnits[unit]);
        }
    }
    if (dimensions.empty() && bytes.empty()) {
        return std::nullopt;
    }
    if (dimensions.empty()) {
        return bytes;
    }
    if (bytes.empty()) {
        return dimensions;
    }
    return dimensions + " · " + bytes;
}

LinkedText build_linked_text(std::string_view text,
                             std::span<const HighlightHitRangeDto> highlight_ranges) {
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    ranges.reserve(highlight_ranges.size());
    for (const HighlightHitRangeDto& range : highlight_ranges) {
        ranges.emplace_back(range.start, range.end);
    }
    LinkedText linked;
    linked.text = std::string(text);
    linked.links = find_content_links(text);
    linked.highlights = map_utf16_ranges_to_bytes(text, ranges);
    return linked;
}

ItemContentModel select_content_body(const ClipboardItemDto& item, std::uint8_t layout_flag,
                                     std::string_view text,
                                     std::span<const HighlightHitRangeDto> highlight_ranges) {
    if (has_kind(item, kFileKind)) {
        return EmptyContent{};
    }
    if (has_kind(item, kStepKind) && item.step_presentation) {
        if (auto presentation = read_step_presentation(*item.step_presentation)) {
            return std::move(*presentation);
        }
    }
    if (has_kind(item, kImageKind)) {
        return EmptyContent{};
    }
    if ((layout_flag & 1) == 0 && has_kind(item, kRichTextKind) && !item.im_rich_segments.empty()) {
        // Stored segments that are all blank show nothing; the item's text is shown instead.
        if (auto segments = parse_im_rich_segments(item.im_rich_segments); !segments.empty()) {
            return RichSegmentsModel{std::move(segments)};
        }
    }
    return build_linked_text(text, highlight_ranges);
}

ItemContentModel build_item_content_model(const ClipboardItemDto& item, std::uint8_t layout_flag,
                                          std::string_view text,
                                          std::span<const HighlightHitRangeDto> highlight_ranges) {
    if (has_kind(item, kFileKind)) {
        return build_file_entries(item.file_paths, layout_flag, text, highlight_ranges);
    }
    ItemContentModel body = select_content_body(item, layout_flag, text, highlight_ranges);
    // The single-path test reads only the item, so the linked text moves into the model
    // without being copied (a text body may be megabytes).
    if (auto* linked = std::get_if<LinkedText>(&body)) {
        if (auto line = single_path_line(item)) {
            return single_path_model(std::move(*line), std::move(*linked));
        }
    }
    return body;
}

bool content_has_resources(const ItemContentModel& model) {
    if (const auto* files = std::get_if<FileListModel>(&model)) {
        return !files->entries.empty();
    }
    if (std::holds_alternative<SinglePathModel>(model)) {
        return true;
    }
    return !collect_rich_image_paths(model).empty() || !collect_step_icons(model).empty();
}

std::vector<std::string> collect_rich_image_paths(const ItemContentModel& model) {
    const auto* rich = std::get_if<RichSegmentsModel>(&model);
    if (rich == nullptr) {
        return {};
    }
    DistinctTexts paths;
    for (const ImRichDisplaySegment& segment : rich->segments) {
        if (segment.kind == ImRichDisplayKind::Image && segment.path) {
            paths.add(*segment.path);
        }
    }
    return paths.take();
}

std::vector<std::string> collect_step_icons(const ItemContentModel& model) {
    const auto* steps = std::get_if<StepPresentation>(&model);
    if (steps == nullptr) {
        return {};
    }
    DistinctTexts icons;
    for (const PreviewLine& line : steps->preview_lines) {
        icons.add(line.icon);
    }
    return icons.take();
}

}  // namespace qm
