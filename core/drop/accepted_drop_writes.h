#pragma once
// Accepted drop writes: a drop is answered at once, but what it stores is written later by a
// worker. Between the two the drop is an accepted write: the source was told the drop
// succeeded, so the program must not exit before the write has finished, and a write that
// fails must not vanish. The registry lists such writes; the drop path takes a ticket before it
// accepts a drop, the worker records the ticket's outcome, and the quit refuses new drops,
// waits for every ticket and reports the failed ones.
//
// Ticket: pending -> succeeded (it leaves the registry at once) or failed (it stays until the
// quit collects its text). A ticket never goes back to pending. The worker's reference is a
// move-only AcceptedWriteTicket: dropping it without an outcome fails the write with the
// interrupted text, so the quit's wait always ends.
//
// Thread-safe. The registry's lock and a write's lock are never held together.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

// The refusal of a new drop while the program waits for accepted writes to exit.
inline constexpr std::string_view kDropWritesExitPendingText =
    "The application is waiting for accepted writes before exiting.";
// The failure of a write whose worker went without reporting an outcome.
inline constexpr std::string_view kDropWriteInterruptedText =
    "The native drop write worker was interrupted.";

// Where one accepted write stands.
struct AcceptedWriteOutcome {
    enum class State : std::uint8_t { Pending, Succeeded, Failed };
    State state = State::Pending;
    std::string error;  // Failed only

    bool operator==(const AcceptedWriteOutcome&) const = default;
};

// One accepted write, shared by the registry, the worker and the quit.
class AcceptedDropWrite {
public:
    AcceptedWriteOutcome outcome() const;
    // Pending -> succeeded or failed with the text; false when it was no longer pending.
    bool settle(const Expected<void, std::string>& outcome);

private:
    mutable std::mutex mutex_;
    AcceptedWriteOutcome outcome_;
};

namespace detail {
struct AcceptedWriteRegistryState;
}

// The worker's reference to its write: move-only; finishing it or dropping it ends the
// reference (a drop without an outcome fails the write as interrupted).
class AcceptedWriteTicket {
public:
    AcceptedWriteTicket() = default;
    AcceptedWriteTicket(std::shared_ptr<AcceptedDropWrite> write,
                        std::shared_ptr<detail::AcceptedWriteRegistryState> registry);
    AcceptedWriteTicket(AcceptedWriteTicket&& other) noexcept = default;
    AcceptedWriteTicket& operator=(AcceptedWriteTicket&& other) noexcept;
    AcceptedWriteTicket(const AcceptedWriteTicket&) = delete;
    AcceptedWriteTicket& operator=(const AcceptedWriteTicket&) = delete;
    ~AcceptedWriteTicket();

    // The write this ticket reports on; null once finished or released.
    const std::shared_ptr<AcceptedDropWrite>& write() const { return write_; }

private:
    friend void finish_accepted_drop_write(AcceptedWriteTicket ticket,
                                           const Expected<void, std::string>& outcome);
    friend void release_accepted_drop_write(AcceptedWriteTicket ticket);
    void release();

    std::shared_ptr<AcceptedDropWrite> write_;
    std::shared_ptr<detail::AcceptedWriteRegistryState> registry_;
};

// The registry of accepted writes. The program has one (accepted_drop_writes()); tests make
// their own.
class AcceptedWriteRegistry {
public:
    AcceptedWriteRegistry();

    // A new pending write in the list, or the exit-pending refusal.
    Expected<AcceptedWriteTicket, std::string> begin();
    void set_exit_pending(bool pending);
    bool exit_pending() const;
    // For the quit: the listed writes, in the order they were begun.
    std::vector<std::shared_ptr<AcceptedDropWrite>> writes() const;
    // For the quit: takes the given writes out of the list (the others keep their order).
    void remove(std::span<const std::shared_ptr<AcceptedDropWrite>> writes);

private:
    std::shared_ptr<detail::AcceptedWriteRegistryState> state_;
};

// The program's registry, made on first use and kept for the whole process.
AcceptedWriteRegistry& accepted_drop_writes();

// On the program's registry: a ticket for a new accepted write, or the exit-pending refusal.
Expected<AcceptedWriteTicket, std::string> begin_accepted_drop_write();
// Records the outcome (success, or the error text) and ends the worker's reference. A
// successful write leaves the registry; a failed one stays for the quit to collect.
void finish_accepted_drop_write(AcceptedWriteTicket ticket,
                                const Expected<void, std::string>& outcome);
// Ends the worker's reference without an outcome: a still pending write fails as interrupted.
void release_accepted_drop_write(AcceptedWriteTicket ticket);
// While set, new accepted writes are refused (the program's registry).
void set_drop_writes_exit_pending(bool pending);

// What the quit found once no write was pending any more: the failed writes' texts in list
// order, joined by line feeds; none when every write succeeded.
std::optional<std::string> join_failed_drop_writes(
    std::span<const std::shared_ptr<AcceptedDropWrite>> writes);

}  // namespace qm
