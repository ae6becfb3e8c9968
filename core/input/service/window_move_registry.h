#pragma once
// What the low-level hooks read of the window move registry of the window layer: for each
// tracked window its activation flag and whether it is in a move or size loop. The registry
// has its own lock; the hooks only ever try it.

#include <cstdint>
#include <optional>
#include <span>

namespace qm {

// One tracked window's entry.
struct WindowMoveFlags {
    bool active = false;
    bool in_size_move = false;

    bool operator==(const WindowMoveFlags&) const = default;
};

class WindowMoveRegistry {
public:
    virtual ~WindowMoveRegistry() = default;

    // Reads the entries of `windows` into `flags` (same length; none for a window that is not
    // tracked) without waiting: false, with nothing written, when the registry lock is held.
    virtual bool try_read(std::span<const std::uint64_t> windows,
                          std::span<std::optional<WindowMoveFlags>> flags) const = 0;
    // The same, waiting for the registry lock.
    virtual void read(std::span<const std::uint64_t> windows,
                      std::span<std::optional<WindowMoveFlags>> flags) const = 0;
};

}  // namespace qm
