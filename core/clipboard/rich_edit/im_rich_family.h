#pragma once
// Which messenger family a rich text, a process or a stored family name belongs to, and the
// conversion of a rich text to the other family: the two families number their image and file
// elements differently and use different envelopes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/util/expected.h"

namespace qm {

// "qq", "wechat", "wework" or "unknown".
std::string_view im_rich_family_name(ImRichFamily family);

// Reads a stored family name (white space and ASCII case are ignored); unknown otherwise.
ImRichFamily parse_im_rich_family_name(std::string_view text);

// The family of a messenger process, from its executable path or name; unknown otherwise.
ImRichFamily classify_im_process(std::string_view process_path);

// The family a rich text was copied from: qq, wechat or unknown (never wework).
ImRichFamily detect_rich_edit_family(std::string_view text);

// The envelope element of a rich text (open tag to close tag), as a slice of `text`; none when
// the text does not parse.
std::optional<std::string_view> find_rich_edit_envelope(std::string_view text);

// The family a stored rich text is read as: the source process when it is a messenger, else
// the text's own family, else qq.
ImRichFamily im_rich_source_family(std::string_view source_process_name,
                                   std::string_view rich_text);

// What a family conversion did: nodes whose type number was rewritten, and content nodes
// without a type mapping that were left as written.
struct ConversionCounts {
    std::uint64_t retyped = 0;
    std::uint64_t preserved = 0;

    bool operator==(const ConversionCounts&) const = default;
};

// Rewrites the document for the family `target` (unknown counts as qq): element type numbers
// and the envelope name; everything else stays byte for byte. On failure nothing changes.
Expected<ConversionCounts, RichEditError> convert_rich_edit_family(RichEditDocument& document,
                                                                   ImRichFamily target);

// A stored rich text as the family of a paste target wants it. Never fails: a text that cannot
// be parsed or converted comes back unchanged, with a warning in the log.
std::string convert_im_rich_for_target(std::string_view rich_text,
                                       std::string_view source_process_name, ImRichFamily target);

}  // namespace qm
