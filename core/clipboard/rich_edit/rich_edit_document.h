#pragma once
// The messengers' rich-edit XML as a document: the envelope found in a text, its body split into
// nodes that keep their raw XML, and the writer that puts it back together. A parsed document
// written back without changes is byte for byte the text that was parsed. Positions are byte
// offsets into UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_token.h"
#include "core/util/expected.h"

namespace qm {

// The root element names of the two families' envelopes, and the log target of the rich-edit
// sources.
inline constexpr std::string_view kQqRichEditEnvelope = "QQRichEditFormat";
inline constexpr std::string_view kWechatRichEditEnvelope = "WeChatRichEditFormat";
inline constexpr std::string_view kImRichLogTarget = "stowlark_core::im_rich";

// The messenger family of a rich text. qq and unknown form the QQ family, wechat and wework
// the WeChat family; as a parse hint, unknown asks for detection.
enum class ImRichFamily { Qq = 0, Wechat = 1, Wework = 2, Unknown = 3 };

// True for wechat and wework.
bool is_wechat_family(ImRichFamily family);

enum class RichEditNodeKind { Text = 0, Image = 1, File = 2, Emoji = 3, Other = 4 };

// A byte range [start, end).
struct RichEditRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const RichEditRange&) const = default;
};

// A text or CDATA token of a text element's body, as a byte range of the node text (CDATA runs
// include "<![CDATA[" and "]]>").
struct RichEditTextRun {
    std::size_t start = 0;
    std::size_t end = 0;
    bool is_cdata = false;

    bool operator==(const RichEditTextRun&) const = default;
};

// One direct child of the envelope. Offsets in body_range, start_tag and text_runs are relative
// to the node's own text.
struct RichEditNode {
    // Body of a text element written as an open/close pair.
    std::optional<RichEditRange> body_range;
    // Present only for EditElement nodes.
    std::optional<RichEditTag> start_tag;
    // The node's raw XML, exactly as written.
    std::string text;
    // What a text or emoji node shows; empty otherwise.
    std::string display_text;
    // Decoded "filepath" of an image or file node; empty otherwise.
    std::string file_path;
    std::vector<RichEditTextRun> text_runs;
    std::uint64_t id = 0;
    // Carries no content: Info, comments, processing instructions, declarations, blank text.
    bool is_decoration = false;
    // A text node whose body is only text and CDATA with decodable entities.
    bool is_plain_text = false;
    RichEditNodeKind kind = RichEditNodeKind::Other;
};

// A parsed rich-edit text; render_rich_edit_document writes it back.
struct RichEditDocument {
    // Offset of the "/" of an empty-element envelope, relative to the start of open_tag.
    std::optional<std::size_t> self_closing_slash;
    // The whole text as parsed (not updated by edits).
    std::string source;
    std::string prefix;
    std::string open_tag;
    // Empty for an empty-element envelope.
    std::string close_tag;
    // Everything after the envelope, never tokenized.
    std::string tail;
    // "QQRichEditFormat" or "WeChatRichEditFormat".
    std::string envelope_name;
    // Together their texts are the envelope body without gaps.
    std::vector<RichEditNode> nodes;
    std::uint64_t next_node_id = 1;
    ImRichFamily family = ImRichFamily::Qq;
};

enum class RichEditErrorKind {
    EnvelopeNotFound,
    InvalidXml,
    NodeNotFound,
    NodeReadOnly,
    NestedXml,
    InvalidXmlCharacter,
    EmptyPath,
};

// What a rich-edit operation fails with; fmt_rich_edit_error gives its text.
struct RichEditError {
    RichEditErrorKind kind = RichEditErrorKind::EnvelopeNotFound;
    std::size_t byte = 0;       // InvalidXml
    std::string message;        // InvalidXml
    std::uint64_t node_id = 0;  // NodeNotFound, NodeReadOnly, NestedXml

    static RichEditError envelope_not_found() { return {RichEditErrorKind::EnvelopeNotFound}; }
    static RichEditError invalid_xml(std::size_t at, std::string text) {
        return {RichEditErrorKind::InvalidXml, at, std::move(text)};
    }
    static RichEditError node_not_found(std::uint64_t id) {
        return {RichEditErrorKind::NodeNotFound, 0, {}, id};
    }
    static RichEditError node_read_only(std::uint64_t id) {
        return {RichEditErrorKind::NodeReadOnly, 0, {}, id};
    }
    static RichEditError nested_xml(std::uint64_t id) {
        return {RichEditErrorKind::NestedXml, 0, {}, id};
    }
    static RichEditError invalid_xml_character() {
        return {RichEditErrorKind::InvalidXmlCharacter};
    }
    static RichEditError empty_path() { return {RichEditErrorKind::EmptyPath}; }

    bool operator==(const RichEditError&) const = default;
};

// The error's display text, e.g. "Invalid rich-edit XML at byte 12: unclosed element".
std::string fmt_rich_edit_error(const RichEditError& error);

// The body of one element: its direct children as spans without gaps, and its close tag.
struct RichEditElementBody {
    std::vector<RichEditRange> child_spans;
    std::size_t close_start = 0;
    std::size_t close_end = 0;
    std::size_t after_close = 0;
};

// Scans the body of the element whose start tag `start_tag` was read from `text`, up to and
// including its own close tag. An empty-element tag has an empty body and close span.
Expected<RichEditElementBody, RichEditError> scan_rich_edit_element_body(
    std::string_view text, const RichEditTag& start_tag);

// Finds the first envelope in `text` and splits its body into nodes. `hint` fixes the family
// (unknown: detect it).
Expected<RichEditDocument, RichEditError> parse_rich_edit_document(std::string_view text,
                                                                   ImRichFamily hint);

// Classifies one node from its own raw XML; also used to rebuild a changed node.
Expected<RichEditNode, RichEditError> build_rich_edit_node(std::string_view node_text,
                                                           std::uint64_t id, ImRichFamily family);

// The number an element's "type" attribute reads as (entity-decoded, white space trimmed, an
// unsigned 8-bit decimal with an optional "+"); none when it is missing or reads otherwise.
// `text` is the text the tag was read from.
std::optional<std::uint8_t> rich_edit_type_number(std::string_view text, const RichEditTag& tag);

// prefix, open tag, every node's text, close tag and tail, concatenated as they stand.
std::string render_rich_edit_document(const RichEditDocument& document);

}  // namespace qm
