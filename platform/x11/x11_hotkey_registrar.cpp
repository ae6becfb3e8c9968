#include "platform/x11/x11_hotkey_registrar.h"

// xkb.h names a member "explicit"; it is never used here.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/xcb_reply.h"

namespace qm::platform::x11 {

namespace {

constexpr std::uint8_t kBadAccess = 10;

// One passive grab: a key with an exact modifier state.
struct Grab {
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;

    bool operator==(const Grab&) const = default;
};

struct Registration {
    ThreadId owner = 0;
    std::uint32_t id = 0;
    HotkeyChord chord;
    std::vector<Grab> grabs;  // empty while the current keyboard cannot type the chord
};

bool same_chord(const HotkeyChord& a, const HotkeyChord& b) {
    return a.key == b.key && (a.modifiers & ~kModNoRepeat) == (b.modifiers & ~kModNoRepeat);
}

// Every subset of the lock keys' bits, so a chord fires with any of them on. A lock key the
// mapping does not have adds no variant.
std::vector<std::uint16_t> lock_variants(const ModifierMasks& masks, std::uint16_t chord_bits) {
    std::vector<std::uint16_t> locks;
    for (const std::uint16_t bit :
         {std::uint16_t{XCB_MOD_MASK_LOCK}, masks.num_lock, masks.scroll_lock}) {
        if (bit != 0 && (bit & chord_bits) == 0 && std::ranges::find(locks, bit) == locks.end()) {
            locks.push_back(bit);
        }
    }
    std::vector<std::uint16_t> variants;
    for (std::uint32_t subset = 0; subset < (1U << locks.size()); ++subset) {
        std::uint16_t variant = 0;
        for (std::size_t i = 0; i < locks.size(); ++i) {
            if ((subset & (1U << i)) != 0) {
                variant |= locks[i];
            }
        }
        variants.push_back(variant);
    }
    return variants;
}

}  // namespace

struct X11HotkeyRegistrar::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::shared_ptr<ThreadMessages> messages;
    X11Keymap keymap;

    std::mutex lock;
    std::vector<Registration> registrations;
    // Keys of a grabbed chord now held down, to tell auto-repeat presses from new ones, and the
    // time of each key's last release (without detectable auto-repeat a repeat comes as a
    // release and a press of the same time).
    std::map<xcb_keycode_t, bool> held;
    std::map<xcb_keycode_t, xcb_timestamp_t> released_at;

    State(xcb_connection_t* raw, xcb_window_t root_window, std::shared_ptr<ThreadMessages> queues)
        : connection(raw), root(root_window), messages(std::move(queues)), keymap(raw) {}

    // The grabs of the chord on the current keyboard, all taken, or the error (nothing is left
    // grabbed then).
    Expected<std::vector<Grab>, std::uint32_t> grab(const HotkeyChord& chord);
    void ungrab(const std::vector<Grab>& grabs);
    void on_event(const xcb_generic_event_t& event);
    void on_key(const xcb_key_press_event_t& event, bool pressed);
    void on_mapping_changed();
};

Expected<std::vector<Grab>, std::uint32_t> X11HotkeyRegistrar::State::grab(
    const HotkeyChord& chord) {
    const auto keysym = keysym_for_virtual_key(chord.key);
    if (!keysym) {
        return std::unexpected(kHotkeyKeyNotOnKeyboard);
    }
    const std::vector<xcb_keycode_t> keycodes = keymap.keycodes_of(*keysym);
    if (keycodes.empty()) {
        return std::unexpected(kHotkeyKeyNotOnKeyboard);
    }
    const ModifierMasks masks = keymap.modifier_masks();
    std::uint16_t bits = 0;
    const std::pair<std::uint32_t, std::uint16_t> modifier_bits[] = {
        {kModShift, XCB_MOD_MASK_SHIFT},
        {kModControl, XCB_MOD_MASK_CONTROL},
        {kModAlt, masks.alt},
        {kModWin, masks.super},
    };
    for (const auto& [modifier, mask] : modifier_bits) {
        if ((chord.modifiers & modifier) != 0) {
            if (mask == 0) {
                return std::unexpected(kHotkeyKeyNotOnKeyboard);
            }
            bits |= mask;
        }
    }

    // Every variant is sent at once and checked afterwards: one round trip, not one per grab.
    std::vector<std::pair<Grab, xcb_void_cookie_t>> sent;
    for (const xcb_keycode_t keycode : keycodes) {
        for (const std::uint16_t variant : lock_variants(masks, bits)) {
            const Grab grab{keycode, static_cast<std::uint16_t>(bits | variant)};
            sent.emplace_back(grab,
                              xcb_grab_key_checked(connection, 0, root, grab.modifiers, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    std::vector<Grab> taken;
    std::uint32_t failure = 0;
    for (const auto& [grab, cookie] : sent) {
        ReplyPtr<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free);
        if (!error) {
            taken.push_back(grab);
        } else if (failure == 0) {
            failure = error->error_code == kBadAccess ? kHotkeyAlreadyRegistered
                                                      : kHotkeyKeyNotOnKeyboard;
        }
    }
    if (failure != 0) {
        ungrab(taken);
        return std::unexpected(failure);
    }
    return taken;
}

void X11HotkeyRegistrar::State::ungrab(const std::vector<Grab>& grabs) {
    for (const Grab& grab : grabs) {
        xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers);
    }
    // A round trip: once it returns the server has released them, so another client may grab.
    ReplyPtr<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
}

void X11HotkeyRegistrar::State::on_event(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
        case XCB_KEY_PRESS:
            on_key(reinterpret_cast<const xcb_key_press_event_t&>(event), true);
            break;
        case XCB_KEY_RELEASE:
            on_key(reinterpret_cast<const xcb_key_press_event_t&>(event), false);
            break;
        case XCB_MAPPING_NOTIFY: {
            const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
            if (mapping.request != XCB_MAPPING_POINTER) {
                on_mapping_changed();
            }
            break;
        }
        default:
            break;
    }
}

void X11HotkeyRegistrar::State::on_key(const xcb_key_press_event_t& event, bool pressed) {
    if (event.event != root) {
        return;
    }
    std::optional<std::pair<ThreadId, std::uint32_t>> target;
    {
        const std::scoped_lock guard(lock);
        if (!pressed) {
            held.erase(event.detail);
            released_at[event.detail] = event.time;
            return;
        }
        const bool repeat =
            held.contains(event.detail) ||
            (released_at.contains(event.detail) && released_at[event.detail] == event.time);
        held[event.detail] = true;
        // Only the modifier bits: the pointer buttons above them are no part of a chord.
        const Grab pressed_grab{event.detail, static_cast<std::uint16_t>(event.state & 0xff)};
        for (const Registration& registration : registrations) {
            if (std::ranges::find(registration.grabs, pressed_grab) != registration.grabs.end()) {
                if (!(repeat && (registration.chord.modifiers & kModNoRepeat) != 0)) {
                    target.emplace(registration.owner, registration.id);
                }
                break;
            }
        }
    }
    if (!target) {
        return;
    }
    if (!messages->post_thread_message(target->first, {kHotkeyMessage, target->second, 0})) {
        // The owner's queue is closed: its hotkeys went with it.
        std::vector<Grab> released;
        {
            const std::scoped_lock guard(lock);
            std::erase_if(registrations, [&](Registration& registration) {
                if (registration.owner != target->first) {
                    return false;
                }
                released.insert(released.end(), registration.grabs.begin(),
                                registration.grabs.end());
                return true;
            });
        }
        ungrab(released);
    }
}

void X11HotkeyRegistrar::State::on_mapping_changed() {
    // New keycodes or modifier bits: every chord is grabbed again where it now sits. A chord that
    // another client took in between stays without grabs until the next change.
    const std::scoped_lock guard(lock);
    keymap.reload();
    for (Registration& registration : registrations) {
        ungrab(registration.grabs);
        registration.grabs = grab(registration.chord).value_or(std::vector<Grab>{});
    }
    held.clear();
}

X11HotkeyRegistrar::X11HotkeyRegistrar(std::shared_ptr<X11Connection> connection,
                                       std::shared_ptr<ThreadMessages> messages)
    : connection_(std::move(connection)),
      state_(
          std::make_shared<State>(connection_->raw(), connection_->root(), std::move(messages))) {
    // Detectable auto-repeat: a held key repeats as presses without releases in between, so a
    // repeat is a press of a key already down.
    xcb_connection_t* raw = connection_->raw();
    ReplyPtr<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(raw, xcb_xkb_use_extension(raw, 1, 0), nullptr), &std::free);
    if (xkb && xkb->supported) {
        ReplyPtr<xcb_xkb_per_client_flags_reply_t> flags(
            xcb_xkb_per_client_flags_reply(
                raw,
                xcb_xkb_per_client_flags(raw, XCB_XKB_ID_USE_CORE_KBD,
                                         XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                         XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
                nullptr),
            &std::free);
    }
    subscription_ = connection_->subscribe(
        [state = state_](const xcb_generic_event_t& event) { state->on_event(event); });
}

X11HotkeyRegistrar::~X11HotkeyRegistrar() {
    subscription_.reset();
    const std::scoped_lock guard(state_->lock);
    for (const Registration& registration : state_->registrations) {
        state_->ungrab(registration.grabs);
    }
}

std::uint32_t X11HotkeyRegistrar::register_hotkey(ThreadId owner, std::uint32_t id,
                                                  HotkeyChord chord) {
    const std::scoped_lock guard(state_->lock);
    const bool clash = std::ranges::any_of(state_->registrations, [&](const Registration& other) {
        return same_chord(other.chord, chord) || (other.owner == owner && other.id == id);
    });
    if (clash) {
        return kHotkeyAlreadyRegistered;
    }
    auto grabs = state_->grab(chord);
    if (!grabs) {
        return grabs.error();
    }
    state_->registrations.push_back({owner, id, chord, std::move(*grabs)});
    return 0;
}

bool X11HotkeyRegistrar::unregister_hotkey(ThreadId owner, std::uint32_t id) {
    const std::scoped_lock guard(state_->lock);
    const auto found = std::ranges::find_if(state_->registrations, [&](const Registration& r) {
        return r.owner == owner && r.id == id;
    });
    if (found == state_->registrations.end()) {
        return false;
    }
    state_->ungrab(found->grabs);
    state_->registrations.erase(found);
    return true;
}

}  // namespace qm::platform::x11
