#pragma once
// Canvas edits of a messenger rich-text document, written back into its XML, and the insertion
// of image and file references.
//
// The document canvas shows the text of every plain text element and one U+FFFC for every other
// element (rich_canvas_model.h maps the two). An edit of a canvas range rewrites as little XML as
// possible: text inside an existing text element is rewritten piece by piece (a CDATA section
// stays CDATA, a character reference stays a reference unless it is deleted, comments and
// processing instructions stay), objects are removed only when the range covers them whole, and
// elements of no known kind are never touched. Every rewrite renders the whole XML, applies its
// edits and parses the result again with the document's family; when anything fails the
// document is left as it was and the failure comes back as an English message.
//
// A reference (an image or file path the user typed) becomes a new element at the canvas
// selection; a caret inside a text element splits that element in two around it, both halves
// keeping the element's exact tags.
//
// Positions are UTF-8 byte offsets: canvas offsets count a CR LF of a text element as the one
// byte of its LF. Pure functions; the rich editor calls them on the UI thread on its own copies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/util/expected.h"
#include "ui/html_document/html_document.h"

namespace qm {

// One piece of a text element's body, in body order. Source offsets are into the element's own
// XML: for a CDATA section the content between "<![CDATA[" and "]]>", for a reference the "&"
// through the ";". Decoded offsets are into the element's decoded text.
struct ImTextSegment {
    std::string text;  // the decoded text of the piece
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;
    std::uint64_t decoded_start = 0;
    std::uint64_t decoded_end = 0;
    bool is_cdata = false;
    bool is_reference = false;

    bool operator==(const ImTextSegment&) const = default;
};

// Replace bytes [start, end) of a text by `text`. A list of them is kept in increasing position
// order and applied from the last to the first, so that earlier offsets stay valid.
struct ImSourceEdit {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string text;

    bool operator==(const ImSourceEdit&) const = default;
};

// Applies edits given in increasing, non-overlapping order to `text`, the last one first.
void apply_im_source_edits(std::string& text, const std::vector<ImSourceEdit>& edits);

// The byte offset in a text element's decoded text of a canvas offset of it (a CR LF counts as
// one byte, a lone CR as one); the text length when the offset is exactly its canvas length;
// nothing for an offset inside a character or beyond the end.
std::optional<std::size_t> im_text_raw_offset(std::string_view text, std::size_t canvas_offset);

// Splits the body of a text element (its whole XML in `source`) into pieces: CDATA sections,
// character references and plain stretches; comments and processing instructions give no
// piece. Fails with a message for a body it cannot rewrite safely, and when the decoded pieces
// together are not exactly `expected_text` (the text the canvas believes it shows).
Expected<std::vector<ImTextSegment>, std::string> parse_im_text_body(
    std::string_view source, std::string_view expected_text);

// Replaces canvas bytes [start, end) of the document by `text`. On success the document is
// replaced by the rewritten and parsed one and the result is the canvas offset after the
// inserted text; on failure the document is unchanged and the result is the message.
Expected<std::uint64_t, std::string> replace_im_canvas_range(RichEditDocument& document,
                                                             std::uint64_t start, std::uint64_t end,
                                                             std::string_view text);

// The display text of a rich-edit error, in the UI language.
std::string rich_edit_error_text(const RichEditError& error);
// The refusal of an edit that would touch an object the editor does not know, in the UI language.
std::string rich_protected_object_text();

// The element type number of a reference in the document's family: an image is "1" and a file
// "3" in the WeChat family, an image "3" and a file "4" in the QQ and unknown families.
std::uint8_t im_reference_type_number(ImRichFamily family, bool is_image);

// Inserts `<EditElement type="T" filepath="P" />` before `anchor` (at the end without one) and
// returns the new node's id. A blank path fails with "Image/file path cannot be empty".
Expected<std::uint64_t, std::string> insert_im_reference(RichEditDocument& document,
                                                         std::optional<std::uint64_t> anchor,
                                                         bool is_image, std::string_view path);

// A text element's XML split at `split_offset` of its decoded text `text`, with
// `object_source` between the two halves; both halves repeat the element's exact tags, and a
// split inside a CDATA section closes it before the object and reopens it after.
Expected<std::string, std::string> split_im_text_element(std::string_view source,
                                                         std::string_view text,
                                                         std::size_t split_offset,
                                                         std::string_view object_source);

// Replaces canvas bytes [start, end) of a messenger document by one new reference element
// (image or file with `path`), splitting the text element the selection starts in. On success
// the document is replaced and its canvas text is the old one with one U+FFFC in place of the
// selection; on failure the document is unchanged and the result is the message.
Expected<void, std::string> place_im_reference(RichEditDocument& document, std::uint64_t start,
                                               std::uint64_t end, bool is_image,
                                               std::string_view path);

// Replaces canvas bytes [start, end) of an HTML document by an `<img>` of `path` (checked as an
// image source); the final line break of the canvas text is never replaced. On success the
// document is replaced and the result is the caret after the image; a blank or unsafe path
// fails with UnsafeReference, a range off the canvas text with InvalidTextSelection, and a
// result whose canvas text is not the old one with one image in place of the range with
// UnsafeBlockStructure.
Expected<std::uint64_t, HtmlEditError> place_html_image_reference(HtmlEditDocument& document,
                                                                  std::uint64_t start,
                                                                  std::uint64_t end,
                                                                  std::string_view path);

}  // namespace qm
