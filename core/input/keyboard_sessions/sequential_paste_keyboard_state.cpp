#include "core/input/keyboard_sessions/sequential_paste_keyboard_state.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace qm {

namespace {

constexpr std::uint32_t kVkTab = 0x09;
constexpr std::uint32_t kVkReturn = 0x0D;
constexpr std::uint32_t kVkEscape = 0x1B;
constexpr std::uint32_t kVkSpace = 0x20;
constexpr std::uint32_t kVkUp = 0x26;
constexpr std::uint32_t kVkDown = 0x28;

constexpr std::string_view kTab = "Tab";
constexpr std::string_view kEnter = "Enter";
constexpr std::string_view kEscape = "Escape";
constexpr std::string_view kSpace = "Space";
constexpr std::string_view kArrowUp = "ArrowUp";
constexpr std::string_view kArrowDown = "ArrowDown";

void set_selection(SequentialPasteKeyboardState& state, SequentialPasteFocusTarget target) {
    state.selection = target;
    ++state.selection_count;
}

std::optional<SequentialPasteFocusTarget> step_tab(SequentialPasteKeyboardState& state, bool shift) {
    const std::vector<SequentialPasteFocusTarget>& ring = state.session->tab_ring;
    if (ring.empty()) {
        return std::nullopt;
    }
    const std::size_t size = ring.size();
    std::size_t next = shift ? size - 1 : 0;
    if (const auto found = state.tab_index.find(state.selection); found != state.tab_index.end()) {
        const std::size_t at = found->second;
        next = shift ? (at + size - 1) % size : (at + 1) % size;
    }
    set_selection(state, ring[next]);
    return state.selection;
}

std::optional<SequentialPasteFocusTarget> step_arrow(SequentialPasteKeyboardState& state, bool up) {
    const std::vector<std::uint64_t>& ids = state.ordered_ids;
    if (ids.empty()) {
        return std::nullopt;
    }
    std::uint64_t id = 0;
    if (up) {
        const auto below = std::ranges::lower_bound(ids, state.anchor);
        id = below == ids.begin() ? ids.front() : *std::prev(below);
    } else {
        const auto above = std::ranges::upper_bound(ids, state.anchor);
        id = above == ids.end() ? ids.back() : *above;
    }
    state.anchor = id;
    const SequentialPasteFocusTarget item{SequentialPasteFocusCode::Item, id};
    if (state.selection != item) {
        ++state.selection_count;
    }
    state.selection = item;
    return item;
}

bool blocks_capture(const LowLevelKeyEvent& event, std::string_view key) {
    return event.alt || event.ctrl || event.win || (event.shift && key != kTab);
}

// Whether a held key's auto-repeat steps the selection again.
bool repeats(const LowLevelKeyEvent& event, std::string_view key) {
    if (event.alt || event.ctrl || event.win) {
        return false;
    }
    if (event.shift) {
        return key == kTab;
    }
    return key == kTab || key == kArrowUp || key == kArrowDown;
}

SequentialPastePreviewKeyEvent make_event(const SequentialPasteHeldKey& held, const LowLevelKeyEvent& event,
                               SequentialPasteFocusTarget selection, bool down, bool repeat) {
    return SequentialPastePreviewKeyEvent{
        .selection = selection,
        .key = held.key,
        .revision = held.revision,
        .first_token = held.first_token,
        .second_token = held.second_token,
        .sequence = held.sequence,
        .selection_count = held.selection_count,
        .down = down,
        .repeat = repeat,
        .alt = event.alt,
        .ctrl = event.ctrl,
        .shift = event.shift,
        .win = event.win,
    };
}

bool fresh_key_down(SequentialPasteKeyboardState& state, const LowLevelKeyEvent& event, bool eligible) {
    state.held_keys.erase(event.virtual_key);
    if (!eligible || !state.session || state.session->suspended) {
        return false;
    }
    const std::string_view key = sequential_paste_preview_key_name(event.virtual_key);
    if (key.empty() || blocks_capture(event, key)) {
        return false;
    }
    ++state.sequence;
    std::optional<SequentialPasteFocusTarget> result;
    if (!state.session->frozen) {
        result = step_sequential_paste_preview_selection(state, key, event.shift);
    }
    const SequentialPasteHeldKey held{
        .key = key,
        .revision = state.revision,
        .first_token = state.session->first_token,
        .second_token = state.session->second_token,
        .selection = result.value_or(state.selection),
        .selection_count = state.selection_count,
        .sequence = state.sequence,
        .alt = event.alt,
        .ctrl = event.ctrl,
        .shift = event.shift,
        .win = event.win,
        .produced_event = result.has_value(),
    };
    state.held_keys.insert_or_assign(event.virtual_key, held);
    if (result) {
        queue_sequential_paste_preview_key(state, make_event(held, event, *result, true, false));
    }
    return true;
}

// A repeat or release of a key whose key-down the preview took: always swallowed; an event only
// while the session that took it still runs unchanged.
bool held_key_event(SequentialPasteKeyboardState& state, const LowLevelKeyEvent& event, bool eligible) {
    const auto found = state.held_keys.find(event.virtual_key);
    if (found == state.held_keys.end()) {
        return false;
    }
    const SequentialPasteHeldKey held = found->second;
    if (!event.down) {
        state.held_keys.erase(found);
    }
    const bool live = eligible && state.session && held.revision == state.revision &&
                      held.first_token == state.session->first_token &&
                      held.second_token == state.session->second_token &&
                      !state.session->suspended && !state.session->frozen;
    if (!live) {
        return true;
    }
    if (event.down) {
        if (repeats(event, held.key)) {
            if (const auto result = step_sequential_paste_preview_selection(state, held.key, event.shift)) {
                queue_sequential_paste_preview_key(state, make_event(held, event, *result, true, true));
            }
        }
        return true;
    }
    if (!held.produced_event) {
        return true;
    }
    if (held.key == kSpace) {
        const bool modifier = event.alt || event.ctrl || event.shift || event.win;
        if (modifier || state.selection != held.selection ||
            state.selection_count != held.selection_count) {
            return true;
        }
        if (held.selection.code == SequentialPasteFocusCode::Item) {
            state.anchor = held.selection.item_id;
        }
    }
    queue_sequential_paste_preview_key(state, make_event(held, event, held.selection, false, false));
    return true;
}

}  // namespace

std::size_t SequentialPasteFocusTargetHash::operator()(const SequentialPasteFocusTarget& target) const {
    const std::uint64_t id = target.code == SequentialPasteFocusCode::Item ? target.item_id : 0;
    return std::hash<std::uint64_t>{}(id * 8 + static_cast<std::uint64_t>(target.code));
}

SequentialPasteKeyboardState new_sequential_paste_keyboard_state() {
    SequentialPasteKeyboardState state;
    state.queue.reserve(kSequentialPasteKeyQueueLimit);
    return state;
}

void start_sequential_paste_keyboard_session(SequentialPasteKeyboardState& state, std::vector<SequentialPasteFocusTarget> tab_ring,
                                 std::vector<std::uint64_t> ordered_ids, std::uint64_t first_token,
                                 std::uint64_t second_token, bool suspended, bool frozen) {
    state.tab_index.clear();
    for (std::size_t i = 0; i < tab_ring.size(); ++i) {
        state.tab_index.try_emplace(tab_ring[i], i);
    }
    std::ranges::sort(ordered_ids);
    state.ordered_ids = std::move(ordered_ids);
    state.session = SequentialPasteKeyboardSession{
        .tab_ring = std::move(tab_ring),
        .first_token = first_token,
        .second_token = second_token,
        .suspended = suspended,
        .frozen = frozen,
    };
}

void end_sequential_paste_keyboard_session(SequentialPasteKeyboardState& state) {
    ++state.revision;
    ++state.second_revision;
    state.session.reset();
    state.queue.clear();
}

bool handle_sequential_paste_preview_key(SequentialPasteKeyboardState& state, const LowLevelKeyEvent& event, bool repeat,
                             bool eligible) {
    if (!eligible && state.session) {
        end_sequential_paste_keyboard_session(state);
    }
    if (event.down && !repeat) {
        return fresh_key_down(state, event, eligible);
    }
    return held_key_event(state, event, eligible);
}

std::optional<SequentialPasteFocusTarget> step_sequential_paste_preview_selection(SequentialPasteKeyboardState& state,
                                                           std::string_view key, bool shift) {
    if (!state.session) {
        return std::nullopt;
    }
    if (key == kTab) {
        return step_tab(state, shift);
    }
    if (key == kEscape) {
        return SequentialPasteFocusTarget{SequentialPasteFocusCode::Escape, 0};
    }
    if (key == kEnter || key == kSpace) {
        SequentialPasteFocusTarget target = state.selection;
        if (key == kEnter && target.code == SequentialPasteFocusCode::None) {
            target = SequentialPasteFocusTarget{SequentialPasteFocusCode::Primary, 0};
        }
        if (!state.tab_index.contains(target)) {
            return std::nullopt;
        }
        if (key == kEnter && target.code == SequentialPasteFocusCode::Item) {
            state.anchor = target.item_id;
        }
        return target;
    }
    if (key == kArrowUp || key == kArrowDown) {
        return step_arrow(state, key == kArrowUp);
    }
    return std::nullopt;
}

void queue_sequential_paste_preview_key(SequentialPasteKeyboardState& state, const SequentialPastePreviewKeyEvent& event) {
    if (state.queue.size() >= kSequentialPasteKeyQueueLimit) {
        end_sequential_paste_keyboard_session(state);
        return;
    }
    state.queue.push_back(event);
}

std::string_view sequential_paste_preview_key_name(std::uint32_t virtual_key) {
    switch (virtual_key) {
        case kVkTab:
            return kTab;
        case kVkReturn:
            return kEnter;
        case kVkEscape:
            return kEscape;
        case kVkSpace:
            return kSpace;
        case kVkUp:
            return kArrowUp;
        case kVkDown:
            return kArrowDown;
        default:
            return {};
    }
}

}  // namespace qm
