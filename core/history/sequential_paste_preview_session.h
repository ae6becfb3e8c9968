#pragma once
// The sequential-paste preview's session: the record the preview panel of the history window
// takes of the host when it opens for a native menu lease, the live context it is compared
// with, and that comparison. The preview acts only while the history window still owns input
// routing under the same lease, with the same generations, sequential-paste revision and
// clipboard content; anything else makes the session stale and the panel refuses to act.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/guarded.h"

namespace qm {

// What an arm through a preview session left in the host, taken right after arming.
struct SequentialPasteArmedSnapshot {
    std::vector<std::string> ids;  // the armed queue, head first
    std::uint64_t window_input_generation = 0;
    std::uint64_t presentation_generation = 0;
    std::uint64_t sequential_paste_revision = 0;

    bool operator==(const SequentialPasteArmedSnapshot&) const = default;
};

// The host's values a preview session is compared with (fields as in SequentialPastePreviewSession).
struct SequentialPastePreviewContext {
    // The clipboard sequence number; none when it is not read (headless).
    std::optional<std::uint32_t> clipboard_sequence;
    // Which host state (compared, never followed).
    const void* host = nullptr;
    std::uint64_t history_window = 0;
    // The history window's input and presentation generations.
    std::uint64_t window_input_generation = 0;
    std::uint64_t presentation_generation = 0;
    // The input-route owner: its id (the lease), name and window; 0, none and 0 without one.
    std::uint64_t route_owner_token = 0;
    std::optional<std::string> route_owner_name;
    std::uint64_t route_owner_window = 0;
    // The sequential-paste revision (raised by every arm and end of the queue).
    std::uint64_t sequential_paste_revision = 0;
    // The history window can act now: active, live, shown, neither folded nor tucked, and the
    // keyboard not held.
    bool usable = false;
};

// The session of one opening of the preview panel.
struct SequentialPastePreviewSession {
    std::optional<std::uint32_t> clipboard_sequence;
    const void* host = nullptr;
    std::uint64_t history_window = 0;
    std::uint64_t window_input_generation = 0;
    std::uint64_t presentation_generation = 0;
    // The native menu lease the panel was opened for (the route owner's id while it is live).
    std::uint64_t lease = 0;
    std::optional<std::string> route_owner_name;
    std::uint64_t route_owner_window = 0;
    std::uint64_t sequential_paste_revision = 0;
    // Written by an arm through this session; shared by the copies of the session.
    std::shared_ptr<Guarded<std::optional<SequentialPasteArmedSnapshot>>> armed =
        std::make_shared<Guarded<std::optional<SequentialPasteArmedSnapshot>>>();
};

// Whether the session is still live in the context: the context usable; equal generations,
// lease and owner id, revision, host, window, owner name and window, and clipboard sequence
// (both unread, or both read and equal); a non-zero lease and window; the owner named
// "clipboard" and its window the history window.
bool sequential_paste_preview_session_matches(const SequentialPastePreviewSession& session,
                                  const SequentialPastePreviewContext& context);

}  // namespace qm
