#pragma once
// The keyboard of the sequential-paste (FIFO) preview while the history window shows it without
// the keyboard focus: the low-level keyboard hook hands it Tab, Enter, Escape, Space, ArrowUp
// and ArrowDown, and it turns them into key events for the preview (Tab walks the tab ring, the
// arrows walk the queued items in id order, Enter and Space activate, Escape asks to leave). The
// history window drains the events under the host lock.
//
// Every event carries the revision and the two session tokens of its key-down: a session that
// ends moves the revisions on, so that the window recognises what an ended session left behind.
// Held-key records outlive the session, so the release (and the auto-repeats) of a key pressed
// during a session are still swallowed after it ended.
//
// Everything here runs under the host lock, on the hook thread inside a hook callback too: no
// waiting, constant-time lookups, and an event queue whose storage is reserved once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/input/routing/low_level_key_event.h"

namespace qm {

// What the preview's focus is on. Codes 2 and 3 are the window's own controls; Enter with
// nothing focused activates code 3. Code 4 is the control that leaves the preview: Escape's
// result wherever the focus is, and a tab stop of its own.
enum class SequentialPasteFocusCode : std::uint8_t {
    None = 0,
    Item = 1,
    Secondary = 2,
    Primary = 3,
    Escape = 4,
};

// A focus target: equal when the codes are equal and, for Item, the ids.
struct SequentialPasteFocusTarget {
    SequentialPasteFocusCode code = SequentialPasteFocusCode::None;
    std::uint64_t item_id = 0;  // Item only

    bool operator==(const SequentialPasteFocusTarget& other) const {
        return code == other.code && (code != SequentialPasteFocusCode::Item || item_id == other.item_id);
    }
};

struct SequentialPasteFocusTargetHash {
    std::size_t operator()(const SequentialPasteFocusTarget& target) const;
};

// One key for the preview, as the window drains it.
struct SequentialPastePreviewKeyEvent {
    SequentialPasteFocusTarget selection;
    std::string_view key;        // "Tab", "Enter", "Escape", "Space", "ArrowUp", "ArrowDown"
    std::uint64_t revision = 0;  // the state's revision at the key-down
    std::uint64_t first_token = 0;
    std::uint64_t second_token = 0;
    std::uint64_t sequence = 0;
    std::uint64_t selection_count = 0;
    bool down = false;
    bool repeat = false;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool win = false;

    bool operator==(const SequentialPastePreviewKeyEvent&) const = default;
};

// A running preview keyboard session (started by the history window's no-focus session).
struct SequentialPasteKeyboardSession {
    std::vector<SequentialPasteFocusTarget> tab_ring;
    std::uint64_t first_token = 0;
    std::uint64_t second_token = 0;
    bool suspended = false;  // no key is captured
    bool frozen = false;     // keys are captured and swallowed but change nothing
};

// What a captured key-down left behind for its repeats and its release.
struct SequentialPasteHeldKey {
    std::string_view key;
    std::uint64_t revision = 0;
    std::uint64_t first_token = 0;
    std::uint64_t second_token = 0;
    SequentialPasteFocusTarget selection;  // the key's result, or the selection when it had none
    std::uint64_t selection_count = 0;
    std::uint64_t sequence = 0;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool win = false;
    bool produced_event = false;
};

// The most events the queue holds; one more ends the session.
inline constexpr std::size_t kSequentialPasteKeyQueueLimit = 64;

struct SequentialPasteKeyboardState {
    SequentialPasteFocusTarget selection;
    std::optional<SequentialPasteKeyboardSession> session;
    std::vector<std::uint64_t> ordered_ids;  // ascending
    std::vector<SequentialPastePreviewKeyEvent> queue;  // oldest first, at most kSequentialPasteKeyQueueLimit
    std::unordered_map<SequentialPasteFocusTarget, std::size_t, SequentialPasteFocusTargetHash> tab_index;
    std::unordered_map<std::uint32_t, SequentialPasteHeldKey> held_keys;  // by virtual key
    std::uint64_t revision = 0;
    std::uint64_t second_revision = 0;
    std::uint64_t sequence = 0;
    std::uint64_t selection_count = 0;
    std::uint64_t anchor = 0;  // the item id arrow navigation starts from
};

// A fresh state: no selection, no session, nothing queued (queue storage reserved), counters 0.
SequentialPasteKeyboardState new_sequential_paste_keyboard_state();

// Starts a session over the tab ring (its index rebuilt) and the item ids (sorted ascending).
// The selection, anchor and counters stay as they are.
void start_sequential_paste_keyboard_session(SequentialPasteKeyboardState& state, std::vector<SequentialPasteFocusTarget> tab_ring,
                                 std::vector<std::uint64_t> ordered_ids, std::uint64_t first_token,
                                 std::uint64_t second_token, bool suspended, bool frozen);

// Ends the session: both revisions move on, the session goes, the queue is emptied. The held
// keys stay, so their releases are still swallowed.
void end_sequential_paste_keyboard_session(SequentialPasteKeyboardState& state);

// One key from the hook; `repeat`: the key was already down; `eligible`: the no-focus session may
// capture keys now. True when the key must be swallowed.
bool handle_sequential_paste_preview_key(SequentialPasteKeyboardState& state, const LowLevelKeyEvent& event, bool repeat,
                             bool eligible);

// Applies one captured key (by name) to the selection: the new target, Escape (code 4), or none
// when the key does nothing. Without a session: none.
std::optional<SequentialPasteFocusTarget> step_sequential_paste_preview_selection(SequentialPasteKeyboardState& state,
                                                           std::string_view key, bool shift);

// Appends the event; with kSequentialPasteKeyQueueLimit events queued it ends the session instead and the
// event is dropped.
void queue_sequential_paste_preview_key(SequentialPasteKeyboardState& state, const SequentialPastePreviewKeyEvent& event);

// The preview's name of a captured key ("Tab", "Enter", ...); empty for any other key.
std::string_view sequential_paste_preview_key_name(std::uint32_t virtual_key);

}  // namespace qm
