#pragma once
// The outside launcher's clipboard and drag payloads turned into text. The bytes under its
// registered formats come as UTF-8 text, UTF-16 text, or an object its .NET runtime serialized
// in the remoting binary format, optionally behind the 16-byte serialized-object marker that
// the Windows Forms data object writes first. Both decoders are pure functions of the bytes: no
// state, no message; anything they do not accept is "none" and the caller picks the error text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Larger payloads are refused unread.
inline constexpr std::size_t kLauncherPayloadMaxBytes = 33554432;
// The serialized-object marker: the GUID {FD9EA796-3B13-4370-A679-56106BB288FB} in its
// little-endian byte form.
inline constexpr std::string_view kSerializedObjectMarker =
    "\x96\xA7\x9E\xFD\x13\x3B\x70\x43\xA6\x79\x56\x10\x6B\xB2\x88\xFB";
// The launcher's two serialized action classes.
inline constexpr std::string_view kLauncherActionDragObjectClass =
    "Ulvoran.Common.ActionItemDragObject";
inline constexpr std::string_view kLauncherActionItemClass = "Ulvoran.Common.ActionItem";

// The text of a launcher text format, tried in this order: behind the marker, a serialized
// stream holding exactly one string (nothing else is tried then); UTF-16LE when the bytes
// begin FF FE or their second byte is 0 (optional byte-order mark, up to the first 0 unit);
// else UTF-8 (optional byte-order mark, up to the first 0 byte). None for empty or oversized
// bytes, malformed text, or an empty result.
std::optional<std::string> decode_drag_payload_text(std::string_view bytes);

// The launcher action data an action format holds, as JSON object text. When the bytes decode
// as text, that text decides alone: it is returned unchanged when it is a JSON object carrying a
// valid action id. Otherwise the bytes (marker skipped) are read as a serialized action item or
// drag object, whose string members Id, Title, Description, Icon, TemplateId and SharedActionId
// become a compact object in that order. None when no acceptable action is found.
std::optional<std::string> parse_action_drag_object(std::string_view bytes);

}  // namespace qm
