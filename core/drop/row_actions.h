#pragma once
// The quick actions a row of the quick-paste overlay or the copy toast offers on its clip: pin
// its image with a screenshot tool, type its text into the target, open its file, folder or
// link; and which of them the shortcut keys 1 and 2 run. Pure: it reads only the row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/change_payloads.h"

namespace qm {

// The kind names of the actions, as replies and the armed action carry them.
inline constexpr std::string_view kRowActionPin = "pin";
inline constexpr std::string_view kRowActionSimulate = "simulate";
inline constexpr std::string_view kRowActionOpen = "open";
// The open targets' kinds.
inline constexpr std::string_view kOpenTargetPath = "path";
inline constexpr std::string_view kOpenTargetUri = "uri";

// One offered action: pin (with the tool's name), simulate (no data) or open (target and its
// kind, "path" or "uri").
struct RowAction {
    std::string kind;              // kRowActionPin, kRowActionSimulate or kRowActionOpen
    std::string pin_provider;      // pin only
    std::string open_target;       // open only
    std::string open_target_kind;  // open only

    bool operator==(const RowAction&) const = default;
};

// An action with its number: its position (1, 2, 3) in a row's list, or the shortcut slot (1, 2)
// that runs it.
struct RowActionEntry {
    RowAction action;
    std::uint64_t number = 0;

    bool operator==(const RowActionEntry&) const = default;
};

// The row's actions in the order pin (when `pin_provider` is exactly "snipaste" or "pixpin" and
// the row shows one image), simulate, open, numbered 1, 2, 3 in order of presence.
std::vector<RowActionEntry> resolve_overlay_row_actions(
    const QuickPasteRowFields& row, std::optional<std::string_view> pin_provider);

// Walks the configured shortcut actions (shortcut1Action, shortcut2Action): each trimmed and
// ASCII lower-cased; "none" gives nothing, "simulate" the defaults' simulate, "open" the
// defaults' first open, anything else the default at the slot's position. Each produced action
// carries its slot number; an empty slot is skipped.
class ConfiguredRowActions {
public:
    ConfiguredRowActions(std::vector<std::string> configured, std::vector<RowActionEntry> defaults);
    // The next configured action with its slot number; none at the end.
    std::optional<RowActionEntry> next_configured_row_action();

private:
    std::vector<std::string> configured_;
    std::vector<RowActionEntry> defaults_;
    std::size_t slot_ = 0;
};

// Every configured action of the row at once (the iterator run to its end).
std::vector<RowActionEntry> resolve_row_actions(const QuickPasteRowFields& row,
                                                std::optional<std::string_view> pin_provider,
                                                std::string_view shortcut1_action,
                                                std::string_view shortcut2_action);

// The first non-empty of display text, title and summary, trimmed, cut at its first line.
std::string row_primary_text(const QuickPasteRowFields& row);
// The first non-empty of display text, summary and title, its white space runs made one space.
std::string row_preview_text(const QuickPasteRowFields& row);
// The row's open action: the first path of a file or image row, a link row's first link, or
// another row's primary text read as a local path, else as a link.
std::optional<RowAction> row_open_target(const QuickPasteRowFields& row);
// Whether the row shows exactly one image.
bool is_row_pinnable(const QuickPasteRowFields& row);
// The local path the text is (home, drive or server path; closing punctuation left out).
std::optional<std::string> extract_local_path(std::string_view text);
// Whether the text names an image file by its extension (png, jpg, jpeg, gif, bmp, webp).
bool is_local_image_path(std::string_view text);
// The first web link in the text ("www." given "https://").
std::optional<std::string> first_web_link(std::string_view text);
// Whether the first `length` bytes of the text hold no Unicode white space; false for 0.
bool has_no_whitespace(std::string_view text, std::size_t length);
// The byte position of the text's first "\\" or "/"; none without either.
std::optional<std::size_t> first_path_separator(std::string_view text);

}  // namespace qm
