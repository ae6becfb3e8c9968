/*
 * Simulates a desktop in memory: windows, input hooks, message queues, hotkeys, the cursor, system
 * facts and dialogs. The service classes handed out through Platform and the test-side methods of
 * SimDesktop work on one shared DesktopState behind a single lock. Most changes call touch, which
 * wakes blocked queue readers and wait_until, and each of them then tests its own condition again.
 * Hooks and other callbacks run with the lock released, so they may call back into the desktop.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <utility>

#include "core/util/expected.h"

namespace qm::platform {
namespace sim_detail {

// The callback is shared so that run_chain can copy the pointer and keep the callback alive while
// it runs, even if the hook is removed meanwhile.
template <typename Callback>
struct HookEntry {
    std::uint64_t id = 0;
    std::shared_ptr<const Callback> callback;
};

// Both fields together tell whether a thread is idle: a waiting thread that was just sent a
// message still has `asking` set until it takes that message.
struct QueueState {
    std::deque<ThreadMessage> messages;
    // The owner thread came back for a message and found none (it waits or peeked in vain).
    bool asking = false;
};

// Everything the desktop holds, behind one lock. Every change bumps `version` and wakes the
// waiters (queue readers and wait_until), which then test their own condition.
struct DesktopState {
    // Not recursive: the member functions below expect the caller to hold it and do not lock it
    // themselves.
    mutable std::mutex lock;
    // One condition variable serves waiters with different conditions, hence notify_all in touch.
    mutable std::condition_variable changed;
    std::uint64_t version = 0;

    std::vector<SimWindow> windows;  // in z-order: later entries lie above earlier siblings
    std::vector<WindowId> close_requests;
    std::vector<ProcessId> ended_processes;
    // Processes that end_process refuses to end.
    std::set<ProcessId> other_users;
    bool refuse_activation = false;
    // May name a window that does not exist; foreground_window then answers 0.
    WindowId foreground = 0;
    // None plays a cursor whose position cannot be read.
    std::optional<ScreenPoint> cursor = ScreenPoint{};
    // Told of each change of the cursor position (called outside the lock).
    std::shared_ptr<const std::function<void()>> pointer_moved;
    // Runs once, after the next cursor read, and is cleared by that read.
    std::function<void()> after_cursor_read;
    // When set, cursor_sample reports this time in place of the clock's.
    std::optional<std::chrono::steady_clock::time_point> cursor_kept_since;

    std::vector<HookEntry<KeyHookCallback>> key_hooks;  // front of the chain first
    std::vector<HookEntry<MouseHookCallback>> mouse_hooks;
    // Both chains draw from this counter, so an id names one hook at most and the remover may
    // search both chains for it.
    std::uint64_t next_hook_id = 1;
    std::set<std::uint32_t> keys_down;
    bool fail_key_installs = false;
    bool fail_mouse_installs = false;
    bool fail_removals = false;

    std::vector<SimInputBatch> input_batches;
    std::deque<std::uint32_t> input_limits;  // for the next batches, in order

    std::map<ThreadId, QueueState> queues;  // ids grow, so the map is in creation order
    // Counts up and is not reused, so a late post to a queue that is gone cannot reach a newer
    // one.
    ThreadId next_thread_id = 5001;

    std::vector<SimHotkey> hotkeys;
    // Chords held outside this program. They have no owner here and receive no messages, but block
    // registration.
    std::vector<HotkeyChord> taken_chords;

    std::uint32_t processor_count = 4;
    std::string ui_language = "en-US";
    // std::less<> lets a lookup by string_view work without building a string.
    std::map<std::string, std::string, std::less<>> environment;

    std::deque<SimOpenDialogAnswer> open_answers;
    std::deque<SimFolderBrowserAnswer> folder_answers;
    std::vector<OpenDialogRequest> open_requests;
    std::vector<FolderBrowserRequest> folder_requests;

    // Call with `lock` held after a change.
    void touch() {
        // The counter lets wait_until notice a change made while it was not waiting, when the
        // notification alone would be lost.
        ++version;
        changed.notify_all();
    }

    // The pointer goes into `windows`, so it is good only while the lock is held and no window is
    // added, removed or reordered.
    const SimWindow* find_window(WindowId handle) const {
        if (handle == 0) {
            return nullptr;
        }
        const auto found = std::ranges::find(windows, handle, &SimWindow::handle);
        return found == windows.end() ? nullptr : &*found;
    }

    // A parent handle that names no window counts as none, so a window left behind by its parent
    // becomes top-level.
    WindowId effective_parent(const SimWindow& window) const {
        return find_window(window.parent) != nullptr ? window.parent : 0;
    }

    // The top-level window of the chain; the step limit keeps a parent cycle made by a test
    // from looping.
    const SimWindow* top_level(const SimWindow* current) const {
        // A chain without a cycle needs fewer steps than there are windows. Two windows that are
        // each other's parent stop after two steps, back at the window the walk began with.
        for (std::size_t steps = 0; current != nullptr && steps < windows.size(); ++steps) {
            const SimWindow* parent = find_window(effective_parent(*current));
            if (parent == nullptr) {
                break;
            }
            current = parent;
        }
        return current;
    }

    // The windows that share a menu with `window`: those of its thread (itself alone when it
    // has no thread).
    bool same_menu_group(const SimWindow& window, const SimWindow& other) const {
        return window.thread_id == 0 ? window.handle == other.handle
                                     : window.thread_id == other.thread_id;
    }

    // With several open menus in one group, the owner lowest in z-order is found, as the list
    // starts there.
    SimWindow* open_menu_owner(const SimWindow& window) {
        for (SimWindow& other : windows) {
            if (other.menu != SimMenu::None && same_menu_group(window, other)) {
                return &other;
            }
        }
        return nullptr;
    }

    // False when the thread has no queue; nothing is stored then. Otherwise the message goes to
    // the end, and touch wakes a blocked wait_message.
    bool post(ThreadId thread, const ThreadMessage& message) {
        const auto queue = queues.find(thread);
        if (queue == queues.end()) {
            return false;
        }
        queue->second.messages.push_back(message);
        touch();
        return true;
    }
};

}  // namespace sim_detail

namespace {

using sim_detail::DesktopState;
using StatePtr = std::shared_ptr<DesktopState>;

constexpr std::uint32_t kVkShift = 0x10;
// What the system says of a handle that names no window.
constexpr std::string_view kInvalidWindowText = "Invalid window handle.";
constexpr std::uint32_t kVkControl = 0x11;
constexpr std::uint32_t kVkMenu = 0x12;

// The no-repeat flag does not make a chord different, so a chord with the flag and the same one
// without it clash in registration, and a press finds either.
bool same_chord(const HotkeyChord& a, const HotkeyChord& b) {
    return a.key == b.key && (a.modifiers & ~kModNoRepeat) == (b.modifiers & ~kModNoRepeat);
}

// Sends the event down a hook chain, front first, stopping at a swallow. The callbacks run
// without the lock, on a copy of the chain taken under it.
template <typename Callback, typename Event>
HookVerdict run_chain(DesktopState& state,
                      std::vector<sim_detail::HookEntry<Callback>> DesktopState::*chain,
                      const Event& event) {
    std::vector<std::shared_ptr<const Callback>> callbacks;
    {
        // Callbacks may install or remove hooks, which takes the lock and edits the chain. On the
        // copy, a hook added during the event does not see it, and one removed during it may still
        // be called.
        const std::lock_guard guard(state.lock);
        for (const auto& entry : state.*chain) {
            callbacks.push_back(entry.callback);
        }
    }
    for (const auto& callback : callbacks) {
        if ((*callback)(event) == HookVerdict::Swallow) {
            return HookVerdict::Swallow;
        }
    }
    return HookVerdict::Pass;
}

// A key event as the desktop handles it: down the hook chain, and when no hook swallowed it, into
// the key state.
HookVerdict deliver_key_event(DesktopState& state, const KeyEvent& event) {
    // The key state changes after the hooks ran, so a hook that asks is_key_down still sees the
    // state before this event. A swallowed event leaves the state alone: if a key's release is
    // swallowed, the key stays down.
    if (run_chain(state, &DesktopState::key_hooks, event) == HookVerdict::Swallow) {
        return HookVerdict::Swallow;
    }
    const std::lock_guard guard(state.lock);
    if (event.down) {
        state.keys_down.insert(event.virtual_key);
    } else {
        state.keys_down.erase(event.virtual_key);
    }
    state.touch();
    return HookVerdict::Pass;
}

// Sets one field of a window; nothing happens for a handle that is not a window.
template <typename T>
void set_window_field(DesktopState& state, WindowId window, T SimWindow::*field, T value) {
    // Only the window itself is changed, not its children or parents. An unknown handle also wakes
    // no waiter.
    const std::lock_guard guard(state.lock);
    const auto found = std::ranges::find(state.windows, window, &SimWindow::handle);
    if (found != state.windows.end()) {
        (*found).*field = std::move(value);
        state.touch();
    }
}

// Sets a flag of the desktop.
void set_flag(DesktopState& state, bool DesktopState::*flag, bool value) {
    const std::lock_guard guard(state.lock);
    state.*flag = value;
    state.touch();
}

// Right and bottom edges lie outside: with left 0 and right 100, x = 99 is inside and x = 100 is
// not. A rectangle without width or height holds no point.
bool rect_holds(const PixelRect& rect, std::int32_t x, std::int32_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Installs hooks into the two chains of the shared state and answers for the key state that
// deliver_key_event and set_key_down maintain.
class SimInputHooks final : public InputHooks {
public:
    explicit SimInputHooks(StatePtr state) : state_(std::move(state)) {}

    Expected<HookHandle, std::string> install_keyboard_hook(KeyHookCallback callback) override {
        return install(&DesktopState::key_hooks, &DesktopState::fail_key_installs,
                       std::move(callback), "The keyboard hook could not be installed.");
    }

    Expected<HookHandle, std::string> install_mouse_hook(
        MouseHookCallback callback, MouseMoves moves = MouseMoves::Wanted) override {
        // The filter wraps the callback before it is installed, so the hook still counts in
        // mouse_hook_count.
        if (moves == MouseMoves::Ignored) {
            // A move passes such a hook by, as if it were not in the chain.
            callback = [inner = std::move(callback)](const MouseEvent& event) {
                return event.message == MouseMessage::Move ? HookVerdict::Pass : inner(event);
            };
        }
        return install(&DesktopState::mouse_hooks, &DesktopState::fail_mouse_installs,
                       std::move(callback), "The mouse hook could not be installed.");
    }

    bool is_key_down(std::uint32_t virtual_key) const override {
        const std::lock_guard guard(state_->lock);
        const auto down = [this](std::uint32_t key) { return state_->keys_down.contains(key); };
        // The general code of Shift, Control or Alt is down when it or one of its two sided codes
        // is down. Asking for a sided code takes the default branch: with 0xA0 down, both 0xA0 and
        // kVkShift answer true, but 0xA1 does not.
        switch (virtual_key) {
            case kVkShift:
                return down(kVkShift) || down(0xA0) || down(0xA1);
            case kVkControl:
                return down(kVkControl) || down(0xA2) || down(0xA3);
            case kVkMenu:
                return down(kVkMenu) || down(0xA4) || down(0xA5);
            default:
                return down(virtual_key);
        }
    }

private:
    // Puts the hook at the front of its chain, unless the test makes installs of its kind fail.
    template <typename Callback>
    Expected<HookHandle, std::string> install(
        std::vector<sim_detail::HookEntry<Callback>> DesktopState::*chain, bool DesktopState::*fail,
        Callback callback, std::string_view failure) {
        const std::lock_guard guard(state_->lock);
        // A failing install uses up no id and leaves the chain as it was.
        if ((*state_).*fail) {
            return std::unexpected(std::string(failure));
        }
        const std::uint64_t id = state_->next_hook_id++;
        auto& hooks = (*state_).*chain;
        // The newest hook goes first and so can swallow an event before the older ones see it.
        hooks.insert(hooks.begin(), {id, std::make_shared<const Callback>(std::move(callback))});
        state_->touch();
        return HookHandle(remover(id));
    }

    // Removes the hook with this id from whichever chain holds it. The desktop may be gone by
    // then: its hooks went with it.
    HookHandle::Remover remover(std::uint64_t id) const {
        // A weak pointer, so a HookHandle that is kept for long does not keep the desktop state
        // alive. The id is captured by value, as the SimInputHooks object may be gone when the
        // handle is used.
        return [weak = std::weak_ptr<DesktopState>(state_), id]() -> Expected<void, std::string> {
            const StatePtr state = weak.lock();
            if (!state) {
                return {};
            }
            const std::lock_guard guard(state->lock);
            // A refused removal leaves the hook in its chain, where it goes on receiving events.
            if (state->fail_removals) {
                return std::unexpected(std::string("The hook could not be removed."));
            }
            // Only one of the two calls can find the id, as the chains share one counter. Removing
            // an id that is already gone succeeds as well.
            std::erase_if(state->key_hooks, [id](const auto& entry) { return entry.id == id; });
            std::erase_if(state->mouse_hooks, [id](const auto& entry) { return entry.id == id; });
            state->touch();
            return {};
        };
    }

    StatePtr state_;
};

// Simulated input goes where a user's keys go: through the keyboard hooks, flagged as injected.
class SimInputSender final : public InputSender {
public:
    explicit SimInputSender(StatePtr state) : state_(std::move(state)) {}

    Expected<std::uint32_t, std::string> send_keyboard_input(
        std::span<const KeyboardInputEvent> events) override {
        // Keeps the cast below from cutting the count, since the result is a 32-bit number.
        if (events.size() > UINT32_MAX) {
            return std::unexpected(std::string("The batch holds more events than one send takes."));
        }
        auto accepted = static_cast<std::uint32_t>(events.size());
        {
            const std::lock_guard guard(state_->lock);
            // One limit is used up per send, whether or not it cuts the batch. For 4 events, a
            // limit of 2 accepts 2 and a limit of 10 accepts 4.
            if (!state_->input_limits.empty()) {
                accepted = std::min(accepted, state_->input_limits.front());
                state_->input_limits.pop_front();
            }
            // The record holds the whole batch next to the accepted count, so a test also sees the
            // events that were not delivered.
            state_->input_batches.push_back({{events.begin(), events.end()}, accepted});
            state_->touch();
        }
        // Delivery runs without the lock because hooks are called. Each event is built after the
        // one before it was delivered, so Alt pressed by an earlier event of this batch already
        // counts as held for the next.
        for (const KeyboardInputEvent& input : events.first(accepted)) {
            (void)deliver_key_event(*state_, key_event_of(input));
        }
        // Events swallowed by a hook count as accepted too.
        return accepted;
    }

private:
    // The event as a low-level hook sees it; "system" as Windows reports it: Alt is held, or the
    // key is Alt or F10.
    KeyEvent key_event_of(const KeyboardInputEvent& input) const {
        KeyEvent event;
        // A Unicode event carries a character and not a key, so hooks see the packet code whatever
        // virtual_key holds.
        event.virtual_key =
            (input.flags & kKeyEventUnicode) != 0 ? kVirtualKeyPacket : input.virtual_key;
        event.down = (input.flags & kKeyEventKeyUp) == 0;
        const bool alt_key =
            event.virtual_key == kVkMenu || event.virtual_key == 0xA4 || event.virtual_key == 0xA5;
        // The lambda limits the lock to this one look at the key state; deliver_key_event has to
        // take it again afterwards.
        const bool alt_held = [this] {
            const std::lock_guard guard(state_->lock);
            return state_->keys_down.contains(kVkMenu) || state_->keys_down.contains(0xA4) ||
                   state_->keys_down.contains(0xA5);
        }();
        // The test of the key itself is needed for the first press of Alt, when the key state does
        // not show it as held yet.
        event.system = alt_key || alt_held || event.virtual_key == 0x79;
        event.injected = true;
        event.extra_info = input.extra_info;
        return event;
    }

    StatePtr state_;
};

// The owner thread's end of one queue. The messages live in the shared state under id_, where post
// finds them, and creating the entry is left to create_message_queue.
class SimMessageQueue final : public MessageQueue {
public:
    SimMessageQueue(StatePtr state, ThreadId id) : state_(std::move(state)), id_(id) {}

    // Hotkeys go with their queue, so a registered hotkey has a queue to post to. Later posts to
    // this id return false.
    ~SimMessageQueue() override {
        const std::lock_guard guard(state_->lock);
        state_->queues.erase(id_);
        std::erase_if(state_->hotkeys,
                      [this](const SimHotkey& hotkey) { return hotkey.owner == id_; });
        state_->touch();
    }

    // A copy would erase the same queue and its hotkeys a second time.
    SimMessageQueue(const SimMessageQueue&) = delete;
    SimMessageQueue& operator=(const SimMessageQueue&) = delete;

    ThreadId thread_id() const override { return id_; }

    std::optional<ThreadMessage> wait_message() override {
        std::unique_lock guard(state_->lock);
        // Map elements stay in place when other queues come and go, so the reference holds across
        // the wait. The queue must not be destroyed while its thread waits here.
        sim_detail::QueueState& queue = state_->queues.at(id_);
        if (queue.messages.empty()) {
            // Set and announced before blocking, so that a wait_until_idle in another thread wakes
            // up and sees the thread idle.
            queue.asking = true;
            state_->touch();
            // Any change of the desktop wakes this wait; the condition sends it back to sleep
            // unless a message for this queue arrived.
            state_->changed.wait(guard, [&queue] { return !queue.messages.empty(); });
        }
        const ThreadMessage message = take(queue);
        // The quit message is taken off the queue and turned into an empty answer, which ends a
        // message loop. peek_message hands it out like any other message.
        if (message.message == kQuitMessage) {
            return std::nullopt;
        }
        return message;
    }

    std::optional<ThreadMessage> peek_message() override {
        const std::lock_guard guard(state_->lock);
        sim_detail::QueueState& queue = state_->queues.at(id_);
        if (queue.messages.empty()) {
            // Announced for the first vain peek only. A thread that polls would otherwise raise
            // the version each time and keep waking the waiters for nothing.
            if (!queue.asking) {
                queue.asking = true;
                state_->touch();
            }
            return std::nullopt;
        }
        return take(queue);
    }

private:
    // Call with the lock held and a message queued.
    ThreadMessage take(sim_detail::QueueState& queue) {
        const ThreadMessage message = queue.messages.front();
        queue.messages.pop_front();
        // From here until it asks again, the thread counts as busy with the message, even if its
        // queue is empty.
        queue.asking = false;
        state_->touch();
        return message;
    }

    StatePtr state_;
    ThreadId id_;
};

// Creates queues and posts to them by thread id.
class SimThreadMessages final : public ThreadMessages {
public:
    explicit SimThreadMessages(StatePtr state) : state_(std::move(state)) {}

    std::unique_ptr<MessageQueue> create_message_queue() override {
        const std::lock_guard guard(state_->lock);
        const ThreadId id = state_->next_thread_id++;
        // The entry has to exist before the queue object is used, since that looks itself up with
        // at(), which throws for an unknown id.
        state_->queues.emplace(id, sim_detail::QueueState{});
        state_->touch();
        return std::make_unique<SimMessageQueue>(state_, id);
    }

    bool post_thread_message(ThreadId thread, ThreadMessage message) override {
        const std::lock_guard guard(state_->lock);
        return state_->post(thread, message);
    }

private:
    StatePtr state_;
};

// Registers hotkeys for threads that have a message queue; press_hotkey later posts to that queue.
class SimHotkeyRegistrar final : public HotkeyRegistrar {
public:
    explicit SimHotkeyRegistrar(StatePtr state) : state_(std::move(state)) {}

    std::uint32_t register_hotkey(ThreadId owner, std::uint32_t id, HotkeyChord chord) override {
        const std::lock_guard guard(state_->lock);
        // A missing queue is reported before any clash, so an unknown owner gets
        // kHotkeyInvalidOwner even for a chord that is taken.
        if (!state_->queues.contains(owner)) {
            return kHotkeyInvalidOwner;
        }
        const bool taken = std::ranges::any_of(state_->taken_chords, [&](const HotkeyChord& other) {
            return same_chord(other, chord);
        });
        // Two separate rules: a chord belongs to one registration over all threads, and an id is
        // used once per thread. If thread 5001 holds id 1, it cannot register another chord as id
        // 1, but thread 5002 can.
        const bool clash = std::ranges::any_of(state_->hotkeys, [&](const SimHotkey& other) {
            return same_chord(other.chord, chord) || (other.owner == owner && other.id == id);
        });
        if (taken || clash) {
            return kHotkeyAlreadyRegistered;
        }
        state_->hotkeys.push_back({owner, id, chord});
        state_->touch();
        return 0;
    }

    bool unregister_hotkey(ThreadId owner, std::uint32_t id) override {
        const std::lock_guard guard(state_->lock);
        // Needs both owner and id to match, so a thread cannot remove a hotkey registered for
        // another. At most one entry matches, as registering refuses a repeated id.
        const std::size_t removed = std::erase_if(state_->hotkeys, [&](const SimHotkey& hotkey) {
            return hotkey.owner == owner && hotkey.id == id;
        });
        if (removed == 0) {
            return false;
        }
        state_->touch();
        return true;
    }

private:
    StatePtr state_;
};

// Answers questions about windows and the cursor from the shared state. Some methods act on
// exactly the window given, others on the top-level window above it.
class SimWindowSystem final : public WindowSystem {
public:
    explicit SimWindowSystem(StatePtr state) : state_(std::move(state)) {}

    WindowId foreground_window() const override {
        const std::lock_guard guard(state_->lock);
        // The stored handle may have been set for a window that was not there, so it is checked at
        // each question.
        return state_->find_window(state_->foreground) != nullptr ? state_->foreground : 0;
    }

    WindowId window_from_point(std::int32_t x, std::int32_t y) const override {
        const std::lock_guard guard(state_->lock);
        // Descend from the top-level windows: at each level the topmost shown window that holds
        // the point, then its children the same way.
        WindowId hit = 0;
        // Ends even if a test made a parent cycle: windows in a cycle all have a parent and are
        // not reachable from the top level.
        for (;;) {
            WindowId next = 0;
            // Walked backwards, as later entries lie higher. A child is looked at only when its
            // parent holds the point, so a part of it that sticks out of the parent is not hit.
            for (auto window = state_->windows.rbegin(); window != state_->windows.rend();
                 ++window) {
                // A minimized top-level window is off the screen with its children.
                if (state_->effective_parent(*window) == hit && window->visible &&
                    !(hit == 0 && window->minimized) && rect_holds(window->rect, x, y)) {
                    next = window->handle;
                    break;
                }
            }
            // No child holds the point, so the window reached so far is the answer, or 0 when not
            // even a top-level window does.
            if (next == 0) {
                return hit;
            }
            hit = next;
        }
    }

    WindowId root_ancestor(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* top = state_->top_level(state_->find_window(window));
        return top == nullptr ? 0 : top->handle;
    }

    WindowId parent_window(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* found = state_->find_window(window);
        return found == nullptr ? 0 : state_->effective_parent(*found);
    }

    WindowId owner_window(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* found = state_->find_window(window);
        // A child window has no owner; its top-level window may.
        if (found == nullptr || state_->effective_parent(*found) != 0 ||
            state_->find_window(found->owner) == nullptr) {
            return 0;
        }
        return found->owner;
    }

    std::optional<ScreenPoint> cursor_position() const override {
        std::optional<ScreenPoint> position;
        std::function<void()> then;
        {
            const std::lock_guard guard(state_->lock);
            position = state_->cursor;
            // Taken out under the lock, so it runs once. If it reads the cursor itself, it does
            // not start again.
            then = std::exchange(state_->after_cursor_read, nullptr);
        }
        // Runs after the position was read and the lock released. A cursor move made in it
        // therefore does not show in this answer, but in the next one.
        if (then) {
            then();
        }
        return position;
    }

    std::optional<CursorSample> cursor_sample() const override {
        std::optional<std::chrono::steady_clock::time_point> kept;
        {
            const std::lock_guard guard(state_->lock);
            kept = state_->cursor_kept_since;
        }
        // The time is taken before the position, so the position is never older than the time
        // says.
        const std::chrono::steady_clock::time_point asked =
            kept.value_or(std::chrono::steady_clock::now());
        // Goes through cursor_position, so a pending after_next_cursor_read action runs here too.
        const std::optional<ScreenPoint> position = cursor_position();
        if (!position) {
            return std::nullopt;
        }
        return CursorSample{.position = *position, .asked = asked};
    }

    bool on_pointer_moved(std::function<void()> moved) override {
        const std::lock_guard guard(state_->lock);
        // One receiver at a time: a new one replaces the old. It is shared so that
        // set_cursor_position can call it outside the lock.
        state_->pointer_moved = std::make_shared<const std::function<void()>>(std::move(moved));
        return true;
    }

    std::optional<PixelRect> window_rect(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* found = state_->find_window(window);
        if (found == nullptr) {
            return std::nullopt;
        }
        return found->rect;
    }

    bool is_window_visible(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* current = state_->find_window(window);
        // A window shows only if it and each window above it are visible: a visible child of a
        // hidden parent answers false. The step limit ends the walk in a parent cycle.
        for (std::size_t steps = 0; current != nullptr && steps <= state_->windows.size();
             ++steps) {
            if (!current->visible) {
                return false;
            }
            current = state_->find_window(state_->effective_parent(*current));
        }
        // The loop also falls through for an unknown handle, which must not count as visible.
        return state_->find_window(window) != nullptr;
    }

    bool is_window(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        return state_->find_window(window) != nullptr;
    }

    std::optional<WindowOwner> window_owner(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* found = state_->find_window(window);
        if (found == nullptr) {
            return std::nullopt;
        }
        return WindowOwner{found->process_id, found->thread_id};
    }

    bool is_window_minimized(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        // Minimizing belongs to the top-level window, so a child answers as its top-level window
        // does and its own flag is not looked at.
        const SimWindow* top = state_->top_level(state_->find_window(window));
        return top != nullptr && top->minimized;
    }

    // Works on the top-level window, so activating a child brings its top-level window to the
    // foreground. The z-order stays as it is.
    bool activate_window(WindowId window) override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* top = state_->top_level(state_->find_window(window));
        if (top == nullptr) {
            return false;
        }
        // Looked up again because top_level gives a const pointer. The search cannot fail, as the
        // lock has been held since.
        const auto found = std::ranges::find(state_->windows, top->handle, &SimWindow::handle);
        // The window is restored even when activation is then refused.
        found->minimized = false;
        if (state_->refuse_activation) {
            state_->touch();
            return false;
        }
        state_->foreground = top->handle;
        state_->touch();
        return true;
    }

    bool set_window_opacity(WindowId window, std::uint8_t alpha) override {
        const std::lock_guard guard(state_->lock);
        // A child handle sets the opacity of its top-level window, and window_opacity reads it
        // back the same way.
        const SimWindow* top = state_->top_level(state_->find_window(window));
        if (top == nullptr) {
            return false;
        }
        const auto found = std::ranges::find(state_->windows, top->handle, &SimWindow::handle);
        found->opacity = alpha;
        state_->touch();
        return true;
    }

    // Describes the menu group of the window, which is its thread's windows. The menu's owner may
    // thus be another window than the one asked about.
    Expected<MenuState, std::string> menu_state(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* found = state_->find_window(window);
        if (found == nullptr) {
            return std::unexpected(std::string(kInvalidWindowText));
        }
        MenuState state;
        if (const SimWindow* owner = state_->open_menu_owner(*found)) {
            state.in_menu = true;
            state.menu_owner = owner->handle;
        }
        const SimWindow* foreground = state_->find_window(state_->foreground);
        // The active window is reported only if it belongs to the same group; a foreground window
        // of another thread leaves it unset.
        if (foreground != nullptr && state_->same_menu_group(*found, *foreground)) {
            state.active = foreground->handle;
        }
        return state;
    }

    // The time limit is not used: an unresponsive menu answers NoAnswer at once, without waiting.
    MenuCancel cancel_menu_mode(WindowId window, std::chrono::milliseconds) override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* found = state_->find_window(window);
        if (found == nullptr) {
            return MenuCancel::NoAnswer;
        }
        SimWindow* owner = state_->open_menu_owner(*found);
        // With no menu open there is nothing to cancel, which counts as answered.
        if (owner == nullptr) {
            return MenuCancel::Answered;
        }
        switch (owner->menu) {
            case SimMenu::Unresponsive:
                return MenuCancel::NoAnswer;
            case SimMenu::Open:
                owner->menu = SimMenu::None;
                state_->touch();
                return MenuCancel::Answered;
            // A KeptOpen menu answers the request but stays open, so a caller has to ask
            // menu_state to know whether the menu closed. None cannot occur here, as
            // open_menu_owner skips it.
            case SimMenu::KeptOpen:
            case SimMenu::None:
                return MenuCancel::Answered;
        }
        return MenuCancel::Answered;
    }

private:
    StatePtr state_;
};

class SimSystemInfo final : public SystemInfo {
public:
    explicit SimSystemInfo(StatePtr state) : state_(std::move(state)) {}

    std::uint32_t processor_count() const override {
        const std::lock_guard guard(state_->lock);
        return state_->processor_count;
    }

    std::string user_default_ui_language() const override {
        const std::lock_guard guard(state_->lock);
        return state_->ui_language;
    }

    std::optional<std::string> environment_variable(std::string_view name) const override {
        const std::lock_guard guard(state_->lock);
        // Names must match exactly, including letter case. A variable set to an empty text is
        // found and differs from one that is not set.
        const auto found = state_->environment.find(name);
        if (found == state_->environment.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    ProcessId current_process_id() const override { return SimDesktop::kOwnProcessId; }

private:
    StatePtr state_;
};

// Plays the dialogs from answers queued by the test and keeps the requests for it to look at.
class SimFileDialogs final : public FileDialogs {
public:
    explicit SimFileDialogs(StatePtr state) : state_(std::move(state)) {}

    std::optional<std::vector<DialogItem>> show_open_dialog(
        const OpenDialogRequest& request) override {
        // The two member pointers choose the request list and the answer queue; the rest is the
        // same for both dialogs.
        return show(&DesktopState::open_requests, &DesktopState::open_answers, request).items;
    }

    std::optional<std::string> browse_for_folder(const FolderBrowserRequest& request) override {
        return show(&DesktopState::folder_requests, &DesktopState::folder_answers, request).folder;
    }

private:
    // Records the request and takes the next queued answer (a default one cancels), then plays
    // what the user does while the dialog is open, with no lock held.
    template <typename Request, typename Answer>
    Answer show(std::vector<Request> DesktopState::*requests,
                std::deque<Answer> DesktopState::*answers, const Request& request) {
        Answer answer;
        {
            const std::lock_guard guard(state_->lock);
            ((*state_).*requests).push_back(request);
            auto& queued = (*state_).*answers;
            if (!queued.empty()) {
                // Taken off the queue before while_open runs, so an answer queued by while_open
                // serves the next dialog and not this one.
                answer = std::move(queued.front());
                queued.pop_front();
            }
            state_->touch();
        }
        // Run with the lock released, so it may use the desktop like any other caller.
        if (answer.while_open) {
            answer.while_open();
        }
        return answer;
    }

    StatePtr state_;
};

// The top-level windows of the in-memory desktop, with the requests a user makes of them.
class SimDesktopWindows final : public DesktopWindows {
public:
    // Shares the process list with SimDesktop, so a process ended here is gone there as well.
    SimDesktopWindows(StatePtr state, std::shared_ptr<SimProcesses> processes)
        : state_(std::move(state)), processes_(std::move(processes)) {}

    std::vector<WindowId> stacking_order() const override {
        const std::lock_guard guard(state_->lock);
        std::vector<WindowId> order;
        // Topmost window first: top-level windows stored as A, B, C come out as C, B, A. Hidden
        // and minimized windows are included.
        for (auto window = state_->windows.rbegin(); window != state_->windows.rend(); ++window) {
            if (state_->effective_parent(*window) == 0) {
                order.push_back(window->handle);
            }
        }
        return order;
    }

    std::optional<TopLevelWindowState> window_state(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        // Reads the window given, not its top-level window, so a child reports its own flags.
        const SimWindow* found = state_->find_window(window);
        if (found == nullptr) {
            return std::nullopt;
        }
        TopLevelWindowState state;
        state.title = found->title;
        state.class_name = found->class_name;
        state.process_id = found->process_id;
        state.rect = found->rect;
        state.visible = found->visible;
        state.tool_window = found->tool_window;
        state.no_activate = found->no_activate;
        state.topmost = found->topmost;
        state.minimized = found->minimized;
        state.maximized = found->maximized;
        state.click_through = found->click_through;
        state.alpha = found->opacity;
        return state;
    }

    bool set_window_toggle(WindowId window, WindowToggle toggle, bool on) override {
        const std::lock_guard guard(state_->lock);
        const auto found = std::ranges::find(state_->windows, window, &SimWindow::handle);
        if (found == state_->windows.end()) {
            return false;
        }
        switch (toggle) {
            case WindowToggle::Topmost:
                found->topmost = on;
                break;
            case WindowToggle::Minimized:
                found->minimized = on;
                // Restoring also ends a maximized state. A maximized window that is minimized
                // keeps the maximized flag until it is restored, and then has neither.
                if (!on) {
                    found->maximized = false;
                }
                break;
            case WindowToggle::Maximized:
                found->maximized = on;
                // Cleared for switching on and off alike, so a window is not minimized after
                // either.
                found->minimized = false;
                break;
            case WindowToggle::ClickThrough:
                found->click_through = on;
                break;
        }
        state_->touch();
        return true;
    }

    bool move_window(WindowId window, std::int32_t left, std::int32_t top) override {
        const std::lock_guard guard(state_->lock);
        const auto found = std::ranges::find(state_->windows, window, &SimWindow::handle);
        if (found == state_->windows.end()) {
            return false;
        }
        const std::int32_t width = found->rect.right - found->rect.left;
        const std::int32_t height = found->rect.bottom - found->rect.top;
        // The size is kept: a window from 10 to 110 moved to left 50 ends at 150.
        found->rect = PixelRect{left, top, left + width, top + height};
        // A move also raises the window to the end of the list. This comes last, as `found` points
        // at another window after the rotation unless it was at the end already.
        std::rotate(found, found + 1, state_->windows.end());
        state_->touch();
        return true;
    }

    bool close_window(WindowId window) override {
        const std::lock_guard guard(state_->lock);
        if (state_->find_window(window) == nullptr) {
            return false;
        }
        // Only the request is recorded; the window stays until the test removes it, as a program
        // may take its time or decline. Repeated requests are all kept.
        state_->close_requests.push_back(window);
        state_->touch();
        return true;
    }

    Expected<void, std::string> end_process(ProcessId process) override {
        if (process == SimDesktop::kOwnProcessId) {
            return std::unexpected(std::string("This program does not end itself."));
        }
        // Asked before the desktop lock is taken, so that lock is not held during calls into
        // SimProcesses.
        const auto running = processes_->running_processes();
        if (process == 0 ||
            std::ranges::find(running, process, &RunningProcess::id) == running.end()) {
            return std::unexpected(std::string("process not found"));
        }
        {
            const std::lock_guard guard(state_->lock);
            if (state_->other_users.contains(process)) {
                return std::unexpected(std::string("The process belongs to another user."));
            }
            state_->ended_processes.push_back(process);
            // Goes by process and not by parent: a child window that belongs to another process
            // stays and becomes top-level.
            std::erase_if(state_->windows,
                          [&](const SimWindow& window) { return window.process_id == process; });
            if (state_->find_window(state_->foreground) == nullptr) {
                state_->foreground = 0;
            }
            state_->touch();
        }
        // Reached only when the process was really ended; a refusal above leaves the process list
        // as it was.
        processes_->remove_process(process);
        return {};
    }

    std::optional<WindowPixels> capture_window(WindowId window) const override {
        const std::lock_guard guard(state_->lock);
        const SimWindow* found = state_->find_window(window);
        // Without a fill colour the window plays one that cannot be captured.
        if (found == nullptr || found->minimized || !found->fill) {
            return std::nullopt;
        }
        // Widened before subtracting, as two 32-bit edges can lie further apart than a 32-bit
        // number holds.
        const std::int64_t width = std::int64_t{found->rect.right} - found->rect.left;
        const std::int64_t height = std::int64_t{found->rect.bottom} - found->rect.top;
        // An empty or inverted rectangle gives no picture. One of exactly 16384 by 16384 still
        // does, which at 4 bytes a pixel takes 1 GiB.
        if (width <= 0 || height <= 0 || width * height > 16384LL * 16384LL) {
            return std::nullopt;
        }
        WindowPixels pixels;
        pixels.width = static_cast<std::uint32_t>(width);
        pixels.height = static_cast<std::uint32_t>(height);
        const std::uint32_t rgb = *found->fill;
        // Blue comes first and the fourth byte is 0: the colour 0x112233 is stored as 33 22 11 00.
        const char pixel[4] = {static_cast<char>(rgb & 0xFF), static_cast<char>((rgb >> 8) & 0xFF),
                               static_cast<char>((rgb >> 16) & 0xFF), 0};
        pixels.bgra.resize(static_cast<std::size_t>(width * height) * 4);
        for (std::size_t at = 0; at < pixels.bgra.size(); at += 4) {
            std::memcpy(pixels.bgra.data() + at, pixel, 4);
        }
        return pixels;
    }

private:
    StatePtr state_;
    std::shared_ptr<SimProcesses> processes_;
};

}  // namespace

// The services hold the shared state themselves, so a Platform kept by a caller goes on working
// after the SimDesktop is destroyed.
SimDesktop::SimDesktop()
    : state_(std::make_shared<DesktopState>()),
      display_(std::make_shared<SimDisplay>()),
      registry_(std::make_shared<SimRegistry>()),
      clipboard_(std::make_shared<SimClipboard>(kOwnProcessId)),
      processes_(std::make_shared<SimProcesses>()),
      platform_(std::make_shared<Platform>()) {
    platform_->display = display_;
    platform_->registry = registry_;
    platform_->input_hooks = std::make_shared<SimInputHooks>(state_);
    platform_->input_sender = std::make_shared<SimInputSender>(state_);
    platform_->thread_messages = std::make_shared<SimThreadMessages>(state_);
    platform_->hotkeys = std::make_shared<SimHotkeyRegistrar>(state_);
    platform_->windows = std::make_shared<SimWindowSystem>(state_);
    platform_->system = std::make_shared<SimSystemInfo>(state_);
    platform_->file_dialogs = std::make_shared<SimFileDialogs>(state_);
    platform_->clipboard = clipboard_;
    platform_->processes = processes_;
    // Needs the same process object as the platform, or an ended process would still be listed.
    platform_->desktop_windows = std::make_shared<SimDesktopWindows>(state_, processes_);
}

std::optional<SimWindow> SimDesktop::window(WindowId window) const {
    const std::lock_guard guard(state_->lock);
    const SimWindow* found = state_->find_window(window);
    // A copy, since the window in the list may change once the lock is released.
    return found == nullptr ? std::nullopt : std::optional<SimWindow>(*found);
}

std::vector<WindowId> SimDesktop::close_requests() const {
    const std::lock_guard guard(state_->lock);
    return state_->close_requests;
}

std::vector<ProcessId> SimDesktop::ended_processes() const {
    const std::lock_guard guard(state_->lock);
    return state_->ended_processes;
}

void SimDesktop::set_process_of_other_user(ProcessId process) {
    // The process need not be running yet; the mark stays and is tested when end_process is
    // called.
    const std::lock_guard guard(state_->lock);
    state_->other_users.insert(process);
    state_->touch();
}

void SimDesktop::refuse_activation(bool refuse) {
    const std::lock_guard guard(state_->lock);
    state_->refuse_activation = refuse;
    state_->touch();
}

SimDesktop::~SimDesktop() = default;

std::shared_ptr<Platform> SimDesktop::platform() const {
    return platform_;
}

SimDisplay& SimDesktop::display() {
    return *display_;
}

SimRegistry& SimDesktop::registry() {
    return *registry_;
}

SimClipboard& SimDesktop::clipboard() {
    return *clipboard_;
}

SimProcesses& SimDesktop::processes() {
    return *processes_;
}

void SimDesktop::add_window(SimWindow window) {
    if (window.handle == 0) {
        return;
    }
    const std::lock_guard guard(state_->lock);
    // Handles are unique in the list. Adding one again replaces the old window and puts the new
    // one on top.
    std::erase_if(state_->windows,
                  [&](const SimWindow& other) { return other.handle == window.handle; });
    state_->windows.push_back(std::move(window));
    state_->touch();
}

void SimDesktop::remove_window(WindowId window) {
    const std::lock_guard guard(state_->lock);
    if (state_->find_window(window) == nullptr) {
        return;
    }
    // The window and every window whose parent chain reaches it.
    std::set<WindowId> doomed{window};
    // Repeated until a pass finds nothing, as a child may be stored before its parent. For the
    // order grandchild, child, parent, removing the parent finds the child in the first pass and
    // the grandchild in the second; the third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const SimWindow& other : state_->windows) {
            if (!doomed.contains(other.handle) && doomed.contains(other.parent)) {
                doomed.insert(other.handle);
                grew = true;
            }
        }
    }
    std::erase_if(state_->windows,
                  [&](const SimWindow& other) { return doomed.contains(other.handle); });
    if (doomed.contains(state_->foreground)) {
        state_->foreground = 0;
    }
    state_->touch();
}

void SimDesktop::set_window_visible(WindowId window, bool visible) {
    // Children keep their own flag and still count as hidden while this window is, because
    // is_window_visible walks up the parents.
    set_window_field(*state_, window, &SimWindow::visible, visible);
}

void SimDesktop::set_window_rect(WindowId window, PixelRect rect) {
    set_window_field(*state_, window, &SimWindow::rect, rect);
}

void SimDesktop::set_window_minimized(WindowId window, bool minimized) {
    // On a child window this has no effect on is_window_minimized, which looks at the top-level
    // window.
    set_window_field(*state_, window, &SimWindow::minimized, minimized);
}

void SimDesktop::set_window_menu(WindowId window, SimMenu menu) {
    set_window_field(*state_, window, &SimWindow::menu, menu);
}

void SimDesktop::raise_window(WindowId window) {
    const std::lock_guard guard(state_->lock);
    const auto found = std::ranges::find(state_->windows, window, &SimWindow::handle);
    if (found == state_->windows.end()) {
        return;
    }
    // Moves the window to the end and shifts the ones above it down by one: raising A in A, B, C
    // gives B, C, A. The foreground window does not change.
    std::rotate(found, found + 1, state_->windows.end());
    state_->touch();
}

void SimDesktop::set_foreground(WindowId window) {
    const std::lock_guard guard(state_->lock);
    // Taken unchecked and without regard to refuse_activation, as this plays the user or another
    // program. 0 means no foreground window.
    state_->foreground = window;
    state_->touch();
}

void SimDesktop::set_window_owner(WindowId window, WindowId owner) {
    set_window_field(*state_, window, &SimWindow::owner, owner);
}

std::optional<std::uint8_t> SimDesktop::window_opacity(WindowId window) const {
    const std::lock_guard guard(state_->lock);
    const SimWindow* top = state_->top_level(state_->find_window(window));
    if (top == nullptr) {
        return std::nullopt;
    }
    return top->opacity;
}

void SimDesktop::after_next_cursor_read(std::function<void()> then) {
    const std::lock_guard guard(state_->lock);
    // Replaces an action that has not run yet, and an empty one cancels it. Waiters are not woken.
    state_->after_cursor_read = std::move(then);
}

void SimDesktop::keep_cursor_answer(std::optional<std::chrono::steady_clock::time_point> asked) {
    const std::lock_guard guard(state_->lock);
    // Fixes only the time that cursor_sample reports; the position is still the current one. No
    // value goes back to the clock.
    state_->cursor_kept_since = asked;
}

void SimDesktop::set_cursor_position(std::optional<ScreenPoint> position) {
    std::shared_ptr<const std::function<void()>> moved;
    {
        const std::lock_guard guard(state_->lock);
        // Setting the same position again tells the receiver nothing, though waiters are still
        // woken.
        if (state_->cursor != position) {
            moved = state_->pointer_moved;
        }
        state_->cursor = position;
        state_->touch();
    }
    // Called after the lock is released, so it can read the new position. The second test is
    // needed because calling an empty std::function throws.
    if (moved && *moved) {
        (*moved)();
    }
}

HookVerdict SimDesktop::send_mouse_event(const MouseEvent& event) {
    // Only the hooks see the event; it neither moves the cursor nor changes the key state.
    return run_chain(*state_, &DesktopState::mouse_hooks, event);
}

HookVerdict SimDesktop::send_key_event(const KeyEvent& event) {
    return deliver_key_event(*state_, event);
}

// Sets the key state directly, past the hooks, unlike send_key_event.
void SimDesktop::set_key_down(std::uint32_t virtual_key, bool down) {
    const std::lock_guard guard(state_->lock);
    if (down) {
        state_->keys_down.insert(virtual_key);
    } else {
        state_->keys_down.erase(virtual_key);
    }
    state_->touch();
}

std::size_t SimDesktop::keyboard_hook_count() const {
    const std::lock_guard guard(state_->lock);
    return state_->key_hooks.size();
}

std::size_t SimDesktop::mouse_hook_count() const {
    const std::lock_guard guard(state_->lock);
    return state_->mouse_hooks.size();
}

void SimDesktop::fail_keyboard_hook_installs(bool fail) {
    set_flag(*state_, &DesktopState::fail_key_installs, fail);
}

void SimDesktop::fail_mouse_hook_installs(bool fail) {
    set_flag(*state_, &DesktopState::fail_mouse_installs, fail);
}

void SimDesktop::fail_hook_removals(bool fail) {
    set_flag(*state_, &DesktopState::fail_removals, fail);
}

std::vector<SimInputBatch> SimDesktop::sent_input() const {
    const std::lock_guard guard(state_->lock);
    return state_->input_batches;
}

void SimDesktop::limit_next_input_batch(std::uint32_t accepted) {
    const std::lock_guard guard(state_->lock);
    // Limits queue up, one for each coming batch: after 1 and then 3, the next batch takes at most
    // 1 event and the one after it at most 3.
    state_->input_limits.push_back(accepted);
    state_->touch();
}

std::vector<ThreadId> SimDesktop::message_queue_threads() const {
    const std::lock_guard guard(state_->lock);
    std::vector<ThreadId> threads;
    for (const auto& [id, queue] : state_->queues) {
        threads.push_back(id);
    }
    return threads;
}

std::vector<ThreadMessage> SimDesktop::pending_messages(ThreadId thread) const {
    const std::lock_guard guard(state_->lock);
    const auto queue = state_->queues.find(thread);
    if (queue == state_->queues.end()) {
        return {};
    }
    // A copy: the messages stay queued for their thread.
    return {queue->second.messages.begin(), queue->second.messages.end()};
}

bool SimDesktop::wait_until_idle(ThreadId thread, std::chrono::milliseconds limit) const {
    return wait_until(
        [this, thread] {
            // The condition takes the lock itself, which works because wait_until calls it
            // unlocked.
            const std::lock_guard guard(state_->lock);
            const auto queue = state_->queues.find(thread);
            // An empty queue alone is not enough, as the thread may still be handling the message
            // it took. `asking` alone is not either, since it stays set when a message arrives for
            // a waiting thread. A thread without a queue is never idle.
            return queue != state_->queues.end() && queue->second.messages.empty() &&
                   queue->second.asking;
        },
        limit);
}

bool SimDesktop::wait_until(const std::function<bool()>& condition,
                            std::chrono::milliseconds limit) const {
    // Fixed once, so changes of the desktop do not extend the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock guard(state_->lock);
    for (;;) {
        // Noted before the condition is tested. If the desktop changes during the test, the
        // version already differs and the wait below returns at once, so no change is missed.
        const std::uint64_t seen = state_->version;
        guard.unlock();
        // Tested at least once, even with a limit of 0. After that it is tested again only when
        // the desktop changes, so a condition on anything else may go unnoticed until the next
        // touch.
        if (condition()) {
            return true;
        }
        guard.lock();
        if (!state_->changed.wait_until(guard, deadline, [&] { return state_->version != seen; })) {
            return false;
        }
    }
}

std::vector<SimHotkey> SimDesktop::registered_hotkeys() const {
    const std::lock_guard guard(state_->lock);
    return state_->hotkeys;
}

bool SimDesktop::press_hotkey(HotkeyChord chord) {
    const std::lock_guard guard(state_->lock);
    for (const SimHotkey& hotkey : state_->hotkeys) {
        if (same_chord(hotkey.chord, chord)) {
            // Registration lets a chord in once, so the first match is the only one. The hotkey's
            // id tells the owner which one was pressed.
            return state_->post(hotkey.owner, {kHotkeyMessage, hotkey.id, 0});
        }
    }
    return false;
}

void SimDesktop::set_hotkey_taken(HotkeyChord chord, bool taken) {
    const std::lock_guard guard(state_->lock);
    // Erased first in both cases, so a chord is listed once however often it is marked. Hotkeys
    // already registered with it stay registered.
    std::erase_if(state_->taken_chords,
                  [&](const HotkeyChord& other) { return same_chord(other, chord); });
    if (taken) {
        state_->taken_chords.push_back(chord);
    }
    state_->touch();
}

void SimDesktop::set_processor_count(std::uint32_t count) {
    const std::lock_guard guard(state_->lock);
    // A count of 0 becomes 1, so callers can rely on at least one processor.
    state_->processor_count = std::max<std::uint32_t>(count, 1);
    state_->touch();
}

void SimDesktop::set_ui_language(std::string_view language_tag) {
    const std::lock_guard guard(state_->lock);
    state_->ui_language = std::string(language_tag);
    state_->touch();
}

void SimDesktop::set_environment_variable(std::string_view name, std::string_view value) {
    const std::lock_guard guard(state_->lock);
    state_->environment.insert_or_assign(std::string(name), std::string(value));
    state_->touch();
}

void SimDesktop::unset_environment_variable(std::string_view name) {
    const std::lock_guard guard(state_->lock);
    // Removing a variable that is not set changes nothing and wakes no waiter.
    const auto found = state_->environment.find(name);
    if (found != state_->environment.end()) {
        state_->environment.erase(found);
        state_->touch();
    }
}

void SimDesktop::queue_open_dialog_answer(SimOpenDialogAnswer answer) {
    const std::lock_guard guard(state_->lock);
    // Answers are used in the order they were queued, one per dialog. With none left, a dialog is
    // cancelled.
    state_->open_answers.push_back(std::move(answer));
    state_->touch();
}

void SimDesktop::queue_folder_browser_answer(SimFolderBrowserAnswer answer) {
    const std::lock_guard guard(state_->lock);
    state_->folder_answers.push_back(std::move(answer));
    state_->touch();
}

std::vector<OpenDialogRequest> SimDesktop::open_dialog_requests() const {
    const std::lock_guard guard(state_->lock);
    // Requests are kept in the order the dialogs were opened, including those that were cancelled.
    return state_->open_requests;
}

std::vector<FolderBrowserRequest> SimDesktop::folder_browser_requests() const {
    const std::lock_guard guard(state_->lock);
    return state_->folder_requests;
}

}  // namespace qm::platform
