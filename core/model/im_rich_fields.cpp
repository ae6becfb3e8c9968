#include "core/model/im_rich_fields.h"

#include <algorithm>

#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kWechatEnvelopeStart = "<WeChatRichEditFormat";

}  // namespace

ImRichFamily im_rich_origin_family(std::string_view source_process_name,
                                   std::string_view rich_text) {
    const ImRichFamily by_process = classify_im_process(source_process_name);
    if (by_process != ImRichFamily::Unknown) {
        return by_process;
    }
    const ImRichFamily by_text = detect_rich_edit_family(rich_text);
    if (by_text != ImRichFamily::Unknown) {
        return by_text;
    }
    const std::optional<std::string_view> envelope = find_rich_edit_envelope(rich_text);
    if (envelope && envelope->starts_with(kWechatEnvelopeStart)) {
        return ImRichFamily::Wechat;
    }
    return ImRichFamily::Qq;
}

std::optional<std::string> im_rich_origin_name(ImRichFamily family) {
    if (family == ImRichFamily::Unknown) {
        return std::nullopt;
    }
    return std::string(im_rich_family_name(family));
}

std::vector<ImRichSegment> take_rich_segments(std::span<const ImRichSegment> elements) {
    const std::size_t count = std::min(elements.size(), kMaxRichSegments);
    return {elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(count)};
}

Json rich_segment_json(const ImRichSegment& element) {
    Json segment = Json::object();
    switch (element.kind) {
        case ImRichSegmentKind::Text:
            segment["kind"] = "text";
            segment["text"] = element.text;
            segment["path"] = nullptr;
            break;
        case ImRichSegmentKind::Image:
        case ImRichSegmentKind::File:
            segment["kind"] = element.kind == ImRichSegmentKind::Image ? "image" : "file";
            segment["text"] = nullptr;
            segment["path"] = element.path;
            break;
        default:
            segment["kind"] = "placeholder";
            segment["text"] = element.text;
            segment["path"] = nullptr;
            break;
    }
    return segment;
}

ImRichFields build_im_rich_fields(bool is_rich_text, std::string_view source_process_name,
                                  const std::optional<std::string>& rich_text,
                                  ImRichFieldOptions options) {
    if (!is_rich_text || !rich_text) {
        return {};
    }
    if (options.blank_gives_none && is_blank(*rich_text)) {
        return {};
    }
    const ImRichFamily family = im_rich_origin_family(source_process_name, *rich_text);
    std::vector<ImRichSegment> elements = rich_edit_segments(*rich_text, family);
    if (options.limit_segments) {
        elements = take_rich_segments(elements);
    }
    ImRichFields fields;
    fields.origin = im_rich_origin_name(family);
    fields.segments.reserve(elements.size());
    for (const ImRichSegment& element : elements) {
        fields.segments.push_back(rich_segment_json(element));
    }
    return fields;
}

}  // namespace qm
