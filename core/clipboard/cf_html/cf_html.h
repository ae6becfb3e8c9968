#pragma once
// HTML in the clipboard's CF_HTML form: a header of "Key:value" lines before the HTML.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The "SourceURL:" header value (key in any letter case, value trimmed), looked for only before
// the first "<" within the first 4096 UTF-16 units; none when absent or empty.
std::optional<std::string> cf_html_source_url(std::string_view text);

}  // namespace qm
