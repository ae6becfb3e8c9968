#pragma once
// An in-memory desktop for tests (and headless runs): windows with handles, parents, rectangles
// and owning processes; a keyboard/mouse hook chain that the test feeds events into; thread
// message queues; global hotkeys the test presses; system facts the test sets; file dialogs
// that answer what the test queued. It hands the code under test a Platform.
//
// Every member function may be called from any thread. Hook callbacks and the callback of a
// dialog answer run on the calling thread with no lock of the desktop held.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/platform.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_display.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_registry.h"

namespace qm::platform {

namespace sim_detail {
struct DesktopState;
}  // namespace sim_detail

// The menu of a simulated window's application, and how the application takes a request to
// close it.
enum class SimMenu {
    None,
    Open,          // closes when asked
    KeptOpen,      // answers the request and stays open
    Unresponsive,  // does not answer the request (a hung application)
};

// One simulated window. Rectangles are in screen coordinates for children too.
struct SimWindow {
    WindowId handle = 0;  // not 0
    WindowId parent = 0;  // 0: a top-level window; a parent that is not a window counts as 0
    PixelRect rect;
    bool visible = true;  // its own flag; it shows only when its ancestors show too
    ProcessId process_id = 0;
    ThreadId thread_id = 0;
    std::string class_name;
    std::string title;
    bool minimized = false;  // meaningful on a top-level window; it keeps its `visible` flag
    // The top-level window that owns this one (a dialog's main window); meaningful on a
    // top-level window. An owner that is not a window counts as 0; a window may name itself.
    WindowId owner = 0;
    // An open menu owned by this window; the menu belongs to every window of the same thread.
    SimMenu menu = SimMenu::None;
    // The whole window's opacity (255: opaque), as the program last set it.
    std::uint8_t opacity = 255;
    // How the window presents itself to a window list.
    bool tool_window = false;
    bool no_activate = false;
    bool topmost = false;
    bool maximized = false;
    bool click_through = false;
    // The colour (0xRRGGBB) the window's program fills it with; none: it draws nothing, so a
    // capture finds no pixels.
    std::optional<std::uint32_t> fill = 0xF0F0F0;
};

// A global hotkey as registered.
struct SimHotkey {
    ThreadId owner = 0;
    std::uint32_t id = 0;
    HotkeyChord chord;

    bool operator==(const SimHotkey&) const = default;
};

// One batch of simulated keyboard input as the program sent it, and how many of its events the
// desktop took (the first `accepted`).
struct SimInputBatch {
    std::vector<KeyboardInputEvent> events;
    std::uint32_t accepted = 0;

    bool operator==(const SimInputBatch&) const = default;
};

// How the next file-open dialog answers: the chosen items (none: the user cancels, or the
// dialog fails), after running `while_open` (if set) on the showing thread as if the user
// did something elsewhere while the dialog was open.
struct SimOpenDialogAnswer {
    std::optional<std::vector<DialogItem>> items;
    std::function<void()> while_open;
};

// How the next folder browser answers, the same way.
struct SimFolderBrowserAnswer {
    std::optional<std::string> folder;
    std::function<void()> while_open;
};

// The desktop. It starts with no windows, no hooks, no queues, 4 processors, the UI language
// "en-US" and an empty environment.
class SimDesktop {
public:
    // The process id the desktop gives the running program (current_process_id).
    static constexpr ProcessId kOwnProcessId = 1000;

    SimDesktop();
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // The desktop as the code under test sees it; it stays usable after the SimDesktop is gone.
    std::shared_ptr<Platform> platform() const;

    SimDisplay& display();
    SimRegistry& registry();
    // The clipboard (own content is what kOwnProcessId writes); tests copy from other programs.
    SimClipboard& clipboard();
    // The running processes and the programs started.
    SimProcesses& processes();

    // --- Windows ---
    // Adds a window on top of the others (a window with the same handle is replaced).
    void add_window(SimWindow window);
    // Removes the window and its descendants (they are no longer windows).
    void remove_window(WindowId window);
    void set_window_visible(WindowId window, bool visible);
    void set_window_rect(WindowId window, PixelRect rect);
    void set_window_minimized(WindowId window, bool minimized);
    void set_window_menu(WindowId window, SimMenu menu);
    // Puts the window on top of its siblings.
    void raise_window(WindowId window);
    // Makes the window the foreground window (0: none). The z-order is not changed.
    void set_foreground(WindowId window);
    void set_window_owner(WindowId window, WindowId owner);
    // The opacity of the window's top-level window; none when it is not a window.
    std::optional<std::uint8_t> window_opacity(WindowId window) const;
    // The window as the desktop holds it now; none when it is not a window.
    std::optional<SimWindow> window(WindowId window) const;
    // The windows the program asked to close, in order (the program decides whether it goes).
    std::vector<WindowId> close_requests() const;
    // The processes the program ended, in order; an ended process leaves the process table and
    // its windows go with it.
    std::vector<ProcessId> ended_processes() const;
    // The process belongs to another user: ending it is refused.
    void set_process_of_other_user(ProcessId process);
    // While set, a request to activate a window is refused.
    void refuse_activation(bool refuse);
    // Moves the pointer (none: its position cannot be read). It starts at (0, 0); a change is
    // reported to the window system's on_pointer_moved callback.
    void set_cursor_position(std::optional<ScreenPoint> position);
    // Runs `then` once, right after the program's next read of the pointer position and outside
    // the desktop's lock: what the user does between the program's read and its use of it.
    void after_next_cursor_read(std::function<void()> then);
    // While set, the pointer position is answered as one the desktop kept since `asked` (as a
    // desktop that keeps its answer until the pointer is seen to move): cursor_sample gives that
    // moment. None: every answer is asked when it is read.
    void keep_cursor_answer(std::optional<std::chrono::steady_clock::time_point> asked);

    // --- Input hooks ---
    // Sends a mouse event down the mouse-hook chain, front first, stopping at a swallow.
    HookVerdict send_mouse_event(const MouseEvent& event);
    // Sends a key event down the keyboard-hook chain; a passed event changes the key state.
    HookVerdict send_key_event(const KeyEvent& event);
    // Sets the key state directly (a key held since before the test).
    void set_key_down(std::uint32_t virtual_key, bool down);
    std::size_t keyboard_hook_count() const;
    std::size_t mouse_hook_count() const;
    // While set, installing a hook of that kind fails.
    void fail_keyboard_hook_installs(bool fail);
    void fail_mouse_hook_installs(bool fail);
    // While set, removing a hook fails and the hook stays in the chain.
    void fail_hook_removals(bool fail);

    // --- Simulated input ---
    // The program's input batches so far, in order. The events taken went down the keyboard-hook
    // chain as injected events with their marker (a Unicode event as kVirtualKeyPacket).
    std::vector<SimInputBatch> sent_input() const;
    // The next batch not yet limited is taken only up to its first `accepted` events (a send the
    // system stops partway); calls queue one limit per batch.
    void limit_next_input_batch(std::uint32_t accepted);

    // --- Thread messages ---
    // The threads with an open message queue, in the order the queues were created.
    std::vector<ThreadId> message_queue_threads() const;
    // The messages posted to the thread's queue and not yet taken.
    std::vector<ThreadMessage> pending_messages(ThreadId thread) const;
    // Waits until the thread's queue is open and empty and its thread is back asking for a
    // message (waiting, or peeking an empty queue). False after `limit` (a safety net for a hung
    // test, not a timing check).
    bool wait_until_idle(ThreadId thread,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Waits until the condition holds; it is tested at once and again after every change of the
    // desktop. False after `limit`. The condition may call the desktop's functions.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // --- Global hotkeys ---
    std::vector<SimHotkey> registered_hotkeys() const;
    // The user presses the chord: its registration's owner gets kHotkeyMessage with the id.
    // False when no registration matches (kModNoRepeat is ignored).
    bool press_hotkey(HotkeyChord chord);
    // Another program holds (or releases) the chord: registering it fails.
    void set_hotkey_taken(HotkeyChord chord, bool taken);

    // --- System facts ---
    void set_processor_count(std::uint32_t count);  // 0 counts as 1
    void set_ui_language(std::string_view language_tag);
    void set_environment_variable(std::string_view name, std::string_view value);
    void unset_environment_variable(std::string_view name);

    // --- File dialogs ---
    // Queues the answer of the next file-open dialog; a dialog with no queued answer cancels.
    void queue_open_dialog_answer(SimOpenDialogAnswer answer);
    // Queues the answer of the next folder browser; one with no queued answer cancels.
    void queue_folder_browser_answer(SimFolderBrowserAnswer answer);
    // The requests of the dialogs shown so far, in order.
    std::vector<OpenDialogRequest> open_dialog_requests() const;
    std::vector<FolderBrowserRequest> folder_browser_requests() const;

private:
    std::shared_ptr<sim_detail::DesktopState> state_;
    std::shared_ptr<SimDisplay> display_;
    std::shared_ptr<SimRegistry> registry_;
    std::shared_ptr<SimClipboard> clipboard_;
    std::shared_ptr<SimProcesses> processes_;
    std::shared_ptr<Platform> platform_;
};

}  // namespace qm::platform
