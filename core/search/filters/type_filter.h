#pragma once
// The history's type filters: a filter text is a name ("url", "image", ...) or "mask:" followed
// by a signed 32-bit decimal whose bits select kinds of clip. Pure functions, callable from any
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/records/clip_filter_items.h"
#include "core/model/clip_kind.h"

namespace qm {

// A set of clip-kind bits, the same type as a category tab's item_type.
using ClipTypeMask = std::int32_t;

// Every clip (a mask of 0 selects every clip too).
inline constexpr ClipTypeMask kClipTypeAll = 1;
// Text, HTML and messenger rich-text clips.
inline constexpr ClipTypeMask kClipTypeText = 2;
// Image clips.
inline constexpr ClipTypeMask kClipTypeImage = 4;
// File clips.
inline constexpr ClipTypeMask kClipTypeFile = 8;
// Every kind after the messenger rich text: link, command, step, action and favorite clips.
inline constexpr ClipTypeMask kClipTypeOther = 16;
// Plain text clips.
inline constexpr ClipTypeMask kClipTypePlainText = 32;
// HTML and messenger rich-text clips.
inline constexpr ClipTypeMask kClipTypeRichText = 64;
// Text-like and link clips whose text holds a link.
inline constexpr ClipTypeMask kClipTypeUrl = 128;

// Whether the filter text, trimmed and with ASCII letters folded, is a name of the vocabulary or
// starts with "mask:" (whatever follows). A blank text is not.
bool is_known_filter_type(std::string_view text);

// The mask of a filter text: a name's bits, the number after "mask:" (1 when it does not parse),
// and 1 for a blank text, "all", "default", "star" and any unknown name.
ClipTypeMask filter_type_mask(std::string_view text);

// The filter text of a mask: 0 and 1 "all", a single known bit its name, anything else
// "mask:" and the signed decimal value.
std::string filter_type_for_mask(ClipTypeMask mask);

// The filter text trimmed and folded, with synonyms replaced by their canonical names
// ("rich"/"html" -> "richtext", "step" -> "other", "plain" -> "plaintext", "default" -> "all").
std::string canonical_filter_type(std::string_view text);

// The effective filter of a history request: the tab's canonical type when it has one, else the
// filter text of the tab's non-zero mask, else the request's own type untouched (none stays none,
// which means every clip).
std::optional<std::string> resolve_filter_type(std::optional<std::string_view> type,
                                               const ClipFilterItemDto* filter_item);

// Whether a clip of this kind and pinned state, whose tested text is `text`, passes the filter.
// A blank or unknown filter passes every clip; the url tests need a text that holds a link.
bool clip_matches_type_filter(ClipKind kind, bool is_top, std::optional<std::string_view> text,
                              std::string_view filter);

// Whether a filter asks for links, so that a clip's title is worth testing as well as its text:
// the filter, trimmed and in ASCII lower case, is "url", or a mask whose bit 0 is clear and bit 7
// (128) set. The mask is an optional "+" or "-" and one or more digits, nothing else.
bool filter_selects_urls(std::string_view type_filter);

}  // namespace qm
