#pragma once
// The history's type filters: a filter text is a name ("url", "image", ...) or "mask:" followed
// by a signed 32-bit decimal whose bits select kinds of clip.

#include <string_view>

namespace qm {

// Whether a filter asks for links, so that a clip's title is worth testing as well as its text:
// the filter, trimmed and in ASCII lower case, is "url", or a mask whose bit 0 is clear and bit 7
// (128) set. The mask is an optional "+" or "-" and one or more digits, nothing else.
bool filter_selects_urls(std::string_view type_filter);

}  // namespace qm
