#pragma once
// The sequential (FIFO) paste session kept in the host state: the queue of history items that
// are pasted one after another, oldest first. Every field is guarded by the HostState lock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct FifoPasteSession {
    // Ids still to paste, head first; absent when no session is armed. A present queue is
    // never left empty outside one locked step.
    std::optional<std::vector<std::string>> queue;
    // Bumped by every arm and every cancel; a consumer or canceller holding an older value is
    // ignored.
    std::uint64_t generation = 0;
    // How many ids the queue was armed with; 0 when idle.
    std::uint32_t total_count = 0;
    // When the queue was armed, or its last item consumed while items remain; the idle timeout
    // is measured from it. Absent when idle.
    std::optional<std::chrono::steady_clock::time_point> armed_at;
    // Raised while a quick-paste commit writes and pastes; the "new-copy" cancel of the
    // item-adding operations is skipped while it is above 0.
    std::int32_t paste_commits_in_flight = 0;
};

}  // namespace qm
