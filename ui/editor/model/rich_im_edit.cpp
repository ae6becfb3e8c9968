/*
 * Turns edits made at byte offsets of a canvas text into edits of the markup behind it, for
 * messenger XML and, when an image is put in, for HTML. A messenger range is checked against a
 * flattening of the document, mapped to nodes and then to the source pieces of a text element, and
 * written back as source splices. The spliced XML is parsed into a new document, which replaces
 * the caller's as the last step of a range edit, so a refused one changes nothing. Offsets and
 * canvas items belong to one state of the document and must be taken again after an edit.
 */
#include "ui/editor/model/rich_im_edit.h"

#include <algorithm>
#include <utility>

#include "core/clipboard/rich_edit/rich_edit_edits.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/hex.h"
#include "ui/editor/model/rich_canvas_model.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_inline_edits.h"
#include "ui/html_document/html_scanner.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {

namespace {

// Marks an object in the canvas text. It is three bytes long in UTF-8, so an object put in at
// offset 2 ends at offset 5.
constexpr std::string_view kImObjectChar = "\xEF\xBF\xBC";  // U+FFFC
constexpr std::string_view kImCdataOpen = "<![CDATA[";
constexpr std::string_view kImCdataClose = "]]>";

// Both ends of the text count as boundaries, and an offset past the end does not. In between, an
// offset is a boundary unless its byte has the form 10xxxxxx, which continues a UTF-8 character.
bool im_is_boundary(std::string_view text, std::size_t offset) {
    if (offset == 0 || offset == text.size()) {
        return true;
    }
    if (offset > text.size()) {
        return false;
    }
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Reads the length from the lead byte alone, so `at` must lie inside the text. A stray
// continuation byte counts as one byte, and a character cut off by the end of the text is
// shortened to what is left.
std::size_t im_char_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return std::min(length, text.size() - at);
}

// The index just after the first ">" outside quoted attribute values, or nothing.
std::optional<std::size_t> im_opening_tag_end(std::string_view source) {
    const std::size_t close = find_unquoted_tag_close(source, 0);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return close + 1;
}

// Where a text object's body lies: just after its opening tag, and at the `</` of its closing
// tag.
struct ImTextBody {
    std::size_t open_end = 0;
    std::size_t close = 0;
};

// Takes the last "</" as the closing tag, so an earlier one, for example inside CDATA, does not
// end the body. In "<a>hi</a>" the body runs from 3 to 5. An empty element such as "<a/>" has no
// closing tag and gives an error, which is why callers must handle that form before coming here.
Expected<ImTextBody, std::string> im_text_body(std::string_view source) {
    const std::optional<std::size_t> open_end = im_opening_tag_end(source);
    if (!open_end) {
        return std::unexpected(std::string("Invalid text object opening tag"));
    }
    const std::size_t close = source.rfind("</");
    if (close == std::string_view::npos || close < *open_end) {
        return std::unexpected(std::string("Text object has no closing tag"));
    }
    return ImTextBody{*open_end, close};
}

// Appends the UTF-8 form of a scalar value.
void im_append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The text a reference name (between "&" and ";") stands for: the five XML names, or a decimal
// or lower-case-x hexadecimal number of a scalar value.
std::optional<std::string> im_decode_reference(std::string_view name) {
    if (name == "lt") {
        return "<";
    }
    if (name == "gt") {
        return ">";
    }
    if (name == "amp") {
        return "&";
    }
    if (name == "quot") {
        return "\"";
    }
    if (name == "apos") {
        return "'";
    }
    if (name.size() < 2 || name[0] != '#') {
        return std::nullopt;
    }
    // Only a lower-case x selects hexadecimal. With "#X41" the X is left among the digits of a
    // decimal number, so the reference is refused.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = decimal_or_hex_digit_value(c, hex);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * (hex ? 16U : 10U) + static_cast<std::uint32_t>(digit);
        // Checked after each digit so that the number cannot wrap: the value before a step is at
        // most 0x10FFFF, and sixteen times that plus 15 still fits in 32 bits.
        if (value > 0x10FFFF) {
            return std::nullopt;
        }
    }
    // Surrogate halves are not scalar values and have no UTF-8 form.
    if (value >= 0xD800 && value <= 0xDFFF) {
        return std::nullopt;
    }
    std::string out;
    im_append_code_point(out, value);
    return out;
}

// "]]>" written so that a CDATA section can hold it.
std::string im_cdata_content(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(kImCdataClose, at);
        if (found == std::string_view::npos) {
            out.append(text.substr(at));
            return out;
        }
        out.append(text.substr(at, found - at));
        out += "]]]]><![CDATA[>";
        at = found + kImCdataClose.size();
    }
}

// Drops a CR only when an LF follows; a lone CR stays. Its length is thus the canvas length of the
// text, where CR LF takes one byte: "a\r\nb" counts 3.
std::string im_lf_only(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

// The pointer refers into the document's node list, so it must not be used once that list has
// changed.
const RichEditNode* im_find_node(const RichEditDocument& document, std::uint64_t id) {
    for (const RichEditNode& node : document.nodes) {
        if (node.id == id) {
            return &node;
        }
    }
    return nullptr;
}

// Gives a position instead of a pointer, because place_im_reference has to find the same node
// again in another copy of the document.
std::optional<std::size_t> im_node_index(const RichEditDocument& document, std::uint64_t id) {
    for (std::size_t i = 0; i < document.nodes.size(); ++i) {
        if (document.nodes[i].id == id) {
            return i;
        }
    }
    return std::nullopt;
}

// The first text item whose range holds the offset (both ends included).
const ImCanvasItem* im_text_item_at(const std::vector<ImCanvasItem>& items, std::uint64_t offset) {
    for (const ImCanvasItem& item : items) {
        if (!item.is_object && item.canvas_start <= offset && offset <= item.canvas_end) {
            return &item;
        }
    }
    return nullptr;
}

// The order of the tests matters: both offsets are known to lie within the text before either is
// tested as a character boundary. An empty range is valid, also at the very end.
bool im_valid_range(std::string_view text, std::uint64_t start, std::uint64_t end) {
    return start <= end && end <= text.size() && im_is_boundary(text, start) &&
           im_is_boundary(text, end);
}

// Renders the document, applies the edits and parses the result with the document's family.
Expected<RichEditDocument, std::string> im_reparse(const RichEditDocument& document,
                                                   const std::vector<ImSourceEdit>& edits) {
    std::string xml = render_rich_edit_document(document);
    apply_im_source_edits(xml, edits);
    Expected<RichEditDocument, RichEditError> parsed =
        parse_rich_edit_document(xml, document.family);
    if (!parsed) {
        return std::unexpected(rich_edit_error_text(parsed.error()));
    }
    return std::move(*parsed);
}

// The new XML of one text node when canvas bytes [start, end) of its item are replaced by
// `inserted` (empty for a node the range only passes through).
Expected<std::string, std::string> im_rewrite_text_node(const RichEditDocument& document,
                                                        const ImCanvasItem& item,
                                                        std::uint64_t start, std::uint64_t end,
                                                        std::string_view inserted) {
    const RichEditNode* node = im_find_node(document, item.node_id);
    if (node == nullptr) {
        return std::unexpected(std::string("Text object no longer exists"));
    }
    const std::string& decoded = node->display_text;
    // Clips the range to the item and makes it relative to it: for an item at 10..15 and a range
    // 12..20, lo is 2 and hi is 5. The caller passes items that the range meets or that touch its
    // start, so neither subtraction goes below zero.
    const std::uint64_t lo = std::max(start, item.canvas_start) - item.canvas_start;
    const std::uint64_t hi = std::min(end, item.canvas_end) - item.canvas_start;
    // The decoded text may hold CR LF where the canvas has one byte, so the canvas offsets are
    // translated before they index into it.
    const std::optional<std::size_t> raw_lo = im_text_raw_offset(decoded, lo);
    const std::optional<std::size_t> raw_hi = im_text_raw_offset(decoded, hi);
    if (!raw_lo || !raw_hi) {
        return std::unexpected(std::string("Invalid normalized text selection"));
    }
    std::string new_text = decoded.substr(0, *raw_lo);
    new_text += inserted;
    if (*raw_hi <= decoded.size() && *raw_lo <= *raw_hi) {
        new_text += decoded.substr(*raw_hi);
    }
    // The document's own text setter runs on a copy to find out whether the node may be edited and
    // whether the new text is acceptable. Its XML is used only for an empty element; otherwise the
    // source is patched below, so that untouched references, CDATA sections and comments keep
    // their spelling.
    RichEditDocument trial = document;
    const Expected<void, RichEditError> checked = set_rich_edit_text(trial, item.node_id, new_text);
    if (!checked) {
        return std::unexpected(rich_edit_error_text(checked.error()));
    }

    // The node's XML may end in white space after the element, which would hide the "/>" of an
    // empty one.
    std::string_view trimmed = node->text;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' ||
                                trimmed.back() == '\r' || trimmed.back() == '\n')) {
        trimmed.remove_suffix(1);
    }
    // An empty element has no body that could be patched, so the XML the setter wrote on the trial
    // copy is taken whole.
    if (trimmed.ends_with("/>")) {
        const RichEditNode* rewritten = im_find_node(trial, item.node_id);
        if (rewritten == nullptr) {
            return std::unexpected(std::string("Text object no longer exists"));
        }
        return rewritten->text;
    }

    if (*raw_lo > *raw_hi || !im_is_boundary(decoded, *raw_lo) ||
        !im_is_boundary(decoded, *raw_hi)) {
        return std::unexpected(std::string("Invalid XML text selection"));
    }
    // Also checks that the source still decodes to `decoded`, without which the offsets s and e
    // would not fit the pieces.
    Expected<std::vector<ImTextSegment>, std::string> pieces =
        parse_im_text_body(node->text, decoded);
    if (!pieces) {
        return std::unexpected(std::move(pieces.error()));
    }

    const std::size_t s = *raw_lo;
    const std::size_t e = *raw_hi;
    const bool empty_range = s == e;
    std::vector<ImSourceEdit> edits;
    bool received = false;
    for (const ImTextSegment& piece : *pieces) {
        const std::size_t ds = piece.decoded_start;
        const std::size_t de = piece.decoded_end;
        // Start inside the piece or at its start, or at its end for an empty range.
        const bool holds_start = (ds <= s && s < de) || s == ds || (empty_range && s == de);
        // The new text goes into one piece only, the first that holds the start. In "ab&amp;cd" a
        // caret at 2 touches both "ab" and the reference; "ab" takes the text, and `received`
        // keeps the reference from adding it again.
        const bool receives = !received && holds_start;
        const bool overlaps = s < de && ds < e;
        if (!receives && !overlaps) {
            continue;
        }
        const std::string_view give = receives ? inserted : std::string_view{};
        received = received || receives;
        // The part of the piece to cut, in bytes from its start. A range 1..3 over a piece 2..6
        // cuts 0..1; a piece that merely receives text at a caret gets an empty cut.
        const std::size_t cut_start = std::clamp(s, ds, de) - ds;
        const std::size_t cut_end = std::clamp(e, ds, de) - ds;
        if (piece.is_reference) {
            // A reference is replaced as a whole or left alone, since a part of "&amp;" cannot
            // stand for anything. When it is not covered, the new text goes beside it, before or
            // after according to where the range starts.
            const bool covered = !empty_range && s <= ds && de <= e;
            if (covered) {
                edits.push_back(
                    {piece.source_start, piece.source_end, escape_html_edit_text(give)});
            } else if (!give.empty()) {
                const std::uint64_t at = s <= ds ? piece.source_start : piece.source_end;
                edits.push_back({at, at, escape_html_edit_text(give)});
            }
        } else if (piece.is_cdata) {
            // The whole content is written again, not just the cut, because the kept ends and the
            // new text can form "]]>" where they join: "a]]" followed by a typed ">" does.
            std::string content = piece.text.substr(0, cut_start);
            content += give;
            content += piece.text.substr(cut_end);
            edits.push_back({piece.source_start, piece.source_end, im_cdata_content(content)});
        } else {
            // Plain text decodes to itself byte for byte, so the cut can be added directly to the
            // source offset.
            edits.push_back({piece.source_start + cut_start, piece.source_start + cut_end,
                             escape_html_edit_text(give)});
        }
    }
    // Reached when the body yields no pieces, as in "<a></a>" or a body holding just a comment.
    // The text then goes right behind the opening tag.
    if (!received && !inserted.empty()) {
        const std::optional<std::size_t> open_end = im_opening_tag_end(node->text);
        if (!open_end) {
            return std::unexpected(std::string("Invalid text opening tag"));
        }
        edits.insert(edits.begin(), {*open_end, *open_end, escape_html_edit_text(inserted)});
    }
    std::string source = node->text;
    apply_im_source_edits(source, edits);
    return source;
}

}  // namespace

// Works from the last edit to the first, so that a replacement does not shift the offsets of those
// still to come. The edits must therefore be in ascending order, must not overlap and must lie
// within the text. On "abcdef", {1,2,"XY"} and {4,5,""} give "aXYcdf". Two insertions at the same
// offset end up in list order.
void apply_im_source_edits(std::string& text, const std::vector<ImSourceEdit>& edits) {
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        text.replace(it->start, it->end - it->start, it->text);
    }
}

// Walks the decoded text and counts CR LF as one canvas byte. In "a\r\nb" canvas offset 1 is raw
// offset 1, 2 is raw 3 and 3 is the end, 4. An offset inside a multi-byte character or past the
// end gives nothing.
std::optional<std::size_t> im_text_raw_offset(std::string_view text, std::size_t canvas_offset) {
    std::size_t count = 0;
    std::size_t raw = 0;
    while (raw < text.size()) {
        if (count == canvas_offset) {
            return raw;
        }
        // The count jumped over the wanted offset, so it lies inside the character just passed.
        if (count > canvas_offset) {
            return std::nullopt;
        }
        if (text[raw] == '\r' && raw + 1 < text.size() && text[raw + 1] == '\n') {
            count += 1;
            raw += 2;
        } else if (text[raw] == '\r') {
            count += 1;
            raw += 1;
        } else {
            const std::size_t length = im_char_length(text, raw);
            count += length;
            raw += length;
        }
    }
    if (count == canvas_offset) {
        return text.size();
    }
    return std::nullopt;
}

// Cuts the body into stretches that yield text, each with its source range and its range in the
// decoded text. For "<a>x&lt;<![CDATA[y]]></a>" these are "x" (source 3..4, decoded 0..1), "<"
// (4..8, 1..2) and "y" (17..18, 2..3). Comments and instructions yield no piece, but as source
// offsets count from the start of the element, edits leave them in place. Anything that cannot be
// mapped byte by byte is an error.
Expected<std::vector<ImTextSegment>, std::string> parse_im_text_body(
    std::string_view source, std::string_view expected_text) {
    const Expected<ImTextBody, std::string> body = im_text_body(source);
    if (!body) {
        return std::unexpected(body.error());
    }
    const std::size_t open_end = body->open_end;
    const std::size_t close = body->close;
    std::vector<ImTextSegment> pieces;
    std::uint64_t decoded = 0;
    std::size_t at = open_end;
    // Decoded ranges follow each other without gaps, since each piece starts where the previous
    // one ended.
    const auto push = [&](std::string text, std::size_t source_start, std::size_t source_end,
                          bool is_cdata, bool is_reference) {
        const std::uint64_t length = text.size();
        pieces.push_back({std::move(text), source_start, source_end, decoded, decoded + length,
                          is_cdata, is_reference});
        decoded += length;
    };
    while (at < close) {
        const std::string_view rest = source.substr(at, close - at);
        // The three special openings must be tested before the bare "<" further down, which takes
        // whatever remains as a nested element and refuses it.
        if (rest.starts_with(kImCdataOpen)) {
            const std::size_t content = at + kImCdataOpen.size();
            // Cutting the source at `close` keeps the search inside the body while the result
            // still counts from the start of the element.
            const std::size_t end = source.substr(0, close).find(kImCdataClose, content);
            if (end == std::string_view::npos) {
                return std::unexpected(std::string("Invalid text CDATA"));
            }
            // The range covers the content without its markers. Code that needs the edge of the
            // whole section must step over them, as split_im_text_element does.
            push(std::string(source.substr(content, end - content)), content, end, true, false);
            at = end + kImCdataClose.size();
        } else if (rest.starts_with("<!--")) {
            const std::size_t end = source.substr(0, close).find("-->", at);
            if (end == std::string_view::npos) {
                return std::unexpected(std::string("Invalid text comment"));
            }
            at = end + 3;
        } else if (rest.starts_with("<?")) {
            const std::size_t end = source.substr(0, close).find("?>", at);
            if (end == std::string_view::npos) {
                return std::unexpected(std::string("Invalid text instruction"));
            }
            at = end + 2;
        } else if (rest.front() == '&') {
            const std::size_t semicolon = rest.find(';');
            if (semicolon == std::string_view::npos) {
                return std::unexpected(std::string("Invalid XML character reference"));
            }
            std::optional<std::string> text = im_decode_reference(rest.substr(1, semicolon - 1));
            // A name that cannot be decoded has no known text, so the whole element is refused
            // rather than edited around it.
            if (!text) {
                return std::unexpected(std::string("Unknown XML character reference is protected"));
            }
            push(std::move(*text), at, at + semicolon + 1, false, true);
            at += semicolon + 1;
        } else if (rest.front() == '<') {
            return std::unexpected(
                std::string("Nested text markup cannot be changed by the canvas"));
        } else {
            // The first byte is neither "&" nor "<" here, so the length is at least one and the
            // loop moves on.
            const std::size_t stop = rest.find_first_of("&<");
            const std::size_t length = stop == std::string_view::npos ? rest.size() : stop;
            push(std::string(rest.substr(0, length)), at, at + length, false, false);
            at += length;
        }
    }
    std::string joined;
    for (const ImTextSegment& piece : pieces) {
        joined += piece.text;
    }
    // Callers index the pieces with offsets taken from the node's decoded text. If the two differ,
    // an edit would hit the wrong bytes, so it is refused.
    if (joined != expected_text) {
        return std::unexpected(std::string("Text object source no longer matches its canvas text"));
    }
    return pieces;
}

// Replaces a canvas range and returns the caret position behind the new text; empty text just
// deletes. With "abc" at 0..3, an object at 3..6 and "def" at 6..9, replacing 2..7 by "X" leaves
// "abX" and "ef", drops the object and returns 3.
Expected<std::uint64_t, std::string> replace_im_canvas_range(RichEditDocument& document,
                                                             std::uint64_t start, std::uint64_t end,
                                                             std::string_view text) {
    const ImCanvasText map = flatten_im_document(document);
    if (!im_valid_range(map.text, start, end)) {
        return std::unexpected(std::string("Invalid IM canvas selection"));
    }
    // The item that takes the new text. It stays null for a deletion, and also when no text item
    // touches the start, in which case the text gets a node of its own further down.
    const ImCanvasItem* caret_item = text.empty() ? nullptr : im_text_item_at(map.items, start);

    std::vector<ImSourceEdit> edits;
    for (const ImCanvasItem& item : map.items) {
        const bool is_caret = &item == caret_item;
        // Items that end at or before the start are left alone, except the caret item, which may
        // end exactly there when text is added at its end.
        if (item.canvas_end <= start && !is_caret) {
            continue;
        }
        if (item.is_object) {
            // This test comes before the protection test, so a protected object behind the range
            // does not block the edit.
            if (item.canvas_start >= end) {
                continue;
            }
            if (item.is_protected) {
                return std::unexpected(rich_protected_object_text());
            }
            // An object goes away only when the range covers it fully; its XML is then replaced by
            // nothing. A range that ends inside it is an error.
            if (start <= item.canvas_start && item.canvas_end <= end) {
                edits.push_back({item.source_start, item.source_end, {}});
                continue;
            }
            return std::unexpected(std::string("An IM object must be selected as a whole"));
        }
        // The caret item can start exactly at the end of an empty range, where the overlap test
        // alone would miss it. Other text items in the range get an empty insertion and just lose
        // their covered part.
        if (item.canvas_start < end || is_caret) {
            Expected<std::string, std::string> source = im_rewrite_text_node(
                document, item, start, end, is_caret ? text : std::string_view{});
            if (!source) {
                return std::unexpected(std::move(source.error()));
            }
            edits.push_back({item.source_start, item.source_end, std::move(*source)});
        }
    }

    Expected<RichEditDocument, std::string> rewritten = im_reparse(document, edits);
    if (!rewritten) {
        return std::unexpected(std::move(rewritten.error()));
    }
    // Removing the range moved nothing in front of `start`, so that offset is still right in the
    // new canvas text. The text is put at the first item at or behind it; without one the anchor
    // stays empty.
    if (!text.empty() && caret_item == nullptr) {
        const ImCanvasText new_map = flatten_im_document(*rewritten);
        std::optional<std::uint64_t> anchor;
        for (const ImCanvasItem& item : new_map.items) {
            if (item.canvas_start >= start) {
                anchor = item.node_id;
                break;
            }
        }
        const Expected<std::uint64_t, RichEditError> inserted =
            insert_rich_edit_text(*rewritten, anchor, text);
        if (!inserted) {
            return std::unexpected(rich_edit_error_text(inserted.error()));
        }
    }
    document = std::move(*rewritten);
    // Counts the text as the canvas will show it: "a\r\nb" typed at 4 puts the caret at 7, not 8.
    return start + im_lf_only(text).size();
}

std::string rich_protected_object_text() {
    return process_ui_string(
        "未知的 XML 对象受到保护，已保留原内容。",
        "Unknown XML objects are protected; the original content was retained");
}

// Turns an error kind into a message in the UI language. Each listed kind returns from its own
// case; the empty string at the end is left for a value outside the list.
std::string rich_edit_error_text(const RichEditError& error) {
    const auto id = std::to_string(error.node_id);
    switch (error.kind) {
        case RichEditErrorKind::EnvelopeNotFound:
            return process_ui_string("未找到即时通讯富文本内容。",
                                     "QQ/WeChat rich-edit envelope was not found");
        case RichEditErrorKind::InvalidXml:
            // Built from parts because the byte number stands in the middle of the sentence and
            // the two languages put different words after it.
            return process_ui_string("富文本 XML 在第 ", "Invalid rich-edit XML at byte ") +
                   std::to_string(error.byte) + process_ui_string(" 字节处无效：", ": ") +
                   error.message;
        case RichEditErrorKind::NodeNotFound:
            return process_ui_string("富文本对象 " + id + " 已不存在。",
                                     "Rich-edit node " + id + " no longer exists");
        case RichEditErrorKind::NodeReadOnly:
            return process_ui_string("此处无法更改富文本对象 " + id + "。",
                                     "Rich-edit node " + id + " cannot be changed by this control");
        case RichEditErrorKind::NestedXml:
            return process_ui_string(
                "文字对象 " + id + " 含有无法在此编辑的嵌套 XML，请改为编辑源码。",
                "Rich-edit text node " + id +
                    " contains unsupported nested XML; edit its source "
                    "instead");
        case RichEditErrorKind::InvalidXmlCharacter:
            return process_ui_string("输入含有 XML 1.0 无法表示的字符。",
                                     "Input contains a character that XML 1.0 cannot represent");
        case RichEditErrorKind::EmptyPath:
            return process_ui_string("图片或文件路径不能为空。", "Image/file path cannot be empty");
    }
    return {};
}

// A number has meaning only together with the family: 3 is a file for Wechat and Wework but an
// image for the others, whose files are 4.
std::uint8_t im_reference_type_number(ImRichFamily family, bool is_image) {
    const bool wechat = family == ImRichFamily::Wechat || family == ImRichFamily::Wework;
    if (wechat) {
        return is_image ? 1 : 3;
    }
    return is_image ? 3 : 4;
}

// Lets the document's own insertion write the object with the type number of its family, and
// returns the id of the new node. Unlike the range edits here, it works directly on the document
// it is given.
Expected<std::uint64_t, std::string> insert_im_reference(RichEditDocument& document,
                                                         std::optional<std::uint64_t> anchor,
                                                         bool is_image, std::string_view path) {
    Expected<std::uint64_t, RichEditError> inserted = insert_rich_edit_object(
        document, anchor, path, im_reference_type_number(document.family, is_image));
    if (!inserted) {
        return std::unexpected(rich_edit_error_text(inserted.error()));
    }
    return *inserted;
}

// Closes the element at the split, puts the object in and opens the element again with a copy of
// its opening tag, so both halves keep the same attributes. Splitting "<a>hello</a>" at 2 around
// "<o/>" gives "<a>he</a><o/><a>llo</a>". place_im_reference comes here only with text on both
// sides of the split; at either end it inserts beside the element.
Expected<std::string, std::string> split_im_text_element(std::string_view source,
                                                         std::string_view text,
                                                         std::size_t split_offset,
                                                         std::string_view object_source) {
    if (split_offset >= text.size() || !im_is_boundary(text, split_offset)) {
        return std::unexpected(
            std::string("Text object must be split at an interior character boundary"));
    }
    const Expected<ImTextBody, std::string> body = im_text_body(source);
    if (!body) {
        return std::unexpected(body.error());
    }
    const std::size_t open_end = body->open_end;
    const std::size_t close = body->close;
    Expected<std::vector<ImTextSegment>, std::string> pieces = parse_im_text_body(source, text);
    if (!pieces) {
        return std::unexpected(std::move(pieces.error()));
    }
    const ImTextSegment* holder = nullptr;
    for (const ImTextSegment& piece : *pieces) {
        // Both ends count, so where two pieces meet the earlier one is chosen. In "ab<!--c-->cd"
        // split at 2, the cut falls right after "b" and the comment goes to the second half.
        if (piece.decoded_start <= split_offset && split_offset <= piece.decoded_end) {
            holder = &piece;
            break;
        }
    }
    if (holder == nullptr) {
        return std::unexpected(std::string("Text object has no source at this insertion position"));
    }
    std::size_t split = 0;
    bool inside_cdata = false;
    if (holder->is_reference) {
        if (split_offset == holder->decoded_start) {
            split = holder->source_start;
        } else if (split_offset == holder->decoded_end) {
            split = holder->source_end;
        } else {
            return std::unexpected(std::string("An XML character reference cannot be split"));
        }
    } else if (holder->is_cdata) {
        // At the edge of a section the cut moves outside its markers, nine bytes back or three
        // forward, so no empty section is left behind. Inside it, the first half must close the
        // section and the second must open it again: "xy" split at 1 becomes one section with "x"
        // and one with "y".
        if (split_offset == holder->decoded_start) {
            split = holder->source_start - kImCdataOpen.size();
        } else if (split_offset == holder->decoded_end) {
            split = holder->source_end + kImCdataClose.size();
        } else {
            split = holder->source_start + (split_offset - holder->decoded_start);
            inside_cdata = true;
        }
    } else {
        split = holder->source_start + (split_offset - holder->decoded_start);
    }
    if (split < open_end || split > close || !im_is_boundary(source, split)) {
        return std::unexpected(std::string("Invalid XML source insertion position"));
    }
    const std::string_view opening = source.substr(0, open_end);
    const std::string_view closing = source.substr(close);
    std::string out(source.substr(0, split));
    if (inside_cdata) {
        out += kImCdataClose;
    }
    out += closing;
    out += object_source;
    out += opening;
    if (inside_cdata) {
        out += kImCdataOpen;
    }
    // The rest of the source still carries the original closing tag, so none is added here.
    out += source.substr(split);
    return out;
}

// Works in four steps: have the object's XML written, delete the selection in a copy, splice the
// XML in at the right node boundary or inside a split text element, then parse and compare the
// canvas text. The caller's document is assigned at the very end.
Expected<void, std::string> place_im_reference(RichEditDocument& document, std::uint64_t start,
                                               std::uint64_t end, bool is_image,
                                               std::string_view path) {
    const ImCanvasText map = flatten_im_document(document);
    if (!im_valid_range(map.text, start, end)) {
        return std::unexpected(std::string("Invalid IM canvas selection"));
    }

    // The object's XML, written by the document's own insertion on a trial copy.
    std::string object_source;
    {
        // Only the XML of the new node is kept from this copy. A path the insertion refuses thus
        // ends the call before anything is deleted.
        RichEditDocument trial = document;
        Expected<std::uint64_t, std::string> id =
            insert_im_reference(trial, std::nullopt, is_image, path);
        if (!id) {
            return std::unexpected(std::move(id.error()));
        }
        const RichEditNode* node = im_find_node(trial, *id);
        if (node == nullptr) {
            return std::unexpected(std::string("Inserted IM object no longer exists"));
        }
        object_source = node->text;
    }

    // The text element the selection starts in, and where it will stand once the selection is
    // gone: objects before it that the selection covers are removed with it.
    const ImCanvasItem* anchor_item = im_text_item_at(map.items, start);
    std::string prefix;
    std::size_t anchor_index = 0;
    if (anchor_item != nullptr) {
        const RichEditNode* node = im_find_node(document, anchor_item->node_id);
        const std::optional<std::size_t> index = im_node_index(document, anchor_item->node_id);
        if (node == nullptr || !index) {
            return std::unexpected(std::string("Text object no longer exists"));
        }
        const std::optional<std::size_t> raw =
            im_text_raw_offset(node->display_text, start - anchor_item->canvas_start);
        if (!raw) {
            return std::unexpected(std::string("Invalid normalized text insertion position"));
        }
        // The decoded text in front of the selection. It decides later whether the object goes
        // before, inside or after the node, and serves to recognise the node again.
        prefix = node->display_text.substr(0, *raw);
        std::size_t removed_before = 0;
        for (const ImCanvasItem& item : map.items) {
            if (item.is_object && item.source_start < anchor_item->source_start &&
                item.canvas_start < end && start < item.canvas_end) {
                ++removed_before;
            }
        }
        // The node is remembered by its place in the list because the deletion parses the document
        // afresh. The min keeps the unsigned subtraction from wrapping below zero.
        anchor_index = *index - std::min(removed_before, *index);
    }

    RichEditDocument working = document;
    // This step also refuses a selection that holds a protected object or cuts into an object. It
    // runs for a plain caret too, so the steps below always work on a freshly parsed copy.
    Expected<std::uint64_t, std::string> deleted = replace_im_canvas_range(working, start, end, "");
    if (!deleted) {
        return std::unexpected(std::move(deleted.error()));
    }

    // The rendered XML and the map both describe `working` as it is now; the splices below mix
    // offsets from the two.
    std::string xml = render_rich_edit_document(working);
    const ImCanvasText deleted_map = flatten_im_document(working);
    // Where a node's XML starts in the rendered document, or the end of the last node.
    const auto insert_before = [&](std::optional<std::uint64_t> id) {
        // Adds up the parts in the order they are rendered. With a prefix of 10 bytes, an opening
        // tag of 5 and nodes of 7 and 4, the second node starts at 22 and the end is 26. An id
        // that is not found gives the end as well.
        std::uint64_t at = working.prefix.size() + working.open_tag.size();
        for (const RichEditNode& node : working.nodes) {
            if (id && node.id == *id) {
                break;
            }
            at += node.text.size();
        }
        return ImSourceEdit{at, at, object_source};
    };

    std::vector<ImSourceEdit> edits;
    if (working.self_closing_slash && working.nodes.empty()) {
        // An envelope written as an empty element: let the document's insertion open it.
        const Expected<std::uint64_t, RichEditError> inserted =
            insert_rich_edit_node_xml(working, std::nullopt, object_source);
        if (!inserted) {
            return std::unexpected(rich_edit_error_text(inserted.error()));
        }
        // `working` has just changed, so the XML is rendered again. The edit list stays empty in
        // this branch and the splice step below does nothing.
        xml = render_rich_edit_document(working);
    } else if (anchor_item != nullptr) {
        if (anchor_index >= working.nodes.size()) {
            return std::unexpected(std::string("Text object no longer exists"));
        }
        const RichEditNode& node = working.nodes[anchor_index];
        const bool plain = node.kind == RichEditNodeKind::Text && node.is_plain_text;
        // Makes sure that the node at the remembered place really is the text the selection
        // started in, before anything is put next to it or into it.
        if (!plain || !node.display_text.starts_with(prefix) ||
            !im_is_boundary(node.display_text, prefix.size())) {
            return std::unexpected(
                std::string("Text insertion anchor no longer matches its original prefix"));
        }
        // For a node showing "hello", an empty prefix puts the object before it, the prefix
        // "hello" puts it after, and "he" splits the element.
        if (prefix.empty()) {
            edits.push_back(insert_before(node.id));
        } else if (prefix.size() == node.display_text.size()) {
            // The next node is taken from the node list, not from the canvas items, so the object
            // lands directly behind the text element.
            if (anchor_index + 1 < working.nodes.size()) {
                edits.push_back(insert_before(working.nodes[anchor_index + 1].id));
            } else {
                edits.push_back(insert_before(std::nullopt));
            }
        } else {
            // The split replaces the whole element, so its source range is needed; the node itself
            // does not give it, but its canvas item does.
            const ImCanvasItem* item = nullptr;
            for (const ImCanvasItem& candidate : deleted_map.items) {
                if (candidate.node_id == node.id) {
                    item = &candidate;
                    break;
                }
            }
            if (item == nullptr) {
                return std::unexpected(
                    std::string("Text object no longer has a canvas source span"));
            }
            Expected<std::string, std::string> split =
                split_im_text_element(node.text, node.display_text, prefix.size(), object_source);
            if (!split) {
                return std::unexpected(std::move(split.error()));
            }
            edits.push_back({item->source_start, item->source_end, std::move(*split)});
        }
    } else {
        // No text touches the start of the selection. The object goes before the first item at or
        // behind that offset, else right behind the last item, and in a canvas without items
        // behind the last node.
        const ImCanvasItem* following = nullptr;
        for (const ImCanvasItem& item : deleted_map.items) {
            if (item.canvas_start >= start) {
                following = &item;
                break;
            }
        }
        if (following != nullptr) {
            edits.push_back(insert_before(following->node_id));
        } else if (!deleted_map.items.empty()) {
            const std::optional<std::size_t> last =
                im_node_index(working, deleted_map.items.back().node_id);
            // Going before the node that follows the last canvas item keeps nodes behind that item
            // after the new object, which the end of the list would not.
            if (last && *last + 1 < working.nodes.size()) {
                edits.push_back(insert_before(working.nodes[*last + 1].id));
            } else {
                edits.push_back(insert_before(std::nullopt));
            }
        } else {
            edits.push_back(insert_before(std::nullopt));
        }
    }
    apply_im_source_edits(xml, edits);

    Expected<RichEditDocument, RichEditError> parsed =
        parse_rich_edit_document(xml, working.family);
    if (!parsed) {
        return std::unexpected(rich_edit_error_text(parsed.error()));
    }
    // The canvas text must be the old one with the selection replaced by a single object
    // character: "abcdef" with 2..4 selected must read "ab", U+FFFC, "ef". Any other difference,
    // such as a change made by the parse, drops the result.
    std::string expected = map.text.substr(0, start);
    expected += kImObjectChar;
    expected += map.text.substr(end);
    if (flatten_im_document(*parsed).text != expected) {
        return std::unexpected(
            std::string("IM object insertion could not preserve the surrounding canvas text"));
    }
    document = std::move(*parsed);
    return {};
}

// Replaces the range by an img tag in a clone, checks the new canvas text and then swaps the clone
// in. Returns the caret that the text replacement reports.
Expected<std::uint64_t, HtmlEditError> place_html_image_reference(HtmlEditDocument& document,
                                                                  std::uint64_t start,
                                                                  std::uint64_t end,
                                                                  std::string_view path) {
    const std::string_view blank = " \t\r\n\f\v";
    const std::size_t first = path.find_first_not_of(blank);
    // A path that is empty or holds nothing but blanks is refused before the reference check.
    if (first == std::string_view::npos) {
        return std::unexpected(HtmlEditError::UnsafeReference);
    }
    const HtmlEditResult<void> checked = check_html_reference(path, true);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    if (!im_valid_range(canvas.text, start, end)) {
        return std::unexpected(HtmlEditError::InvalidTextSelection);
    }
    // The canvas text ends with the line feed of its last block, and the image must stay inside
    // that block. For "ab\n", a caret at 3 is expected to act like one at 2, giving "ab", U+FFFC
    // and the line feed. An empty canvas uses 0.
    const std::uint64_t last = canvas.text.empty() ? 0 : canvas.text.size() - 1;
    const std::uint64_t s = std::min(start, last);
    const std::uint64_t e = std::min(end, last);
    std::string expected = canvas.text.substr(0, s);
    expected += kImObjectChar;
    expected += canvas.text.substr(std::max(s, e));

    HtmlEditDocument copy = clone_html_document(document);
    const std::string markup = "<img src=\"" + escape_html_attribute(path) + "\" alt=\"\">";
    HtmlCanvasText after;
    // Gets the offsets as they came in; the limited ones serve only to predict the result. `after`
    // receives the new canvas text and its pieces for the checks below.
    const Expected<std::uint64_t, HtmlEditError> caret =
        replace_html_text_range(copy, start, end, kImObjectChar, markup, &after);
    if (!caret) {
        return std::unexpected(caret.error());
    }
    bool image_in_place = false;
    for (const HtmlCanvasPiece& piece : after.pieces) {
        // Equal text alone would not prove that an image is there, since a literal U+FFFC in the
        // text looks the same. An image piece has to cover exactly those three bytes.
        if (piece.as_image() != nullptr && piece.canvas_start == s &&
            piece.canvas_end == s + kImObjectChar.size()) {
            image_in_place = true;
            break;
        }
    }
    if (after.text != expected || !image_in_place) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    document = std::move(copy);
    return *caret;
}

}  // namespace qm
