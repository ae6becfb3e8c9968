#pragma once
// What the low-level hooks, the hotkey application and the settings ask of the window layer's
// input router: quick-paste wheel and session routing, pointer hit tests, click dismissal, the
// no-focus keyboard session and the key router's buffers. The window layer implements
// InputRouter; a process without one has UnavailableInputRouter, whose routing never takes an
// event.
//
// Every call runs under the caller's HostState lock, also inside low-level hook callbacks, so a
// call never waits for a lock but the favorite panel's (taken inside for the panel's fields
// alone): it is handed the locked part of the state it reads or changes (the routing record
// alone where that is all it touches), and the desktop handles it uses are the router's own,
// given when it is built.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct HostState;
struct InputRoutingState;
struct QuickPasteSession;

// What the history window's pointer test reads of the locked state, built by the caller under
// its lock.
struct HistoryWindowPointerState {
    // Whether the window shows, and the pointer-inside flag that answers when the desktop cannot.
    const InputRoutingState& routing;
    // The history window; 0 before it registers.
    std::uint64_t window = 0;
    // The configured dismiss behaviour (the margin around the window counts in Hide and Fold).
    std::string_view dismiss_behavior;
};

class InputRouter {
public:
    virtual ~InputRouter();

    // Quick-paste wheel routing (delta as the wheel reports it); true when it takes the event.
    virtual bool route_quick_paste_wheel(HostState& state, std::int16_t delta, std::int32_t x,
                                         std::int32_t y) const = 0;
    // Whether the screen point is over the shown history window (or its dismiss margin).
    virtual bool point_in_window_rect(const HistoryWindowPointerState& history, std::int32_t x,
                                      std::int32_t y) const = 0;
    // Applies the hide policy to a left (true) or right button press at the point, made at the
    // desktop's time `time` (0: not known).
    virtual void evaluate_click_dismissal(HostState& state, std::int32_t x, std::int32_t y,
                                          bool left, std::uint32_t time) const = 0;
    // Routes a button press that hits the favorite panel.
    virtual void route_panel_pointer_event(HostState& state, std::int32_t x,
                                           std::int32_t y) const = 0;
    // Ends the routing of the current menu or quick-paste session (menu sessions included).
    virtual void release_input_routing_session(HostState& state) const = 0;
    // Clears the hook-side quick-paste routing state.
    virtual void reset_quick_paste_routing(HostState& state) const = 0;
    // Whether every modifier of the quick-paste chord is down now.
    virtual bool are_hotkey_modifiers_held(const InputRoutingState& routing) const = 0;
    // Ends the quick-paste session; `clear` advances its generation and clears its fields.
    virtual void end_quick_paste_session(HostState& state, bool clear, bool only_if_generation,
                                         std::uint64_t generation) const = 0;
    // Ends the quick-paste session when it is active and pastes from the sequential queue of
    // this generation.
    virtual void end_sequential_paste_bound_quick_paste(QuickPasteSession& session,
                                            std::uint64_t sequential_paste_generation) const = 0;
    // The router's part of ending the no-focus keyboard session: its buffers and revisions in the
    // routing record (the host's record of the session is the caller's).
    virtual void reset_keyboard_session(InputRoutingState& routing) const = 0;
    // Clears the key router's transient buffers that an input reset drops (its routing bytes,
    // the pending key record, the queued input, the pending-input map, the routing record).
    virtual void clear_key_routing_buffers(InputRoutingState& routing) const = 0;
    // Clears the vv-then-Tab text-instruction sequence and bumps its revision.
    virtual void reset_vv_tab_sequence(InputRoutingState& routing) const = 0;
    // Whether the point is in the window's rectangle, the window is the root of the window under
    // the point, and it is shown; none when that cannot be told.
    virtual std::optional<bool> window_under_point(std::uint64_t window, std::int32_t x,
                                                   std::int32_t y) const = 0;
    // Whether the two windows belong to one window tree (same, child, same root or short parent
    // chain).
    virtual bool is_same_window_tree(std::uint64_t window, std::uint64_t other) const = 0;
};

// No input router in this process: no event is taken, no point is over a window, the window
// tree is never shared, hit tests cannot be told and resets have nothing to clear.
class UnavailableInputRouter final : public InputRouter {
public:
    bool route_quick_paste_wheel(HostState& state, std::int16_t delta, std::int32_t x,
                                 std::int32_t y) const override;
    bool point_in_window_rect(const HistoryWindowPointerState& history, std::int32_t x,
                              std::int32_t y) const override;
    void evaluate_click_dismissal(HostState& state, std::int32_t x, std::int32_t y, bool left,
                                  std::uint32_t time) const override;
    void route_panel_pointer_event(HostState& state, std::int32_t x, std::int32_t y) const override;
    void release_input_routing_session(HostState& state) const override;
    void reset_quick_paste_routing(HostState& state) const override;
    bool are_hotkey_modifiers_held(const InputRoutingState& routing) const override;
    void end_quick_paste_session(HostState& state, bool clear, bool only_if_generation,
                                 std::uint64_t generation) const override;
    void end_sequential_paste_bound_quick_paste(QuickPasteSession& session,
                                    std::uint64_t sequential_paste_generation) const override;
    void reset_keyboard_session(InputRoutingState& routing) const override;
    void clear_key_routing_buffers(InputRoutingState& routing) const override;
    void reset_vv_tab_sequence(InputRoutingState& routing) const override;
    std::optional<bool> window_under_point(std::uint64_t window, std::int32_t x,
                                           std::int32_t y) const override;
    bool is_same_window_tree(std::uint64_t window, std::uint64_t other) const override;
};

}  // namespace qm
