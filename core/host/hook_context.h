#pragma once
// Whether the calling thread runs inside a low-level input-hook callback. Such a callback may hold
// up the desktop's input (an event held back for its verdict), so host code that it calls must
// never wait for a lock that may be held long: it try-locks instead (event queueing drops the
// event when the queue is busy). The favorite panel's lock, held only for reads and writes of
// the panel's fields, it takes.

#include <cstdint>

namespace qm {

namespace hook_context_detail {
// The nesting depth of hook callbacks on this thread that got the host handle.
inline std::uint32_t& depth() {
    static thread_local std::uint32_t value = 0;
    return value;
}
}  // namespace hook_context_detail

// The number of hook callbacks running on this thread that got the host handle; 0 outside.
inline std::uint32_t hook_callback_depth() {
    return hook_context_detail::depth();
}

// True inside a hook callback: locks may only be tried.
inline bool in_hook_callback() {
    return hook_callback_depth() != 0;
}

// Marks the calling thread as inside a hook callback for the life of the scope.
class HookCallbackScope {
public:
    HookCallbackScope() { ++hook_context_detail::depth(); }
    ~HookCallbackScope() { --hook_context_detail::depth(); }
    HookCallbackScope(const HookCallbackScope&) = delete;
    HookCallbackScope& operator=(const HookCallbackScope&) = delete;
};

}  // namespace qm
