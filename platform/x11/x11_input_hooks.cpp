#include "platform/x11/x11_input_hooks.h"

#include <xcb/xinput.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/x11/x11_keymap.h"
#include "platform/x11/xcb_reply.h"

namespace qm::platform::x11 {

namespace {

constexpr std::uint32_t kVkShift = 0x10;
constexpr std::uint32_t kVkControl = 0x11;
constexpr std::uint32_t kVkMenu = 0x12;
constexpr std::uint32_t kVkLeftWin = 0x5B;
constexpr std::uint32_t kVkRightWin = 0x5C;
constexpr std::uint32_t kVkF10 = 0x79;
constexpr std::int32_t kWheelDelta = 120;

// The longest a grabbed event waits for the hooks (as long as Windows waits for a low-level hook
// at most): after it the event is replayed as if passed, so a hook that hangs cannot freeze the
// desktop's keyboard or pointer.
constexpr std::chrono::milliseconds kHookTimeout{1000};

// Which stream an input event belongs to, for matching the raw copy of an event with the
// grabbed original.
enum class Kind : std::uint8_t { KeyPress, KeyRelease, ButtonPress, ButtonRelease };

// The two ways an event reaches the hooks: the raw copy every listener on the root window gets
// (but not the client whose grab is active: while one of ours is, its device's events come as
// grabbed ones only), and the original a grab of ours delivers.
enum class Copy : std::uint8_t { Raw, Grabbed };

struct Decision {
    Kind kind;
    std::uint32_t detail;
    xcb_timestamp_t time;
    Copy asked_by;
    HookVerdict verdict;
};

// The raw copy and the grabbed original of an event may come in either order; whichever comes
// first asks the hooks, the other copy finds the answer here (never a second event of the same
// copy: xdotool may let a key go twice in the same millisecond). Raw copies of events nobody
// grabbed leave entries that are never asked for; the oldest go.
constexpr std::size_t kRememberedDecisions = 128;

// A passive grab of a key or button on the root window, for some modifier states.
struct PassiveGrab {
    std::uint8_t type = XCB_INPUT_GRAB_TYPE_KEYCODE;
    std::uint32_t detail = 0;
    std::vector<std::uint32_t> modifiers;
};

constexpr std::uint32_t kAnyModifier = 1U << 31;  // XIAnyModifier
constexpr std::uint32_t kKeyEvents =
    XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
constexpr std::uint32_t kButtonEvents =
    XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE;

template <typename Callback>
struct HookEntry {
    std::uint64_t id = 0;
    std::shared_ptr<const Callback> callback;
    bool moves = true;  // mouse hooks: given pointer moves
};

// The raw events the hooks listen to on the root window; motion only while a hook wants it
// (every move of the pointer would wake the event thread and cost a round trip).
std::uint32_t raw_event_mask(bool motion) {
    return XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
           (motion ? static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0U);
}

void select_raw_events(xcb_connection_t* connection, xcb_window_t root, bool motion) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, raw_event_mask(motion)};
    xcb_input_xi_select_events(connection, root, 1, &mask.head);
    xcb_flush(connection);
}

// The generic virtual keys answer for either side's key.
std::vector<std::uint32_t> sided_keys(std::uint32_t virtual_key) {
    switch (virtual_key) {
        case kVkShift:
            return {0xA0, 0xA1};
        case kVkControl:
            return {0xA2, 0xA3};
        case kVkMenu:
            return {0xA4, 0xA5};
        default:
            return {virtual_key};
    }
}

// The server's button mask of the virtual-key codes of the left, right and middle buttons; none
// for every other code.
std::optional<std::uint16_t> pointer_button_mask(std::uint32_t virtual_key) {
    switch (virtual_key) {
        case 0x01:
            return XCB_BUTTON_MASK_1;
        case 0x02:
            return XCB_BUTTON_MASK_3;
        case 0x04:
            return XCB_BUTTON_MASK_2;
        default:
            return std::nullopt;
    }
}

// The mouse event of a pointer button; none for the release of a wheel button (a notch is one
// event) and for buttons the program has no message for.
std::optional<MouseEvent> mouse_event_of_button(std::uint32_t button, bool pressed) {
    MouseEvent event;
    switch (button) {
        case 1:
            event.message = pressed ? MouseMessage::LeftDown : MouseMessage::LeftUp;
            break;
        case 2:
            event.message = pressed ? MouseMessage::MiddleDown : MouseMessage::MiddleUp;
            break;
        case 3:
            event.message = pressed ? MouseMessage::RightDown : MouseMessage::RightUp;
            break;
        case 4:
        case 5:
            if (!pressed) {
                return std::nullopt;
            }
            event.message = MouseMessage::Wheel;
            event.data = button == 4 ? kWheelDelta : -kWheelDelta;
            break;
        case 6:
        case 7:
            if (!pressed) {
                return std::nullopt;
            }
            event.message = MouseMessage::HorizontalWheel;
            event.data = button == 7 ? kWheelDelta : -kWheelDelta;
            break;
        case 8:
        case 9:
            event.message = pressed ? MouseMessage::SideDown : MouseMessage::SideUp;
            event.data = button == 8 ? 1 : 2;
            break;
        default:
            return std::nullopt;
    }
    return event;
}

bool is_wheel_button(std::uint32_t button) {
    return button >= 4 && button <= 7;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Whether Caps Lock changes the key's character: a lower-case letter on its unshifted level.
bool caps_applies(std::uint32_t plain_keysym) {
    return (plain_keysym >= 'a' && plain_keysym <= 'z') ||
           (plain_keysym >= 0xdf && plain_keysym <= 0xfe && plain_keysym != 0xf7);
}

}  // namespace

struct X11InputHooks::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::uint8_t xinput_opcode = 0;
    X11Keymap keymap;
    std::atomic<std::uint64_t> xtest_extra_info{0};
    std::shared_ptr<OwnInputLedger> own_input;  // guarded by `lock`; null: every XTest key is ours

    mutable std::mutex lock;                            // guards everything below
    std::vector<HookEntry<KeyHookCallback>> key_hooks;  // front of the chain first
    std::vector<HookEntry<MouseHookCallback>> mouse_hooks;
    bool motion_selected = false;
    std::uint64_t next_hook_id = 1;
    std::set<std::uint16_t> xtest_devices;
    std::set<xcb_keycode_t> keys_down;  // from the raw events, for the Alt of "system" keys
    // The keys down: the server's key state when the hooks began, then every press and release
    // the hooks decided on, whichever copy came first (a key pressed while a grab of ours is
    // active comes only as the grabbed event, its release after the grab often only as the raw
    // copy). A raw release of a key that is not down changes nothing on the server and reaches
    // no window (xdotool lets a chord's modifier go twice), so no hook hears of it.
    std::set<xcb_keycode_t> keys_held;
    // The keys down whose press a grab of ours kept from the application: their repeats are
    // kept too.
    std::set<xcb_keycode_t> keys_swallowed;
    // Where each key down came from (injected, extra_info): its repeats come from the master
    // device and no sender noted them, yet they are its press's.
    std::map<xcb_keycode_t, std::pair<bool, std::uint64_t>> press_origins;
    std::deque<Decision> decisions;
    std::set<std::uint32_t> swallowed_wheel_presses;

    SwallowScope scope;
    std::uint16_t master_keyboard = 0;
    std::uint16_t master_pointer = 0;
    std::vector<PassiveGrab> grabs;  // what the scope holds now

    // The grabbed event the hooks are deciding on while its device is frozen, watched by the
    // time-out thread; `released` once that thread replayed it.
    struct Frozen {
        std::uint64_t serial = 0;
        std::uint16_t device = 0;
        xcb_timestamp_t time = 0;
        bool released = false;
    };
    std::optional<Frozen> frozen;
    // The press (key or button, its detail) whose passive grab is active now; none between
    // grabs.
    std::optional<std::pair<Kind, std::uint32_t>> grab_owner;
    std::deque<xcb_timestamp_t> replayed;  // times of events the time-out thread replayed
    std::uint64_t next_frozen = 1;
    std::condition_variable frozen_changed;
    bool stopping = false;

    // The time-out thread's body: replays a frozen event the hooks took too long over.
    void watch_frozen();

    State(xcb_connection_t* raw, xcb_window_t root_window)
        : connection(raw), root(root_window), keymap(raw) {}

    void read_xtest_devices();
    void on_event(const xcb_generic_event_t& event);
    void on_raw(const xcb_generic_event_t& event);
    void on_grabbed(const xcb_input_key_press_event_t& event);
    // A key the server repeats (a grabbed press with the repeat flag, and no raw copy) is no
    // new press: it goes where its key's press went, or nowhere once the key is up, and starts
    // no grab of ours.
    void on_repeat(const xcb_input_key_press_event_t& event);

    // The hooks' verdict on the event, asked once for its raw copy and its grabbed original.
    // `position`: the pointer's root position, when the event carries it.
    // `device`: the master device, whose frozen event the time-out thread replays.
    HookVerdict decide(Kind kind, Copy copy, std::uint32_t detail, xcb_timestamp_t time,
                       bool injected, std::uint16_t device,
                       std::optional<std::pair<std::int32_t, std::int32_t>> position = {});
    HookVerdict run_key_hooks(const KeyEvent& event);
    HookVerdict run_mouse_hooks(const MouseEvent& event);
    // Selects raw motion when a hook wants moves and deselects it when none does (under `lock`).
    void follow_motion_wanted();
    std::optional<KeyEvent> key_event(xcb_keycode_t keycode, bool pressed, bool injected);
    std::pair<std::int32_t, std::int32_t> pointer_position() const;

    // Grabs what the scope asks for and releases the rest. Called with `lock` held.
    void apply_scope();
    // Grabs each key or button with each of its modifier states and adds the grabs as the
    // server took them to `grabs` (the states another client holds are left out).
    void grab_each(std::vector<PassiveGrab> asks);
    void grab_chords();
    // Leaves in each ask the modifier states that no other client holds with a core grab:
    // XInput 2 grab requests do not collide with core grabs, yet the newer grab would win, so
    // each state is tried as a core grab of ours first and released again.
    void keep_unclaimed(std::span<PassiveGrab> asks);
};

void X11InputHooks::State::read_xtest_devices() {
    ReplyPtr<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(
            connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr),
        &std::free);
    std::set<std::uint16_t> found;
    std::uint16_t keyboard = 0;
    std::uint16_t pointer = 0;
    if (reply) {
        for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
             xcb_input_xi_device_info_next(&it)) {
            const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                        xcb_input_xi_device_info_name_length(it.data));
            // The server's XTest slaves are "Virtual core XTEST keyboard" and "... pointer".
            const bool slave = it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD ||
                               it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER;
            if (slave && name.find("XTEST") != std::string_view::npos) {
                found.insert(it.data->deviceid);
            }
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD && keyboard == 0) {
                keyboard = it.data->deviceid;
            }
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER && pointer == 0) {
                pointer = it.data->deviceid;
            }
        }
    }
    const std::scoped_lock guard(lock);
    xtest_devices = std::move(found);
    master_keyboard = keyboard;
    master_pointer = pointer;
}

void X11InputHooks::State::on_event(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
        case XCB_GE_GENERIC:
            on_raw(event);
            break;
        case XCB_KEY_PRESS:
        case XCB_BUTTON_PRESS: {
            // Only a probe of keep_unclaimed sends these: the press froze its device and goes on
            // as if the probe had not been there. Sent for any other press, the replay has no
            // effect (its device is not frozen, or was frozen later than the press).
            const bool key = (event.response_type & 0x7f) == XCB_KEY_PRESS;
            const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
            xcb_allow_events(connection,
                             key ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_REPLAY_POINTER,
                             press.time);
            xcb_flush(connection);
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
            if (mapping.request != XCB_MAPPING_POINTER) {
                keymap.reload();
                // The chords may sit on other keys now; a session holds every key whatever they
                // mean.
                const std::scoped_lock guard(lock);
                if (!scope.keyboard && !scope.key_chords.empty()) {
                    apply_scope();
                }
            }
            break;
        }
        default:
            break;
    }
}

void X11InputHooks::State::on_raw(const xcb_generic_event_t& event) {
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != xinput_opcode) {
        return;
    }
    switch (generic.event_type) {
        case XCB_INPUT_HIERARCHY:
            read_xtest_devices();
            return;
        case XCB_INPUT_KEY_PRESS:
        case XCB_INPUT_KEY_RELEASE:
        case XCB_INPUT_BUTTON_PRESS:
        case XCB_INPUT_BUTTON_RELEASE:
            // Only grabs deliver these: an event held back for the hooks' verdict. The button
            // events share the key events' layout up to the fields read here.
            on_grabbed(reinterpret_cast<const xcb_input_key_press_event_t&>(event));
            return;
        default:
            break;
    }
    // Every raw event starts with the same fields as the raw key press.
    const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
    bool injected = false;
    {
        const std::scoped_lock guard(lock);
        injected = xtest_devices.contains(raw.sourceid);
    }
    switch (generic.event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
            (void)decide(Kind::KeyPress, Copy::Raw, raw.detail, raw.time, injected, raw.deviceid);
            break;
        case XCB_INPUT_RAW_KEY_RELEASE:
            (void)decide(Kind::KeyRelease, Copy::Raw, raw.detail, raw.time, injected, raw.deviceid);
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
            (void)decide(Kind::ButtonPress, Copy::Raw, raw.detail, raw.time, injected,
                         raw.deviceid);
            break;
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            (void)decide(Kind::ButtonRelease, Copy::Raw, raw.detail, raw.time, injected,
                         raw.deviceid);
            break;
        case XCB_INPUT_RAW_MOTION: {
            bool hooked = false;
            {
                const std::scoped_lock guard(lock);
                hooked = std::ranges::any_of(mouse_hooks, &HookEntry<MouseHookCallback>::moves);
            }
            if (hooked) {
                MouseEvent motion;
                motion.message = MouseMessage::Move;
                std::tie(motion.x, motion.y) = pointer_position();
                motion.injected = injected;
                (void)run_mouse_hooks(motion);  // moves are never held back
            }
            break;
        }
        default:
            break;
    }
}

HookVerdict X11InputHooks::State::decide(
    Kind kind, Copy copy, std::uint32_t detail, xcb_timestamp_t time, bool injected,
    std::uint16_t device, std::optional<std::pair<std::int32_t, std::int32_t>> position) {
    {
        const std::scoped_lock guard(lock);
        const auto known = std::ranges::find_if(decisions, [&](const Decision& decision) {
            return decision.kind == kind && decision.detail == detail && decision.time == time &&
                   decision.asked_by != copy;
        });
        if (known != decisions.end()) {
            const HookVerdict verdict = known->verdict;
            decisions.erase(known);
            return verdict;
        }
        const auto keycode = static_cast<xcb_keycode_t>(detail);
        if (kind == Kind::KeyPress) {
            keys_down.insert(keycode);
            keys_held.insert(keycode);
            keys_swallowed.erase(keycode);
        } else if (kind == Kind::KeyRelease) {
            keys_down.erase(keycode);
            keys_swallowed.erase(keycode);
            press_origins.erase(keycode);
            if (keys_held.erase(keycode) == 0 && copy == Copy::Raw) {
                return HookVerdict::Pass;  // the key was not down: no window gets this release
            }
        }
        // The raw copy may come first while the grabbed original already froze the device, so
        // the time-out watches every decision.
        frozen = Frozen{next_frozen++, device, time, false};
    }
    frozen_changed.notify_all();
    HookVerdict verdict = HookVerdict::Pass;
    if (kind == Kind::KeyPress || kind == Kind::KeyRelease) {
        if (auto key =
                key_event(static_cast<xcb_keycode_t>(detail), kind == Kind::KeyPress, injected)) {
            if (kind == Kind::KeyPress) {
                const std::scoped_lock guard(lock);
                press_origins[static_cast<xcb_keycode_t>(detail)] = {key->injected,
                                                                     key->extra_info};
            }
            verdict = run_key_hooks(*key);
        }
    } else {
        const bool pressed = kind == Kind::ButtonPress;
        if (auto mouse = mouse_event_of_button(detail, pressed)) {
            std::tie(mouse->x, mouse->y) = position ? *position : pointer_position();
            mouse->injected = injected;
            mouse->time = time;
            verdict = run_mouse_hooks(*mouse);
        }
        // A notch is a press and a release; the release goes where its press went.
        const std::scoped_lock guard(lock);
        if (is_wheel_button(detail)) {
            if (pressed && verdict == HookVerdict::Swallow) {
                swallowed_wheel_presses.insert(detail);
            } else if (!pressed && swallowed_wheel_presses.erase(detail) > 0) {
                verdict = HookVerdict::Swallow;
            }
        }
    }
    const std::scoped_lock guard(lock);
    if (frozen && frozen->released) {
        replayed.push_back(time);
        if (replayed.size() > kRememberedDecisions) {
            replayed.pop_front();
        }
    }
    frozen.reset();
    frozen_changed.notify_all();
    decisions.push_back({kind, detail, time, copy, verdict});
    if (decisions.size() > kRememberedDecisions) {
        decisions.pop_front();
    }
    return verdict;
}

std::optional<KeyEvent> X11InputHooks::State::key_event(xcb_keycode_t keycode, bool pressed,
                                                        bool injected) {
    const auto virtual_key = virtual_key_for_keysym(keymap.keysym_of(keycode));
    if (!virtual_key) {
        return std::nullopt;
    }
    const auto held = [&](std::uint32_t generic) {
        for (const std::uint32_t sided : sided_keys(generic)) {
            const auto keysym = keysym_for_virtual_key(sided);
            if (!keysym) {
                continue;
            }
            for (const xcb_keycode_t key : keymap.keycodes_of(*keysym)) {
                if (keys_down.contains(key)) {
                    return true;
                }
            }
        }
        return false;
    };
    KeyEvent event;
    event.virtual_key = *virtual_key;
    event.down = pressed;
    event.injected = injected;
    std::shared_ptr<OwnInputLedger> ledger;
    {
        const std::scoped_lock guard(lock);
        ledger = own_input;
    }
    const bool ours = injected && (!ledger || ledger->take(keycode, pressed));
    event.extra_info = ours ? xtest_extra_info.load() : 0;
    bool shift = false;
    {
        const std::scoped_lock guard(lock);
        // A "system" key as Windows reports it: Alt held without Ctrl, F10, or Alt itself.
        const bool alt_key = *virtual_key == 0xA4 || *virtual_key == 0xA5;
        event.system =
            (held(kVkMenu) && !held(kVkControl)) || *virtual_key == kVkF10 || (alt_key && pressed);
        shift = held(kVkShift);
        // The raw events come in the order they happened, the hooks' answers may come later:
        // by then the server's key state may have let a quick chord's Ctrl go again.
        event.modifiers = (held(kVkMenu) ? kModAlt : 0U) | (held(kVkControl) ? kModControl : 0U) |
                          (shift ? kModShift : 0U) |
                          (held(kVkLeftWin) || held(kVkRightWin) ? kModWin : 0U);
    }
    if (pressed) {
        // The press is still frozen (a session grabs every key), so the server's modifier
        // state is the one the key was pressed with: its Lock bit says whether Caps Lock is on.
        const std::uint32_t plain = keymap.keysym_of(keycode);
        bool caps = false;
        if (caps_applies(plain)) {
            ReplyPtr<xcb_query_pointer_reply_t> pointer(
                xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr),
                &std::free);
            caps = pointer && (pointer->mask & XCB_MOD_MASK_LOCK) != 0;
        }
        if (const auto typed = code_point_of_keysym(keymap.keysym_at(keycode, shift != caps))) {
            append_utf8(event.text, *typed);
        }
    }
    return event;
}

HookVerdict X11InputHooks::State::run_key_hooks(const KeyEvent& event) {
    std::vector<std::shared_ptr<const KeyHookCallback>> chain;
    {
        const std::scoped_lock guard(lock);
        for (const auto& entry : key_hooks) {
            chain.push_back(entry.callback);
        }
    }
    for (const auto& callback : chain) {
        if ((*callback)(event) == HookVerdict::Swallow) {
            return HookVerdict::Swallow;
        }
    }
    return HookVerdict::Pass;
}

void X11InputHooks::State::follow_motion_wanted() {
    const bool wanted = std::ranges::any_of(mouse_hooks, &HookEntry<MouseHookCallback>::moves);
    if (wanted != motion_selected && xinput_opcode != 0) {
        motion_selected = wanted;
        select_raw_events(connection, root, wanted);
    }
}

HookVerdict X11InputHooks::State::run_mouse_hooks(const MouseEvent& event) {
    std::vector<std::shared_ptr<const MouseHookCallback>> chain;
    {
        const std::scoped_lock guard(lock);
        for (const auto& entry : mouse_hooks) {
            if (entry.moves || event.message != MouseMessage::Move) {
                chain.push_back(entry.callback);
            }
        }
    }
    for (const auto& callback : chain) {
        if ((*callback)(event) == HookVerdict::Swallow) {
            return HookVerdict::Swallow;
        }
    }
    return HookVerdict::Pass;
}

std::pair<std::int32_t, std::int32_t> X11InputHooks::State::pointer_position() const {
    ReplyPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr),
        &std::free);
    if (!reply) {
        return {0, 0};
    }
    return {reply->root_x, reply->root_y};
}

void X11InputHooks::State::on_grabbed(const xcb_input_key_press_event_t& event) {
    const bool key =
        event.event_type == XCB_INPUT_KEY_PRESS || event.event_type == XCB_INPUT_KEY_RELEASE;
    const bool pressed =
        event.event_type == XCB_INPUT_KEY_PRESS || event.event_type == XCB_INPUT_BUTTON_PRESS;
    if (key && pressed && (event.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0) {
        on_repeat(event);
        return;
    }
    bool injected = false;
    {
        const std::scoped_lock guard(lock);
        injected = xtest_devices.contains(event.sourceid);
    }
    const Kind kind = key ? (pressed ? Kind::KeyPress : Kind::KeyRelease)
                          : (pressed ? Kind::ButtonPress : Kind::ButtonRelease);
    const HookVerdict verdict =
        decide(kind, Copy::Grabbed, event.detail, event.time, injected, event.deviceid,
               std::pair<std::int32_t, std::int32_t>{event.root_x >> 16, event.root_y >> 16});
    const std::scoped_lock guard(lock);
    // The press that activates a passive grab owns it: the server ends the grab (and thaws the
    // device) itself when that key is released. An AllowEvents sent for that release would name
    // a grab that is gone, and with the millisecond times of fast typing (the next key pressed
    // in the same millisecond) the server would apply it to the grab the next press has already
    // begun: a Replay of the release would hand that press to the application as well.
    const Kind grab_kind = key ? Kind::KeyPress : Kind::ButtonPress;
    const bool owner_release = !pressed && grab_owner && grab_owner->first == grab_kind &&
                               grab_owner->second == event.detail;
    if (pressed && !grab_owner) {
        grab_owner = std::pair{grab_kind, event.detail};
    }
    if (owner_release) {
        grab_owner.reset();
        if (const auto late = std::ranges::find(replayed, event.time); late != replayed.end()) {
            replayed.erase(late);
        }
        return;
    }
    if (const auto late = std::ranges::find(replayed, event.time); late != replayed.end()) {
        replayed.erase(late);
        if (pressed) {
            grab_owner.reset();  // replayed: the grab ended with it
        }
        return;  // too late: the event went on as passed
    }
    if (verdict == HookVerdict::Swallow) {
        if (key && pressed) {
            keys_swallowed.insert(static_cast<xcb_keycode_t>(event.detail));
        }
        // The next event of the device freezes it again and comes here, so the release of a
        // swallowed key (and whatever is pressed meanwhile) is decided too.
        xcb_input_xi_allow_events(connection, event.time, event.deviceid,
                                  XCB_INPUT_EVENT_MODE_SYNC_DEVICE, 0, root);
    } else {
        // Replayed, the event goes where it would have gone without the grab; the grab
        // itself waits for the next press.
        xcb_input_xi_allow_events(connection, event.time, event.deviceid,
                                  XCB_INPUT_EVENT_MODE_REPLAY_DEVICE, 0, root);
        grab_owner.reset();
    }
    xcb_flush(connection);
}

void X11InputHooks::State::on_repeat(const xcb_input_key_press_event_t& event) {
    const auto keycode = static_cast<xcb_keycode_t>(event.detail);
    bool held = false;
    std::pair<bool, std::uint64_t> origin{false, 0};
    {
        const std::scoped_lock guard(lock);
        held = keys_held.contains(keycode);
        if (const auto found = press_origins.find(keycode); found != press_origins.end()) {
            origin = found->second;
        }
        if (grab_owner) {
            // It came through the grab of a swallowed press, its own key's or a later one's
            // (replaying it would end that grab): it stays with us.
            xcb_input_xi_allow_events(connection, event.time, event.deviceid,
                                      XCB_INPUT_EVENT_MODE_SYNC_DEVICE, 0, root);
        } else if (!held) {
            // A repeat the server queued before the key's release: the key is up, and the grab
            // this repeat began would outlive it (the server ends it only when that key goes
            // up), taking the key's next press whatever the scope. Ungrabbed, it goes nowhere.
            xcb_input_xi_ungrab_device(connection, XCB_CURRENT_TIME, event.deviceid);
        } else if (keys_swallowed.contains(keycode)) {
            // The press was kept but its grab has ended (another key's grab had it): the grab
            // this repeat began is the key's, the server ends it with the key's release, which
            // is kept like the press.
            xcb_input_xi_allow_events(connection, event.time, event.deviceid,
                                      XCB_INPUT_EVENT_MODE_SYNC_DEVICE, 0, root);
            grab_owner = std::pair{Kind::KeyPress, event.detail};
        } else {
            // The application has the press: it gets the repeat.
            xcb_input_xi_allow_events(connection, event.time, event.deviceid,
                                      XCB_INPUT_EVENT_MODE_REPLAY_DEVICE, 0, root);
        }
        xcb_flush(connection);
    }
    // The hooks hear a repeat as a press of a key that is down already (a held arrow key steps
    // a session's selection), after it went its way: their answer changes nothing.
    if (held) {
        // Not as injected input: that would take a note of the sender's meant for a later key.
        if (auto key = key_event(keycode, true, false)) {
            std::tie(key->injected, key->extra_info) = origin;
            (void)run_key_hooks(*key);
        }
    }
}

void X11InputHooks::State::watch_frozen() {
    pthread_setname_np(pthread_self(), "stowlark-hookwd");
    std::unique_lock guard(lock);
    while (!stopping) {
        if (!frozen || frozen->released) {
            frozen_changed.wait(guard);
            continue;
        }
        const std::uint64_t serial = frozen->serial;
        const bool decided = frozen_changed.wait_for(
            guard, kHookTimeout, [&] { return stopping || !frozen || frozen->serial != serial; });
        if (!decided) {
            frozen->released = true;
            xcb_input_xi_allow_events(connection, frozen->time, frozen->device,
                                      XCB_INPUT_EVENT_MODE_REPLAY_DEVICE, 0, root);
            xcb_flush(connection);
        }
    }
}

// Both batch steps send every request before they read the first answer: a session grabs
// every key, and one round trip per key would keep the keyboard free for most of a second
// after the session began.
void X11InputHooks::State::keep_unclaimed(std::span<PassiveGrab> asks) {
    const auto core_state = [](std::uint32_t state) {
        return static_cast<std::uint16_t>(state == kAnyModifier ? std::uint32_t{XCB_MOD_MASK_ANY}
                                                                : state);
    };
    std::vector<std::vector<xcb_void_cookie_t>> probes(asks.size());
    for (std::size_t a = 0; a < asks.size(); ++a) {
        const PassiveGrab& ask = asks[a];
        const bool key = ask.type == XCB_INPUT_GRAB_TYPE_KEYCODE;
        for (const std::uint32_t state : ask.modifiers) {
            // A probe is a grab while it lasts: a press (or a held key's repeat) in that moment
            // activates it. Taken frozen, that press waits for on_event to replay it to where it
            // would have gone; taken asynchronously, it would come to us as a core event we do not
            // read, and the grab would keep the key's repeats and release (their raw copies too)
            // from the hooks until the key went up.
            probes[a].push_back(key ? xcb_grab_key_checked(connection, 0, root, core_state(state),
                                                           static_cast<xcb_keycode_t>(ask.detail),
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)
                                    : xcb_grab_button_checked(
                                          connection, 0, root, XCB_EVENT_MASK_BUTTON_PRESS,
                                          XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE,
                                          XCB_CURSOR_NONE, static_cast<std::uint8_t>(ask.detail),
                                          core_state(state)));
        }
    }
    for (std::size_t a = 0; a < asks.size(); ++a) {
        PassiveGrab& ask = asks[a];
        const bool key = ask.type == XCB_INPUT_GRAB_TYPE_KEYCODE;
        std::vector<std::uint32_t> free;
        for (std::size_t i = 0; i < ask.modifiers.size(); ++i) {
            ReplyPtr<xcb_generic_error_t> error(xcb_request_check(connection, probes[a][i]),
                                                &std::free);
            if (error) {
                continue;
            }
            const std::uint32_t state = ask.modifiers[i];
            free.push_back(state);
            if (key) {
                xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(ask.detail), root,
                               core_state(state));
            } else {
                xcb_ungrab_button(connection, static_cast<std::uint8_t>(ask.detail), root,
                                  core_state(state));
            }
        }
        ask.modifiers = std::move(free);
    }
}

void X11InputHooks::State::grab_each(std::vector<PassiveGrab> asks) {
    std::vector<std::optional<xcb_input_xi_passive_grab_device_cookie_t>> cookies;
    for (const PassiveGrab& ask : asks) {
        if (ask.modifiers.empty()) {
            cookies.emplace_back();
            continue;
        }
        const bool key = ask.type == XCB_INPUT_GRAB_TYPE_KEYCODE;
        const std::uint32_t events = key ? kKeyEvents : kButtonEvents;
        const std::uint16_t device = key ? master_keyboard : master_pointer;
        cookies.emplace_back(xcb_input_xi_passive_grab_device(
            connection, XCB_CURRENT_TIME, root, XCB_CURSOR_NONE, ask.detail, device,
            static_cast<std::uint16_t>(ask.modifiers.size()), 1, ask.type,
            XCB_INPUT_GRAB_MODE_22_SYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &events,
            ask.modifiers.data()));
    }
    for (std::size_t a = 0; a < asks.size(); ++a) {
        PassiveGrab& ask = asks[a];
        if (cookies[a]) {
            ReplyPtr<xcb_input_xi_passive_grab_device_reply_t> reply(
                xcb_input_xi_passive_grab_device_reply(connection, *cookies[a], nullptr),
                &std::free);
            if (reply) {
                const auto* failed = xcb_input_xi_passive_grab_device_modifiers(reply.get());
                for (int i = 0; i < xcb_input_xi_passive_grab_device_modifiers_length(reply.get());
                     ++i) {
                    std::erase(ask.modifiers, failed[i].modifiers);
                }
            }
        }
        grabs.push_back(std::move(ask));
    }
}

void X11InputHooks::State::apply_scope() {
    for (PassiveGrab& old : grabs) {
        if (!old.modifiers.empty()) {
            xcb_input_xi_passive_ungrab_device(
                connection, root, old.detail,
                old.type == XCB_INPUT_GRAB_TYPE_KEYCODE ? master_keyboard : master_pointer,
                static_cast<std::uint16_t>(old.modifiers.size()), old.type, old.modifiers.data());
        }
    }
    grabs.clear();

    // A session owns every key or button: each is grabbed with any modifiers, so that every
    // press freezes its device until the hooks decided (an active grab would have to be taken
    // again after each replayed event, and events queued meanwhile would slip past). Where
    // another client holds a key with some modifiers (the window manager's shortcuts, or the
    // program's own hotkeys on the same key), the states a session's keys are pressed with
    // are taken one by one, the ones left free: Shift and the lock keys in every combination,
    // each alone or with one of Ctrl, Alt and Super (a session's own chords: Ctrl+C in the
    // history window, the quick-paste key with Alt held). Each state more costs the server a
    // scan of the root window's grabs, so that all 256 states of a dozen shortcut keys kept the
    // keyboard free for most of a second after a session began.
    const ModifierMasks masks = keymap.modifier_masks();
    std::vector<std::uint32_t> plain = {0};
    for (const std::uint32_t bit :
         {std::uint32_t{XCB_MOD_MASK_SHIFT}, std::uint32_t{XCB_MOD_MASK_LOCK},
          std::uint32_t{masks.num_lock}, std::uint32_t{masks.scroll_lock}}) {
        if (bit == 0 ||
            std::ranges::any_of(plain, [&](std::uint32_t v) { return (v & bit) != 0; })) {
            continue;
        }
        const std::size_t count = plain.size();
        for (std::size_t i = 0; i < count; ++i) {
            plain.push_back(plain[i] | bit);
        }
    }
    {
        const std::size_t count = plain.size();
        for (const std::uint32_t chord_bit :
             {std::uint32_t{XCB_MOD_MASK_CONTROL}, std::uint32_t{masks.alt},
              std::uint32_t{masks.super}}) {
            if (chord_bit == 0 ||
                std::ranges::any_of(plain, [&](std::uint32_t v) { return v == chord_bit; })) {
                continue;
            }
            for (std::size_t i = 0; i < count; ++i) {
                plain.push_back(plain[i] | chord_bit);
            }
        }
    }
    const auto grab_all = [&](std::uint8_t type, std::uint32_t first, std::uint32_t last) {
        std::vector<PassiveGrab> asks;
        for (std::uint32_t detail = first; detail <= last; ++detail) {
            asks.push_back(PassiveGrab{type, detail, {kAnyModifier}});
        }
        keep_unclaimed(asks);
        std::vector<PassiveGrab> retries;
        std::vector<std::size_t> retried;
        for (std::size_t a = 0; a < asks.size(); ++a) {
            if (asks[a].modifiers.empty()) {
                retries.push_back(PassiveGrab{type, asks[a].detail, plain});
                retried.push_back(a);
            }
        }
        keep_unclaimed(retries);
        for (std::size_t r = 0; r < retries.size(); ++r) {
            asks[retried[r]] = std::move(retries[r]);
        }
        grab_each(std::move(asks));
    };
    if (scope.keyboard) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        grab_all(XCB_INPUT_GRAB_TYPE_KEYCODE, setup->min_keycode, setup->max_keycode);
    }
    if (scope.pointer_buttons) {
        grab_all(XCB_INPUT_GRAB_TYPE_BUTTON, 1, 9);
    }
    // Every chord is in a keyboard session already.
    if (!scope.keyboard) {
        grab_chords();
    }
    // A round trip: once it returns the server holds exactly the new grabs, so the events the
    // caller provokes next are decided accordingly.
    ReplyPtr<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
}

void X11InputHooks::State::grab_chords() {
    const ModifierMasks masks = keymap.modifier_masks();
    std::vector<PassiveGrab> asks;
    for (const HotkeyChord& chord : scope.key_chords) {
        const auto keysym = keysym_for_virtual_key(chord.key);
        if (!keysym) {
            continue;
        }
        std::uint32_t bits = 0;
        bits |= (chord.modifiers & kModShift) != 0 ? XCB_MOD_MASK_SHIFT : 0;
        bits |= (chord.modifiers & kModControl) != 0 ? XCB_MOD_MASK_CONTROL : 0;
        bits |= (chord.modifiers & kModAlt) != 0 ? masks.alt : 0;
        bits |= (chord.modifiers & kModWin) != 0 ? masks.super : 0;
        // The chord with every combination of the lock keys, as a hotkey is grabbed.
        std::vector<std::uint32_t> variants = {bits};
        for (const std::uint32_t lock_bit :
             {std::uint32_t{XCB_MOD_MASK_LOCK}, std::uint32_t{masks.num_lock},
              std::uint32_t{masks.scroll_lock}}) {
            if (lock_bit == 0 || (lock_bit & bits) != 0 ||
                std::ranges::any_of(variants,
                                    [&](std::uint32_t v) { return (v & lock_bit) != 0; })) {
                continue;
            }
            const std::size_t count = variants.size();
            for (std::size_t i = 0; i < count; ++i) {
                variants.push_back(variants[i] | lock_bit);
            }
        }
        // A variant another client grabbed (a hotkey) stays that client's: its grab wins, and
        // the hooks only see the raw copy.
        for (const xcb_keycode_t keycode : keymap.keycodes_of(*keysym)) {
            asks.push_back(PassiveGrab{XCB_INPUT_GRAB_TYPE_KEYCODE, keycode, variants});
        }
    }
    keep_unclaimed(asks);
    grab_each(std::move(asks));
}

X11InputHooks::X11InputHooks(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)),
      state_(std::make_shared<State>(connection_->raw(), connection_->root())) {
    xcb_connection_t* raw = connection_->raw();
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(raw, &xcb_input_id);
    if (xinput != nullptr && xinput->present != 0) {
        state_->xinput_opcode = xinput->major_opcode;
        // Raw events need XInput 2.1 or later announced by this client.
        ReplyPtr<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(raw, xcb_input_xi_query_version(raw, 2, 2), nullptr),
            &std::free);
        // The keys held already: their releases are real ones. Read before the raw events are
        // selected, so that a release coming in between is never lost (at worst the key stays
        // down here until its next press); a key pressed in between may go up unheard, as no
        // hook heard its press either.
        ReplyPtr<xcb_query_keymap_reply_t> keys(
            xcb_query_keymap_reply(raw, xcb_query_keymap(raw), nullptr), &std::free);
        if (keys) {
            for (unsigned keycode = 0; keycode < 256; ++keycode) {
                if ((keys->keys[keycode / 8] & (1U << (keycode % 8))) != 0) {
                    state_->keys_held.insert(static_cast<xcb_keycode_t>(keycode));
                }
            }
        }
        select_raw_events(raw, connection_->root(), false);
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } hierarchy = {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
        xcb_input_xi_select_events(raw, connection_->root(), 1, &hierarchy.head);
        state_->read_xtest_devices();
    }
    subscription_ = connection_->subscribe(
        [state = state_](const xcb_generic_event_t& event) { state->on_event(event); });
    watchdog_ = std::thread([state = state_] { state->watch_frozen(); });
}

X11InputHooks::~X11InputHooks() {
    subscription_.reset();
    {
        const std::scoped_lock guard(state_->lock);
        state_->stopping = true;
    }
    state_->frozen_changed.notify_all();
    watchdog_.join();
    const std::scoped_lock guard(state_->lock);
    state_->scope = {};
    state_->apply_scope();
}

Expected<HookHandle, std::string> X11InputHooks::install_keyboard_hook(KeyHookCallback callback) {
    if (state_->xinput_opcode == 0) {
        return std::unexpected(std::string("The X server has no XInput 2 for a keyboard hook."));
    }
    const std::scoped_lock guard(state_->lock);
    const std::uint64_t id = state_->next_hook_id++;
    state_->key_hooks.insert(state_->key_hooks.begin(),
                             {id, std::make_shared<const KeyHookCallback>(std::move(callback))});
    return HookHandle([weak = std::weak_ptr<State>(state_), id]() -> Expected<void, std::string> {
        if (const auto state = weak.lock()) {
            const std::scoped_lock inner(state->lock);
            std::erase_if(state->key_hooks, [id](const auto& entry) { return entry.id == id; });
        }
        return {};
    });
}

Expected<HookHandle, std::string> X11InputHooks::install_mouse_hook(MouseHookCallback callback,
                                                                    MouseMoves moves) {
    if (state_->xinput_opcode == 0) {
        return std::unexpected(std::string("The X server has no XInput 2 for a mouse hook."));
    }
    const std::scoped_lock guard(state_->lock);
    const std::uint64_t id = state_->next_hook_id++;
    state_->mouse_hooks.insert(state_->mouse_hooks.begin(),
                               {id, std::make_shared<const MouseHookCallback>(std::move(callback)),
                                moves == MouseMoves::Wanted});
    state_->follow_motion_wanted();
    return HookHandle([weak = std::weak_ptr<State>(state_), id]() -> Expected<void, std::string> {
        if (const auto state = weak.lock()) {
            const std::scoped_lock inner(state->lock);
            std::erase_if(state->mouse_hooks, [id](const auto& entry) { return entry.id == id; });
            state->follow_motion_wanted();
        }
        return {};
    });
}

bool X11InputHooks::is_key_down(std::uint32_t virtual_key) const {
    xcb_connection_t* raw = connection_->raw();
    // Pointer buttons are not keys of the keymap: the server's pointer state holds them, also
    // while another client (a window manager dragging a window) has the pointer grabbed.
    if (const auto button_mask = pointer_button_mask(virtual_key)) {
        ReplyPtr<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(raw, xcb_query_pointer(raw, connection_->root()), nullptr),
            &std::free);
        return pointer && (pointer->mask & *button_mask) != 0;
    }
    ReplyPtr<xcb_query_keymap_reply_t> reply(
        xcb_query_keymap_reply(raw, xcb_query_keymap(raw), nullptr), &std::free);
    if (!reply) {
        return false;
    }
    for (const std::uint32_t sided : sided_keys(virtual_key)) {
        const auto keysym = keysym_for_virtual_key(sided);
        if (!keysym) {
            continue;
        }
        for (const xcb_keycode_t keycode : state_->keymap.keycodes_of(*keysym)) {
            if ((reply->keys[keycode / 8] & (1U << (keycode % 8))) != 0) {
                return true;
            }
        }
    }
    return false;
}

void X11InputHooks::set_swallow_scope(const SwallowScope& scope) {
    const std::scoped_lock guard(state_->lock);
    if (state_->scope == scope) {
        return;
    }
    state_->scope = scope;
    state_->apply_scope();
}

void X11InputHooks::set_xtest_extra_info(std::uint64_t marker) {
    state_->xtest_extra_info.store(marker);
}

void X11InputHooks::set_own_input(std::shared_ptr<OwnInputLedger> own_input) {
    const std::scoped_lock guard(state_->lock);
    state_->own_input = std::move(own_input);
}

}  // namespace qm::platform::x11
