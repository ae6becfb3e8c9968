#pragma once
// Message queues of threads: a thread creates its queue and waits on it; any thread posts a
// small message to a queue by the owner's thread id. The hook thread and the hotkey thread are
// addressed this way (the mouse-hook re-install request, hotkey presses).

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/api/handles.h"

namespace qm::platform {

// One posted message: a number and two parameters.
struct ThreadMessage {
    std::uint32_t message = 0;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;

    bool operator==(const ThreadMessage&) const = default;
};

// Ends the wait of the queue's thread: wait_message answers none for it.
inline constexpr std::uint32_t kQuitMessage = 0x0012;
// A registered hotkey was pressed; wparam is the id it was registered under (HotkeyRegistrar).
inline constexpr std::uint32_t kHotkeyMessage = 0x0312;
// The first message number a program may use for its own thread messages.
inline constexpr std::uint32_t kAppMessageBase = 0x8000;

// The message queue of the thread that created it. Only that thread reads it; it is closed
// (later posts fail) when the object is destroyed.
class MessageQueue {
public:
    virtual ~MessageQueue();

    // The id under which other threads post to this queue (never 0).
    virtual ThreadId thread_id() const = 0;
    // Waits for the next message and takes it off the queue; none for kQuitMessage. A backend
    // may run input-hook callbacks of hooks this thread installed while it waits.
    virtual std::optional<ThreadMessage> wait_message() = 0;
    // Takes the next message without waiting (kQuitMessage included); none when the queue is
    // empty.
    virtual std::optional<ThreadMessage> peek_message() = 0;
};

// Creating and addressing thread message queues.
class ThreadMessages {
public:
    virtual ~ThreadMessages();

    // A queue for the calling thread; null when the desktop has no thread message queues.
    virtual std::unique_ptr<MessageQueue> create_message_queue() = 0;
    // Posts the message to the queue of `thread` without waiting; false when no open queue has
    // that id.
    virtual bool post_thread_message(ThreadId thread, ThreadMessage message) = 0;
};

}  // namespace qm::platform
