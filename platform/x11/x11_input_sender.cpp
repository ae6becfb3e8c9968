#include "platform/x11/x11_input_sender.h"

#include <xcb/xtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/utf.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/xcb_reply.h"

namespace qm::platform::x11 {

namespace {

constexpr std::uint32_t kKeysymCapsLock = 0xffe5;
std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// What one event of a batch does on the server, worked out before anything is sent.
struct Step {
    enum class Kind : std::uint8_t {
        Nothing,   // a high surrogate waiting for its low one, or an unpaired surrogate
        KeyPress,  // a virtual key
        KeyRelease,
        CharDown,  // a Unicode character typed
        CharUp,    // the release of the character typed for `unit`
    };
    Kind kind = Kind::Nothing;
    xcb_keycode_t keycode = 0;
    char32_t character = 0;
    char16_t unit = 0;
};

// A spare key given a character for the moment.
struct BorrowedKey {
    xcb_keycode_t keycode = 0;
    std::uint32_t keysym = 0;
    bool held = false;  // its character's key-up has not come yet
    std::chrono::steady_clock::time_point last_used;
};

}  // namespace

struct X11InputSender::State {
    std::shared_ptr<X11Connection> connection;
    xcb_connection_t* raw = nullptr;
    bool xtest = false;
    X11Keymap keymap;
    // Raised by the event thread at every MappingNotify; the next batch reads the map again.
    // Shared with the handler, which may still run once after the subscription is dropped.
    std::shared_ptr<std::atomic<std::uint64_t>> mapping_changes =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t mapping_seen = 0;
    std::shared_ptr<void> subscription;
    std::shared_ptr<OwnInputLedger> own_input;  // null: the hooks are not told

    // Everything below is guarded by `sending`: one batch at a time.
    std::mutex sending;
    std::optional<char16_t> pending_high;  // a high surrogate whose low one has not come
    // The key of each typed character still down, by the unit whose key-up releases it.
    std::map<char16_t, xcb_keycode_t> held;
    std::vector<BorrowedKey> borrowed;  // least recently used first

    explicit State(std::shared_ptr<X11Connection> shared)
        : connection(std::move(shared)), raw(connection->raw()), keymap(raw) {}

    void round_trip() const {
        ReplyPtr<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(raw, xcb_get_input_focus(raw), nullptr), &std::free);
    }

    void fake_key(std::uint8_t type, xcb_keycode_t keycode) const {
        if (own_input) {
            own_input->note(keycode, type == XCB_KEY_PRESS);
        }
        xcb_test_fake_input(raw, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }

    // Gives the key these two keysyms (levels without and with Shift).
    void map_key(xcb_keycode_t keycode, std::uint32_t keysym) const {
        const xcb_keysym_t keysyms[2] = {keysym, keysym};
        xcb_change_keyboard_mapping(raw, 1, keycode, 2, keysyms);
    }

    // The modifier bits in force on the server now (every device's keys and the locks).
    std::uint16_t modifier_state() const {
        ReplyPtr<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(raw, xcb_query_pointer(raw, connection->root()), nullptr),
            &std::free);
        return reply ? reply->mask : 0;
    }

    std::optional<xcb_keycode_t> keycode_for_virtual_key(std::uint32_t virtual_key) const {
        const auto keysym = keysym_for_virtual_key(virtual_key);
        if (!keysym) {
            return std::nullopt;
        }
        if (const auto keycodes = keymap.keycodes_of(*keysym); !keycodes.empty()) {
            return keycodes.front();
        }
        if (const auto position = keymap.position_of(*keysym)) {
            return position->keycode;
        }
        return std::nullopt;
    }

    Expected<std::vector<Step>, std::string> plan(std::span<const KeyboardInputEvent> events,
                                                  std::optional<char16_t>& high) const;
    void type_character(const Step& step);
    xcb_keycode_t borrow_key(std::uint32_t keysym);
    void release_character(char16_t unit);
    void clear_borrowed_keys();
};

// Works the batch out against the current map; the error when an event cannot be sent. `high`
// carries the pending high surrogate from batch to batch.
Expected<std::vector<Step>, std::string> X11InputSender::State::plan(
    std::span<const KeyboardInputEvent> events, std::optional<char16_t>& high) const {
    std::vector<Step> steps;
    steps.reserve(events.size());
    const bool spare = keymap.spare_keycode().has_value() || !borrowed.empty();
    for (const KeyboardInputEvent& event : events) {
        const bool up = (event.flags & kKeyEventKeyUp) != 0;
        Step step;
        if ((event.flags & kKeyEventUnicode) == 0) {
            const auto keycode = keycode_for_virtual_key(event.virtual_key);
            if (!keycode) {
                return std::unexpected("The keyboard has no key for virtual key 0x" +
                                       hex(event.virtual_key, 2) + ".");
            }
            step.kind = up ? Step::Kind::KeyRelease : Step::Kind::KeyPress;
            step.keycode = *keycode;
        } else if (up) {
            if (!is_high_surrogate(event.scan_code)) {
                step.kind = Step::Kind::CharUp;
                step.unit = event.scan_code;
            }
        } else if (is_high_surrogate(event.scan_code)) {
            high = event.scan_code;
        } else {
            char32_t character = event.scan_code;
            if (is_low_surrogate(event.scan_code)) {
                if (!high) {
                    steps.push_back(step);  // a low surrogate alone is no character
                    continue;
                }
                character = combine_surrogates(*high, character);
            }
            high.reset();
            if (!spare && !keymap.position_of(keysym_for_code_point(character))) {
                return std::unexpected("No key of the keyboard types U+" + hex(character, 4) +
                                       " and none is free to borrow for it.");
            }
            step.kind = Step::Kind::CharDown;
            step.character = character;
            step.unit = event.scan_code;
        }
        steps.push_back(step);
    }
    return steps;
}

// Types the character with its own key when the Shift in force gives it (Shift pressed for it
// alone where it needs one), else on a borrowed spare key whose two levels both hold it, which a
// held Shift does not change. Caps Lock, which clients apply to the keysym themselves, is
// switched off around the press.
void X11InputSender::State::type_character(const Step& step) {
    if (held.contains(step.unit)) {
        release_character(step.unit);
    }
    const std::uint32_t keysym = keysym_for_code_point(step.character);
    auto position = keymap.position_of(keysym);
    // What a borrowed key yields only this sender knows: the map read may predate its last change.
    if (position &&
        std::ranges::find(borrowed, position->keycode, &BorrowedKey::keycode) != borrowed.end()) {
        position.reset();
    }
    const std::uint16_t modifiers = modifier_state();
    const bool shift_on = (modifiers & XCB_MOD_MASK_SHIFT) != 0;
    const auto shift_keys = keymap.keycodes_of(kKeysymShiftL);
    const auto caps_keys = keymap.keycodes_of(kKeysymCapsLock);
    const bool toggle_caps = (modifiers & XCB_MOD_MASK_LOCK) != 0 && !caps_keys.empty();
    const auto press = [&](xcb_keycode_t keycode, bool add_shift) {
        const auto tap_caps = [&] {
            fake_key(XCB_KEY_PRESS, caps_keys.front());
            fake_key(XCB_KEY_RELEASE, caps_keys.front());
        };
        if (toggle_caps) {
            tap_caps();
        }
        if (add_shift) {
            fake_key(XCB_KEY_PRESS, shift_keys.front());
        }
        fake_key(XCB_KEY_PRESS, keycode);
        if (add_shift) {
            fake_key(XCB_KEY_RELEASE, shift_keys.front());
        }
        if (toggle_caps) {
            tap_caps();
        }
        held[step.unit] = keycode;
    };
    const bool own_key_works =
        position && (position->shifted ? shift_on || !shift_keys.empty() : !shift_on);
    // A character already on a borrowed key stays there, so that the key is not cleared under it.
    const bool on_borrowed_key =
        std::ranges::find(borrowed, keysym, &BorrowedKey::keysym) != borrowed.end();
    if (!own_key_works || on_borrowed_key) {
        if (const xcb_keycode_t keycode = borrow_key(keysym); keycode != 0) {
            press(keycode, false);
            return;
        }
    }
    if (position) {  // plan() found a key or a spare for it; else none is left in this map
        press(position->keycode, position->shifted && !shift_on && !shift_keys.empty());
    }
}

// A spare key that yields the keysym, marked held; 0 when every borrowed key is held.
//
// A client reads a changed map only when it next looks a key event up, which may be well after
// the server delivered the event, and then it reads the map as it is at that moment: a key that
// got another character, or none, in between reads wrong, and a busy client (a dialog working
// through typed keys) may look seconds late. So a borrowed key keeps its character until a new
// character needs the key: a new character takes a free spare key; when every spare key is
// borrowed, the least recently used one, once kBorrowHold has passed since its last use (typing
// then slows to one pool of keys per hold). The keys get their empty map back when the sender
// goes.
xcb_keycode_t X11InputSender::State::borrow_key(std::uint32_t keysym) {
    const auto now = std::chrono::steady_clock::now();
    const auto mark_used = [&](std::vector<BorrowedKey>::iterator key) {
        BorrowedKey used = *key;
        used.held = true;
        used.last_used = now;
        borrowed.erase(key);
        borrowed.push_back(used);
        return used.keycode;
    };
    if (auto same = std::ranges::find(borrowed, keysym, &BorrowedKey::keysym);
        same != borrowed.end() && !same->held) {
        return mark_used(same);
    }
    for (const xcb_keycode_t spare : keymap.spare_keycodes()) {
        if (std::ranges::find(borrowed, spare, &BorrowedKey::keycode) == borrowed.end()) {
            map_key(spare, keysym);
            borrowed.push_back({spare, keysym, false, now});
            return mark_used(std::prev(borrowed.end()));
        }
    }
    const auto oldest = std::ranges::find(borrowed, false, &BorrowedKey::held);
    if (oldest == borrowed.end()) {
        return 0;
    }
    // No event tells when every client has read the key; its hold is the bound we trust.
    std::this_thread::sleep_until(oldest->last_used + kBorrowHold);
    map_key(oldest->keycode, keysym);
    oldest->keysym = keysym;
    return mark_used(oldest);
}

void X11InputSender::State::release_character(char16_t unit) {
    const auto found = held.find(unit);
    if (found == held.end()) {
        return;
    }
    const xcb_keycode_t keycode = found->second;
    held.erase(found);
    fake_key(XCB_KEY_RELEASE, keycode);
    if (auto key = std::ranges::find(borrowed, keycode, &BorrowedKey::keycode);
        key != borrowed.end()) {
        key->held = false;
    }
}

// Gives every borrowed key that is not held its empty map back, and reads the map again so that
// the next batch does not find a character on a key that lost it. Call with `sending` held.
void X11InputSender::State::clear_borrowed_keys() {
    if (std::ranges::none_of(borrowed, [](const BorrowedKey& key) { return !key.held; })) {
        return;
    }
    // The releases must be handled before the keys lose their keysyms.
    round_trip();
    std::erase_if(borrowed, [this](const BorrowedKey& key) {
        if (!key.held) {
            map_key(key.keycode, kNoSymbol);
        }
        return !key.held;
    });
    keymap.reload();
}

X11InputSender::X11InputSender(std::shared_ptr<X11Connection> connection,
                               std::shared_ptr<OwnInputLedger> own_input)
    : state_(std::make_unique<State>(std::move(connection))) {
    state_->own_input = std::move(own_input);
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(state_->raw, &xcb_test_id);
    state_->xtest = extension != nullptr && extension->present != 0;
    state_->subscription = state_->connection->subscribe(
        [changes = state_->mapping_changes](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
                changes->fetch_add(1, std::memory_order_relaxed);
            }
        });
}

X11InputSender::~X11InputSender() {
    {
        // Characters of ours still down go up, and every borrowed key gets its empty map back.
        const std::scoped_lock lock(state_->sending);
        while (!state_->held.empty()) {
            state_->release_character(state_->held.begin()->first);
        }
        state_->clear_borrowed_keys();
    }
    state_->subscription.reset();
}

Expected<std::uint32_t, std::string> X11InputSender::send_keyboard_input(
    std::span<const KeyboardInputEvent> events) {
    if (events.size() > UINT32_MAX) {
        return std::unexpected(std::string("The batch holds more events than one send takes."));
    }
    State& state = *state_;
    if (!state.xtest) {
        return std::unexpected(
            std::string("The X server has no XTEST extension: no input can be simulated."));
    }
    const std::scoped_lock lock(state.sending);
    if (xcb_connection_has_error(state.raw) != 0) {
        return std::unexpected(std::string("The connection to the X server is lost."));
    }
    const std::uint64_t changes = state.mapping_changes->load(std::memory_order_relaxed);
    if (changes != state.mapping_seen && state.keymap.reload()) {
        state.mapping_seen = changes;
    }
    std::optional<char16_t> high = state.pending_high;
    auto steps = state.plan(events, high);
    if (!steps) {
        return std::unexpected(std::move(steps.error()));
    }
    state.pending_high = high;

    std::uint32_t sent = 0;
    for (const Step& step : *steps) {
        if (xcb_connection_has_error(state.raw) != 0) {
            return sent;
        }
        switch (step.kind) {
            case Step::Kind::Nothing:
                break;
            case Step::Kind::KeyPress:
                state.fake_key(XCB_KEY_PRESS, step.keycode);
                break;
            case Step::Kind::KeyRelease:
                state.fake_key(XCB_KEY_RELEASE, step.keycode);
                break;
            case Step::Kind::CharDown:
                state.type_character(step);
                break;
            case Step::Kind::CharUp:
                state.release_character(step.unit);
                break;
        }
        ++sent;
    }
    state.round_trip();
    return sent;
}

}  // namespace qm::platform::x11
