#pragma once
// A stored rich-edit text as a flat list of display segments, and its plain-text form; and the
// way back for one case: HTML with pictures copied in a messenger, turned into that messenger's
// own rich-edit XML so that it pastes back with its pictures.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_document.h"

namespace qm {

enum class ImRichSegmentKind { Text = 0, Image = 1, File = 2, Placeholder = 3 };

// "text", "image", "file" or "placeholder": the kind as other parts write segments out.
std::string_view im_rich_segment_kind_name(ImRichSegmentKind kind);

// One display segment: `text` for text and placeholder segments, `path` for images and files.
struct ImRichSegment {
    ImRichSegmentKind kind = ImRichSegmentKind::Text;
    std::string text;
    std::string path;

    bool operator==(const ImRichSegment&) const = default;
};

// The segment of the first node at or after `cursor` that has one; `cursor` moves past it
// (to the end when none is left).
std::optional<ImRichSegment> next_rich_edit_segment(std::span<const RichEditNode> nodes,
                                                    std::size_t& cursor);

// The segments of a rich text in node order; empty when the text does not parse.
std::vector<ImRichSegment> rich_edit_segments(std::string_view rich_text, ImRichFamily hint);

// The segments as one text: texts and placeholders as they are, "[图片]" per image and "[文件]"
// per file, without separators.
std::string im_rich_plain_text(std::span<const ImRichSegment> segments);

// The non-blank image paths in order, each kept once (first spelling kept; ASCII case is
// ignored for Windows-style paths only).
std::vector<std::string> distinct_image_segment_paths(std::span<const ImRichSegment> segments);

// HTML character references decoded where they are recognised (the five XML names, decimal and
// hexadecimal numbers naming a Unicode scalar value, ";" within 31 bytes of the "&"); every
// other "&" stays as written.
std::string decode_html_entities_lenient(std::string_view text);

// "&", the double quote, "<" and ">" escaped as HTML references.
std::string escape_html_text(std::string_view text);

// One `<EditElement type="N">` element: a "filepath" attribute when `path` is not empty, and
// `text` as CDATA content when it is not empty.
std::string build_rich_edit_element(unsigned type_number, std::string_view text,
                                    std::string_view path);

// The segments as a rich-edit document of the family's envelope, one element per segment
// (placeholders become text), with the family's image and file type numbers.
std::string build_im_rich_xml(std::span<const ImRichSegment> segments, ImRichFamily family);

// The visible text of an HTML fragment: tags removed, references decoded, line breaks turned
// into spaces, trimmed.
std::string html_fragment_text(std::string_view html);

// What a messenger's HTML becomes: its rich-edit XML and the plain text kept beside it.
struct ImRichFromHtml {
    std::string rich_text;
    std::string text;

    bool operator==(const ImRichFromHtml&) const = default;
};

// HTML copied in a messenger process, as that messenger's rich-edit XML with its local pictures
// copied into `image_folder`; `plain_text` stands in when the result shows no text. None when
// the process is no messenger or the HTML has no local picture that exists (the caller keeps
// the HTML then).
std::optional<ImRichFromHtml> html_to_im_rich(std::string_view html, std::string_view plain_text,
                                              std::string_view source_process_path,
                                              const std::filesystem::path& image_folder);

}  // namespace qm
