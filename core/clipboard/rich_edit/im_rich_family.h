#pragma once
// Which messenger family a rich text, a process or a stored family name belongs to.

#include <optional>
#include <string_view>

#include "core/clipboard/rich_edit/rich_edit_document.h"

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

}  // namespace qm
