#include "core/clipboard/rich_edit/im_rich_family.h"

#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The "type" number a converted element carries in the target's family.
std::uint8_t target_type_number(RichEditNodeKind kind, bool wechat_target) {
    switch (kind) {
        case RichEditNodeKind::Image:
            return wechat_target ? 1 : 3;
        case RichEditNodeKind::File:
            return wechat_target ? 3 : 4;
        default:
            return 0;
    }
}

// The node retyped for the target family, or none when it keeps its type as written.
Expected<std::optional<RichEditNode>, RichEditError> retyped_node(const RichEditNode& node,
                                                                  ImRichFamily target) {
    if (!node.start_tag) {
        return std::nullopt;
    }
    const std::optional<RichEditAttribute> type = find_rich_edit_attribute(*node.start_tag, "type");
    if (!type) {
        return std::nullopt;
    }
    const std::uint8_t wanted = target_type_number(node.kind, is_wechat_family(target));
    if (rich_edit_type_number(node.text, *node.start_tag) == wanted) {
        return std::nullopt;
    }
    // Only the value between the quotes changes; the quotes and white space around stay.
    std::string text = node.text;
    text.replace(type->value_start, type->value_end - type->value_start, std::to_string(wanted));
    QM_ASSIGN_OR_RETURN(RichEditNode rebuilt, build_rich_edit_node(text, node.id, target));
    return std::optional<RichEditNode>(std::move(rebuilt));
}

std::string_view strip_repeated_suffix(std::string_view text, std::string_view suffix) {
    while (text.ends_with(suffix)) {
        text.remove_suffix(suffix.size());
    }
    return text;
}

// The envelope element of a parsed document within the text it was parsed from.
std::string_view envelope_slice(std::string_view text, const RichEditDocument& document) {
    return text.substr(document.prefix.size(),
                       text.size() - document.prefix.size() - document.tail.size());
}

}  // namespace

std::string_view im_rich_family_name(ImRichFamily family) {
    switch (family) {
        case ImRichFamily::Qq:
            return "qq";
        case ImRichFamily::Wechat:
            return "wechat";
        case ImRichFamily::Wework:
            return "wework";
        case ImRichFamily::Unknown:
            return "unknown";
    }
    return "unknown";
}

ImRichFamily parse_im_rich_family_name(std::string_view text) {
    const std::string name = ascii_lower(trim_unicode(text));
    if (name == "qq") {
        return ImRichFamily::Qq;
    }
    if (name == "wechat") {
        return ImRichFamily::Wechat;
    }
    if (name == "wework") {
        return ImRichFamily::Wework;
    }
    return ImRichFamily::Unknown;
}

ImRichFamily classify_im_process(std::string_view process_path) {
    std::string_view name = process_path;
    const std::size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos) {
        name.remove_prefix(separator + 1);
    }
    name = trim_unicode(name);
    // Only these two spellings are executable suffixes; ".Exe" and the like stay part of the name.
    name = strip_repeated_suffix(name, ".exe");
    name = strip_repeated_suffix(name, ".EXE");
    const std::string folded = ascii_lower(name);
    if (folded == "qq" || folded == "tim") {
        return ImRichFamily::Qq;
    }
    if (folded == "wechat" || folded == "weixin") {
        return ImRichFamily::Wechat;
    }
    if (folded == "wxwork") {
        return ImRichFamily::Wework;
    }
    return ImRichFamily::Unknown;
}

std::optional<std::string_view> find_rich_edit_envelope(std::string_view text) {
    const Expected<RichEditDocument, RichEditError> document =
        parse_rich_edit_document(text, ImRichFamily::Unknown);
    if (!document) {
        return std::nullopt;
    }
    return envelope_slice(text, *document);
}

ImRichFamily detect_rich_edit_family(std::string_view text) {
    const Expected<RichEditDocument, RichEditError> document =
        parse_rich_edit_document(text, ImRichFamily::Unknown);
    if (!document) {
        return ImRichFamily::Unknown;
    }
    for (const RichEditNode& node : document->nodes) {
        if (node.is_decoration && node.text.starts_with("<Info")) {
            return ImRichFamily::Qq;
        }
    }
    const std::string_view envelope = envelope_slice(text, *document);
    if (envelope.size() > 20 && envelope.starts_with("<WeChatRichEditFormat")) {
        return ImRichFamily::Wechat;
    }
    for (const RichEditNode& node : document->nodes) {
        if (node.kind == RichEditNodeKind::Image && !node.file_path.empty()) {
            return is_wechat_family(document->family) ? ImRichFamily::Wechat : ImRichFamily::Qq;
        }
    }
    return ImRichFamily::Unknown;
}

ImRichFamily im_rich_source_family(std::string_view source_process_name,
                                   std::string_view rich_text) {
    const ImRichFamily by_process = classify_im_process(source_process_name);
    if (by_process != ImRichFamily::Unknown) {
        return by_process;
    }
    const ImRichFamily by_text = detect_rich_edit_family(rich_text);
    return by_text != ImRichFamily::Unknown ? by_text : ImRichFamily::Qq;
}

// The conversion works on copies of the nodes and envelope tags and commits them only after
// every step succeeded, so a failure leaves the document as it was.
Expected<ConversionCounts, RichEditError> convert_rich_edit_family(RichEditDocument& document,
                                                                   ImRichFamily target) {
    if (target == ImRichFamily::Unknown) {
        target = ImRichFamily::Qq;
    }
    if (is_wechat_family(document.family) == is_wechat_family(target)) {
        document.family = target;
        return ConversionCounts{};
    }

    ConversionCounts counts;
    std::vector<RichEditNode> nodes = document.nodes;
    for (RichEditNode& node : nodes) {
        switch (node.kind) {
            case RichEditNodeKind::Text:
            case RichEditNodeKind::Image:
            case RichEditNodeKind::File: {
                QM_ASSIGN_OR_RETURN(std::optional<RichEditNode> retyped,
                                    retyped_node(node, target));
                if (retyped) {
                    node = std::move(*retyped);
                    ++counts.retyped;
                }
                break;
            }
            case RichEditNodeKind::Emoji:
            case RichEditNodeKind::Other:
                if (!node.is_decoration) {
                    ++counts.preserved;
                }
                break;
        }
    }

    const std::string_view old_name = document.envelope_name;
    const std::string_view new_name =
        is_wechat_family(target) ? kWechatRichEditEnvelope : kQqRichEditEnvelope;
    std::string open_tag = document.open_tag;
    if (open_tag.empty() || open_tag.compare(1, old_name.size(), old_name) != 0) {
        return std::unexpected(
            RichEditError::invalid_xml(0, "validated envelope opening name no longer exists"));
    }
    open_tag.replace(1, old_name.size(), new_name);
    std::string close_tag = document.close_tag;
    if (!close_tag.empty()) {
        const std::size_t at = close_tag.find(old_name);
        if (at == std::string::npos) {
            return std::unexpected(
                RichEditError::invalid_xml(0, "validated envelope closing name no longer exists"));
        }
        close_tag.replace(at, old_name.size(), new_name);
    }

    if (document.self_closing_slash) {
        *document.self_closing_slash =
            *document.self_closing_slash + new_name.size() - old_name.size();
    }
    document.nodes = std::move(nodes);
    document.family = target;
    document.open_tag = std::move(open_tag);
    document.close_tag = std::move(close_tag);
    document.envelope_name = std::string(new_name);
    return counts;
}

std::string convert_im_rich_for_target(std::string_view rich_text,
                                       std::string_view source_process_name, ImRichFamily target) {
    if (is_blank(rich_text)) {
        return std::string(rich_text);
    }
    Expected<RichEditDocument, RichEditError> document =
        parse_rich_edit_document(rich_text, im_rich_source_family(source_process_name, rich_text));
    if (!document) {
        spdlog::warn("{}: IM rich output kept unparseable complete original payload error={}",
                     kImRichLogTarget, fmt_rich_edit_error(document.error()));
        return std::string(rich_text);
    }
    const ImRichFamily source = document->family;
    const Expected<ConversionCounts, RichEditError> counts =
        convert_rich_edit_family(*document, target);
    if (!counts) {
        spdlog::warn(
            "{}: IM rich output conversion failed; complete original payload retained "
            "error={}",
            kImRichLogTarget, fmt_rich_edit_error(counts.error()));
        return std::string(rich_text);
    }
    if (counts->preserved > 0) {
        spdlog::warn(
            "{}: IM rich cross-family output retained objects without a known type mapping "
            "source={} target={} preserved_objects={}",
            kImRichLogTarget, im_rich_family_name(source), im_rich_family_name(target),
            counts->preserved);
    }
    return render_rich_edit_document(*document);
}

}  // namespace qm
