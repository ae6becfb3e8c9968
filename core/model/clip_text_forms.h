#pragma once
// Kind-dependent text views of a clip and the keys by which two clips count as the same.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"

namespace qm {

// The text a command item shows and is searched by in place of its body.
inline constexpr std::string_view kCommandItemText = "【命令】";

// What search matches and what a row summarises.
std::string clip_item_plain_text(const ClipRecord& record);
// The short title-like text of a clip without a title.
std::string derive_clip_primary_text(const ClipRecord& record);
// The launcher action's title, else the record's title, else empty.
std::string resolve_action_clip_title(const ClipRecord& record);
// The preview text of launcher step-list data.
std::string extract_step_preview_text(std::string_view step_data);
// The entries that are not blank, untrimmed, in order.
std::vector<std::string> non_blank_entries(const std::vector<std::string>& entries);
// CR LF and lone CR turned into LF, then trimmed; absent gives empty.
std::string normalize_clip_text(std::optional<std::string_view> text);
// The form in which paths are compared: the trimmed path, canonical when it exists (the file
// system is asked on every call). A Windows-style path that does not exist gets "/" turned into
// "\" and trailing "\" removed; a POSIX one only loses trailing "/" ("/" itself stays).
std::string normalize_clip_path(std::optional<std::string_view> path);
// Equal keys mean duplicates.
std::string clip_identity_key(const ClipRecord& record);
// Equal content hashes (ASCII case ignored), else equal non-blank perceptual hashes.
bool is_same_image(const ClipRecord& a, const ClipRecord& b);
// The test by which the capture recognises a clip it already has.
bool is_same_clip_content(const ClipRecord& a, const ClipRecord& b);

// The trimmed text, cut to `max_chars` characters followed by "…" when longer.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max_chars);
// A short title of a clip: its title, else a kind-dependent text from its content, cut to
// `max_chars` characters.
std::string item_display_title(const ClipRecord& record, std::size_t max_chars);

}  // namespace qm
