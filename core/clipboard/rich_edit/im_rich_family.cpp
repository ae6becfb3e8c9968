#include "core/clipboard/rich_edit/im_rich_family.h"

#include <string>

#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {
namespace {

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

}  // namespace qm
