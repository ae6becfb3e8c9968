/*
 * Splits clipboard text around a rich-edit envelope into raw pieces and classified nodes, and
 * joins the pieces again. Parsing reads tokens until an envelope tag appears, scans its body into
 * gapless child spans, settles the messenger family from the envelope name, the hint or those
 * spans, and then builds one node per span. The family has to be known before any node is built,
 * because the same type number stands for different kinds in different families. Rendering uses
 * only the raw strings, so decoded fields such as display_text and file_path never reach the
 * output. The first XML error ends the parse and no partial document is returned.
 */
#include "core/clipboard/rich_edit/rich_edit_document.h"

#include <utility>

#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kEditElement = "EditElement";

// Only for tokens of kind Error: the optional error is dereferenced without a check.
RichEditError token_error(const RichEditToken& token) {
    return RichEditError::invalid_xml(token.error->position, token.error->message);
}

// Callers dereference token.tag after this returns true, so it may accept only kinds that carry a
// tag.
bool is_tag(const RichEditToken& token) {
    return token.kind == RichEditTokenKind::StartTag ||
           token.kind == RichEditTokenKind::EmptyElementTag;
}

// An unsigned 8-bit decimal number: an optional "+", then digits only, at most 255.
std::optional<unsigned> parse_u8(std::string_view text) {
    // One sign is dropped at most: "+7" reads as 7, while "+" alone becomes empty and "++7" stops
    // at the second sign; both give none.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit, so value never grows past 2559 and a long digit string cannot
        // wrap around. "256" goes 2, 25, 256 and gives none; "007" gives 7.
        if (value > 255) {
            return std::nullopt;
        }
    }
    return value;
}

// The decoded value of the attribute named exactly `name`; none when it is missing or does not
// decode.
std::optional<std::string> decoded_attribute(std::string_view text, const RichEditTag& tag,
                                             std::string_view name) {
    // The tag's offsets are used on `text`, so both must come from the same string: the node's own
    // text for a node's tag, not the whole document.
    const std::optional<RichEditAttribute> attribute = find_rich_edit_attribute(tag, name);
    if (!attribute) {
        return std::nullopt;
    }
    return decode_rich_edit_attribute_range(text, attribute->value_start, attribute->value_end);
}

// Type 3 is an image in the QQ family but a file in the WeChat family, and 4 and 6 mean something
// only in the QQ family. Unknown counts as QQ here. A number that ends up as Other still renders
// unchanged, but the edit functions refuse to touch that node.
RichEditNodeKind kind_of_type(unsigned type, ImRichFamily family) {
    const bool qq = !is_wechat_family(family);
    switch (type) {
        case 0:
            return RichEditNodeKind::Text;
        case 1:
            return RichEditNodeKind::Image;
        case 2:
            return RichEditNodeKind::Emoji;
        case 3:
            return qq ? RichEditNodeKind::Image : RichEditNodeKind::File;
        case 4:
            return qq ? RichEditNodeKind::File : RichEditNodeKind::Other;
        case 6:
            return qq ? RichEditNodeKind::Emoji : RichEditNodeKind::Other;
        default:
            return RichEditNodeKind::Other;
    }
}

// Fills display text, runs and the plain-text flag of a text element from its body tokens.
Expected<void, RichEditError> read_text_body(std::string_view node_text, const RichEditTag& tag,
                                             RichEditNode& node) {
    // An empty-element text node gets no body_range and no runs; set_rich_edit_text recognises it
    // by the slash and opens the tag itself.
    if (tag.self_closing_slash) {
        return {};
    }
    const Expected<RichEditElementBody, RichEditError> body =
        scan_rich_edit_element_body(node_text, tag);
    if (!body) {
        return std::unexpected(body.error());
    }
    // For <EditElement type="0">hi</EditElement> the start tag ends at 22 and the close tag starts
    // at 24, so the range is [22, 24).
    node.body_range = RichEditRange{tag.end, body->close_start};
    // The scan has already accepted these tokens, so the walk cannot meet an error.
    const std::string_view until_close = node_text.substr(0, body->close_start);
    // The view is cut at the close tag but still begins at the node's first byte, so token offsets
    // are valid in node_text as they are. Without the cut the element's own end tag would reach
    // the default case and clear is_plain_text.
    std::size_t position = tag.end;
    while (true) {
        const RichEditToken token = next_rich_edit_token(until_close, position);
        if (token.kind == RichEditTokenKind::EndOfInput || token.kind == RichEditTokenKind::Error) {
            break;
        }
        const std::string_view raw = node_text.substr(token.start, token.end - token.start);
        switch (token.kind) {
            case RichEditTokenKind::Text: {
                // Text that does not decode is shown raw, and clearing the flag makes
                // set_rich_edit_text refuse the node rather than overwrite content that was not
                // understood.
                const std::optional<std::string> decoded = decode_xml_entities(raw);
                if (decoded) {
                    node.display_text += *decoded;
                } else {
                    node.display_text += raw;
                    node.is_plain_text = false;
                }
                node.text_runs.push_back({token.start, token.end, false});
                break;
            }
            case RichEditTokenKind::Cdata:
                // Removes the 9-byte opening and 3-byte closing marker: <![CDATA[hi]]> has 14
                // bytes, leaving 2 from offset 9. The content is taken literally, with no entity
                // decoding.
                node.display_text += raw.substr(9, raw.size() - 9 - 3);
                node.text_runs.push_back({token.start, token.end, true});
                break;
            // Comments and processing instructions add nothing to the display text and leave the
            // node plain. They get no run either, so a later text edit keeps them in place.
            case RichEditTokenKind::Comment:
            case RichEditTokenKind::ProcessingInstruction:
                break;
            default:
                // Nested tags land here. The walk tracks no depth, so text inside a nested element
                // is still added to display_text, but the node no longer counts as plain.
                node.is_plain_text = false;
                break;
        }
    }
    return {};
}

// Family of a QQ envelope parsed without a hint: an Info element means qq; otherwise wechat
// when some element with a path says type "1" and none says type "3".
ImRichFamily detect_qq_envelope_family(std::string_view text,
                                       const std::vector<RichEditRange>& children) {
    bool saw_type_1 = false;
    bool saw_type_3 = false;
    for (const RichEditRange& child : children) {
        // Tokenizing the slice makes the tag's offsets relative to child_text, which is why the
        // type is decoded from child_text below. Only the child's first token is examined, so
        // nested elements have no say.
        const std::string_view child_text = text.substr(child.start, child.end - child.start);
        std::size_t position = 0;
        const RichEditToken token = next_rich_edit_token(child_text, position);
        if (!is_tag(token)) {
            continue;
        }
        const RichEditTag& tag = *token.tag;
        if (tag.name == "Info") {
            // Overrides whatever earlier children said, so the position of Info among the children
            // does not matter.
            return ImRichFamily::Qq;
        }
        if (tag.name != kEditElement) {
            continue;
        }
        const std::optional<RichEditAttribute> path = find_rich_edit_attribute(tag, "filepath");
        // Compares the raw span, so filepath="" is skipped like a missing attribute, while a value
        // of only spaces still counts.
        if (!path || path->value_start == path->value_end) {
            continue;
        }
        const std::optional<std::string> type = decoded_attribute(child_text, tag, "type");
        if (!type) {
            continue;
        }
        // This is a string comparison, stricter than rich_edit_type_number: " 1 " counts, but "+1"
        // and "01" do not.
        const std::string_view trimmed = trim_unicode(*type);
        saw_type_1 = saw_type_1 || trimmed == "1";
        saw_type_3 = saw_type_3 || trimmed == "3";
    }
    // Type 1 alone gives Wechat. Types 1 and 3 together, 3 alone, or no usable element at all give
    // Qq.
    return saw_type_1 && !saw_type_3 ? ImRichFamily::Wechat : ImRichFamily::Qq;
}

// A WeChat envelope stays in the WeChat family whatever the hint says; the hint can only narrow it
// to Wework. For a QQ envelope any known hint wins, even Wechat, and detection runs only for
// Unknown. Detection never yields Wework, so that family always comes from the hint.
ImRichFamily document_family(std::string_view envelope_name, ImRichFamily hint,
                             std::string_view text, const std::vector<RichEditRange>& children) {
    if (envelope_name == kWechatRichEditEnvelope) {
        return hint == ImRichFamily::Wework ? ImRichFamily::Wework : ImRichFamily::Wechat;
    }
    if (hint != ImRichFamily::Unknown) {
        return hint;
    }
    return detect_qq_envelope_family(text, children);
}

}  // namespace

// Code here negates this to mean the QQ family, so a new enum value would be treated as QQ unless
// it is added here.
bool is_wechat_family(ImRichFamily family) {
    return family == ImRichFamily::Wechat || family == ImRichFamily::Wework;
}

std::string fmt_rich_edit_error(const RichEditError& error) {
    switch (error.kind) {
        case RichEditErrorKind::EnvelopeNotFound:
            return "QQ/WeChat rich-edit envelope was not found";
        case RichEditErrorKind::InvalidXml:
            return "Invalid rich-edit XML at byte " + std::to_string(error.byte) + ": " +
                   error.message;
        case RichEditErrorKind::NodeNotFound:
            return "Rich-edit node " + std::to_string(error.node_id) + " no longer exists";
        case RichEditErrorKind::NodeReadOnly:
            return "Rich-edit node " + std::to_string(error.node_id) +
                   " cannot be changed by this control";
        case RichEditErrorKind::NestedXml:
            return "Rich-edit text node " + std::to_string(error.node_id) +
                   " contains unsupported nested XML; edit its source instead";
        case RichEditErrorKind::InvalidXmlCharacter:
            return "Input contains a character that XML 1.0 cannot represent";
        case RichEditErrorKind::EmptyPath:
            return "Image/file path cannot be empty";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}

// The stack of open names keeps the invariant that every byte between the start tag and the
// close tag belongs to exactly one child: a child opens at a start tag met directly below the
// seed and closes at the end tag that brings the stack back to the seed; any other token
// directly below the seed is a child of its own.
Expected<RichEditElementBody, RichEditError> scan_rich_edit_element_body(
    std::string_view text, const RichEditTag& start_tag) {
    RichEditElementBody body;
    if (start_tag.self_closing_slash) {
        // With all offsets at the tag's end, the caller cuts an empty close tag and the tail
        // starts right behind the element.
        body.close_start = body.close_end = body.after_close = start_tag.end;
        return body;
    }
    // The stack size is the depth: 1 means directly inside the element, 0 means its own close tag
    // was read.
    std::vector<std::string> open_names{start_tag.name};
    std::size_t child_start = start_tag.end;
    std::size_t position = start_tag.end;
    while (true) {
        RichEditToken token = next_rich_edit_token(text, position);
        switch (token.kind) {
            case RichEditTokenKind::Error:
                return std::unexpected(token_error(token));
            case RichEditTokenKind::EndOfInput:
                return std::unexpected(RichEditError::invalid_xml(text.size(), "unclosed element"));
            case RichEditTokenKind::StartTag:
                // In <a>x<b><c/></b></a> the text gives span [3, 4) and <b> sets child_start to 4.
                // The inner <c/> is met at size 2 and adds nothing, and </b> closes the span [4,
                // 15). Then </a> empties the stack, with close_start 15 and close_end 19.
                if (open_names.size() == 1) {
                    child_start = token.start;
                }
                open_names.push_back(std::move(token.tag->name));
                break;
            case RichEditTokenKind::EndTag:
                // back() is valid because the function returns as soon as the stack becomes empty.
                if (token.end_tag_name != open_names.back()) {
                    return std::unexpected(
                        RichEditError::invalid_xml(token.start, "mismatched closing tag"));
                }
                open_names.pop_back();
                if (open_names.size() == 1) {
                    body.child_spans.push_back({child_start, token.end});
                } else if (open_names.empty()) {
                    body.close_start = token.start;
                    body.close_end = token.end;
                    body.after_close = token.end;
                    // Returns without reading on, so malformed text after the close tag cannot
                    // fail the scan.
                    return body;
                }
                break;
            default:
                // Empty-element tags, text, CDATA, comments, processing instructions and
                // declarations: a child of their own directly below the seed, else part of
                // the enclosing child.
                if (open_names.size() == 1) {
                    body.child_spans.push_back({token.start, token.end});
                }
                break;
        }
    }
}

Expected<RichEditDocument, RichEditError> parse_rich_edit_document(std::string_view text,
                                                                   ImRichFamily hint) {
    std::size_t position = 0;
    std::optional<RichEditTag> envelope;
    // Other tags are passed over without tracking depth, so the envelope may sit inside other
    // markup. Text before it must still tokenize: an error there fails the parse even if an
    // envelope follows.
    while (!envelope) {
        RichEditToken token = next_rich_edit_token(text, position);
        if (token.kind == RichEditTokenKind::Error) {
            return std::unexpected(token_error(token));
        }
        if (token.kind == RichEditTokenKind::EndOfInput) {
            return std::unexpected(RichEditError::envelope_not_found());
        }
        if (is_tag(token) && (token.tag->name == kQqRichEditEnvelope ||
                              token.tag->name == kWechatRichEditEnvelope)) {
            envelope = std::move(token.tag);
        }
    }

    const Expected<RichEditElementBody, RichEditError> body =
        scan_rich_edit_element_body(text, *envelope);
    if (!body) {
        return std::unexpected(body.error());
    }

    RichEditDocument document;
    if (envelope->self_closing_slash) {
        // The tag holds an offset into the whole text, but later edits apply it to open_tag. With
        // two bytes before <QQRichEditFormat/> the slash is at 19 in the text and at 17 in
        // open_tag.
        document.self_closing_slash = *envelope->self_closing_slash - envelope->start;
    }
    document.source = std::string(text);
    document.prefix = std::string(text.substr(0, envelope->start));
    document.open_tag = std::string(text.substr(envelope->start, envelope->end - envelope->start));
    document.close_tag =
        std::string(text.substr(body->close_start, body->close_end - body->close_start));
    document.tail = std::string(text.substr(body->after_close));
    document.envelope_name = envelope->name;
    document.family = document_family(document.envelope_name, hint, text, body->child_spans);

    document.nodes.reserve(body->child_spans.size());
    // Ids follow document order from 1, and next_node_id ends one past the last: three children
    // get 1 to 3 and the next insert gets 4.
    std::uint64_t id = 1;
    for (const RichEditRange& child : body->child_spans) {
        Expected<RichEditNode, RichEditError> node = build_rich_edit_node(
            text.substr(child.start, child.end - child.start), id, document.family);
        if (!node) {
            return std::unexpected(std::move(node.error()));
        }
        document.nodes.push_back(std::move(*node));
        ++id;
    }
    document.next_node_id = id;
    return document;
}

// The first token alone decides the class, so node_text should be exactly one body item, as the
// scan's spans are and as check_single_node enforces for inserted XML. Every early return leaves
// the kind at Other, which keeps the raw text but bars the node from edits.
Expected<RichEditNode, RichEditError> build_rich_edit_node(std::string_view node_text,
                                                           std::uint64_t id, ImRichFamily family) {
    RichEditNode node;
    node.text = std::string(node_text);
    node.id = id;

    std::size_t position = 0;
    RichEditToken token = next_rich_edit_token(node_text, position);
    switch (token.kind) {
        case RichEditTokenKind::EndOfInput:
            return node;
        case RichEditTokenKind::Error:
            return std::unexpected(token_error(token));
        case RichEditTokenKind::Comment:
        case RichEditTokenKind::ProcessingInstruction:
        case RichEditTokenKind::Declaration:
            node.is_decoration = true;
            return node;
        case RichEditTokenKind::Text:
        case RichEditTokenKind::Cdata:
        case RichEditTokenKind::EndTag:
            // White space between elements becomes a decoration; stray text with content does not,
            // though its kind is Other as well.
            node.is_decoration = is_blank(node_text);
            return node;
        case RichEditTokenKind::StartTag:
        case RichEditTokenKind::EmptyElementTag:
            break;
    }

    if (token.tag->name == "Info") {
        node.is_decoration = true;
        return node;
    }
    if (token.tag->name != kEditElement) {
        return node;
    }
    // Stored before the type is read, so an EditElement with an unreadable type still has its
    // start tag while its kind stays Other.
    node.start_tag = std::move(token.tag);
    const RichEditTag& tag = *node.start_tag;

    const std::optional<std::uint8_t> type = rich_edit_type_number(node_text, tag);
    if (!type) {
        return node;
    }
    node.kind = kind_of_type(*type, family);

    switch (node.kind) {
        case RichEditNodeKind::Image:
        case RichEditNodeKind::File:
            // decoded_attribute gives none both for a missing and for an undecodable value, so
            // presence is tested first. Without the attribute the node keeps its kind with an
            // empty path, which an edit can fill in; with an undecodable one it turns into Other
            // and becomes read-only.
            if (find_rich_edit_attribute(tag, "filepath")) {
                std::optional<std::string> path = decoded_attribute(node_text, tag, "filepath");
                if (!path) {
                    node.kind = RichEditNodeKind::Other;
                } else {
                    node.file_path = std::move(*path);
                }
            }
            break;
        case RichEditNodeKind::Emoji: {
            node.display_text = "[emoji]";
            // Only type 6 of the QQ family shows its fileid. Type 2, or a missing, empty or
            // undecodable fileid, keeps the placeholder.
            if (*type == 6 && !is_wechat_family(family)) {
                std::optional<std::string> file_id = decoded_attribute(node_text, tag, "fileid");
                if (file_id && !file_id->empty()) {
                    node.display_text = std::move(*file_id);
                }
            }
            break;
        }
        case RichEditNodeKind::Text: {
            // Must be set before the call, because read_text_body only ever clears it. An
            // empty-element text node therefore stays plain and editable.
            node.is_plain_text = true;
            const Expected<void, RichEditError> read = read_text_body(node_text, tag, node);
            if (!read) {
                return std::unexpected(read.error());
            }
            break;
        }
        case RichEditNodeKind::Other:
            break;
    }
    return node;
}

std::optional<std::uint8_t> rich_edit_type_number(std::string_view text, const RichEditTag& tag) {
    const std::optional<std::string> value = decoded_attribute(text, tag, "type");
    if (!value) {
        return std::nullopt;
    }
    // Trimming comes before the digit check, so " +3 " reads as 3, while "3a" or an empty value
    // gives none.
    const std::optional<unsigned> number = parse_u8(trim_unicode(*value));
    if (!number) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*number);
}

std::string render_rich_edit_document(const RichEditDocument& document) {
    // Sums the lengths first so that the output is allocated once. Only node.text is written for a
    // node, so an edit that changed just a decoded field would be lost here.
    std::size_t size = document.prefix.size() + document.open_tag.size() +
                       document.close_tag.size() + document.tail.size();
    for (const RichEditNode& node : document.nodes) {
        size += node.text.size();
    }
    std::string out;
    out.reserve(size);
    out += document.prefix;
    out += document.open_tag;
    for (const RichEditNode& node : document.nodes) {
        out += node.text;
    }
    out += document.close_tag;
    out += document.tail;
    return out;
}

}  // namespace qm
