#pragma once
// Sequential paste's own context: the session its operations, the quick-paste tick, the
// input routing and the preview share, handed to them instead of the whole host. Copies share
// every part.
//
// Lock order: the HostState lock (every change of the session holds it, so a change and the
// host state it is made with stay one step), then any other ranked lock, then the session's.
// The session's lock is held only for reads and writes of its fields and nothing is taken
// inside it. What the low-level hook reads on every event is the snapshot, which takes no lock.
//
// This header names the session only: adding a field to it (sequential_paste_session.h)
// recompiles sequential paste's own code, not every file that reaches the host.

#include <atomic>
#include <cstdint>
#include <memory>

namespace spdlog {
class logger;
}

namespace qm {

class SequentialPasteCell;

// Whether items are left to paste and the session's generation, published at the end of every
// access to the session: read by the input routing without a lock.
struct SequentialPasteShown {
    std::atomic<bool> items_left{false};
    std::atomic<std::uint64_t> generation{0};
};

struct SequentialPasteContext {
    // An idle session with no log.
    SequentialPasteContext();

    // The session behind its own lock (core/history/sequential_paste/sequential_paste_session.h).
    std::shared_ptr<SequentialPasteCell> session;
    // The snapshot the session's accesses publish.
    std::shared_ptr<const SequentialPasteShown> shown;
    std::shared_ptr<spdlog::logger> log;
};

// Whether an armed queue has items left, from the snapshot (no lock).
bool sequential_paste_items_left(const SequentialPasteContext& paste);
// The session's generation, from the snapshot (no lock).
std::uint64_t sequential_paste_generation(const SequentialPasteContext& paste);

}  // namespace qm
