/*
 * Plays a clipboard in memory, with a second, separate store for the PRIMARY selection. Copies,
 * writes and an owner's exit go through take, which advances the sequence number, replaces owner
 * and content under lock_ and then runs the subscribed callbacks under callbacks_lock_. Reads
 * check the busy flag and, in the variants with a number, whether the content is still the one
 * asked for. PRIMARY changes neither advance the number nor run callbacks.
 */
#include "platform/sim/sim_clipboard.h"

#include <utility>

namespace qm::platform {

// Ends the subscription when destroyed. It holds a plain reference, so it must be destroyed before
// the clipboard.
class SimClipboard::Subscription final : public ClipboardSubscription {
public:
    Subscription(SimClipboard& clipboard, std::uint64_t id) : clipboard_(clipboard), id_(id) {}
    ~Subscription() override { clipboard_.unsubscribe(id_); }

private:
    SimClipboard& clipboard_;
    std::uint64_t id_;
};

SimClipboard::SimClipboard(ProcessId own_process) : own_process_(own_process) {}

SimClipboard::~SimClipboard() = default;

void SimClipboard::copy_from(ProcessId process, std::vector<ClipboardEntry> entries) {
    // Process 0 does not count as own, even when own_process_ is 0 too.
    take(ClipboardOwner{process, process != 0 && process == own_process_}, std::move(entries));
}

std::uint32_t SimClipboard::owner_exits() {
    return take(std::nullopt, {});
}

void SimClipboard::set_busy(bool busy) {
    std::lock_guard guard(lock_);
    busy_ = busy;
}

std::uint32_t SimClipboard::sequence_number() const {
    std::lock_guard guard(lock_);
    return sequence_;
}

std::optional<ClipboardOwner> SimClipboard::owner() const {
    std::lock_guard guard(lock_);
    return owner_;
}

std::expected<std::vector<std::string>, ClipboardError> SimClipboard::available_formats() {
    std::lock_guard guard(lock_);
    return formats_locked();
}

ClipboardRead SimClipboard::read_format(std::string_view format) {
    std::lock_guard guard(lock_);
    return read_locked(format);
}

std::expected<std::vector<std::string>, ClipboardError> SimClipboard::available_formats_at(
    std::uint32_t sequence) {
    std::lock_guard guard(lock_);
    // The number is compared before the busy flag, so an outdated number answers kChanged even
    // while the clipboard is busy.
    if (sequence != sequence_) {
        return std::unexpected(ClipboardError{ClipboardFailure::kChanged, "clipboard changed"});
    }
    return formats_locked();
}

ClipboardRead SimClipboard::read_format_at(std::uint32_t sequence, std::string_view format) {
    std::lock_guard guard(lock_);
    if (sequence != sequence_) {
        return std::unexpected(ClipboardError{ClipboardFailure::kChanged, "clipboard changed"});
    }
    return read_locked(format);
}

std::expected<std::vector<std::string>, ClipboardError> SimClipboard::formats_locked() const {
    if (busy_) {
        return std::unexpected(ClipboardError{ClipboardFailure::kBusy, "clipboard owner is busy"});
    }
    std::vector<std::string> names;
    for (const ClipboardEntry& entry : entries_) {
        names.push_back(entry.format);
    }
    return names;
}

ClipboardRead SimClipboard::read_locked(std::string_view format) const {
    if (busy_) {
        return std::unexpected(ClipboardError{ClipboardFailure::kBusy, "clipboard owner is busy"});
    }
    for (const ClipboardEntry& entry : entries_) {
        if (entry.format == format) {
            // A format over the size limit reads like one that is not there: no value and no
            // error. Exactly kMaxClipboardFormatBytes is still handed out.
            if (entry.bytes.size() > kMaxClipboardFormatBytes) {
                return std::nullopt;
            }
            return entry.bytes;
        }
    }
    return std::nullopt;
}

std::expected<std::uint32_t, ClipboardError> SimClipboard::write(
    const std::vector<ClipboardEntry>& entries, std::optional<std::uint32_t> expected_sequence) {
    if (entries.empty()) {
        return std::unexpected(ClipboardError{ClipboardFailure::kFailed, "no formats to write"});
    }
    {
        std::lock_guard guard(lock_);
        // Here busy is tested before the number, the other way round from the reads by number.
        if (busy_) {
            return std::unexpected(
                ClipboardError{ClipboardFailure::kBusy, "clipboard owner is busy"});
        }
        if (expected_sequence && *expected_sequence != sequence_) {
            return std::unexpected(
                ClipboardError{ClipboardFailure::kChanged, "clipboard changed before the write"});
        }
    }
    // take locks lock_ itself, and the mutex is not recursive, so the block above has to end
    // first.
    return take(ClipboardOwner{own_process_, true}, entries);
}

std::expected<void, ClipboardError> SimClipboard::offer_as_primary(
    std::optional<std::uint32_t> expected_sequence) {
    std::lock_guard guard(lock_);
    if (busy_) {
        return std::unexpected(ClipboardError{ClipboardFailure::kBusy, "clipboard owner is busy"});
    }
    // Only content this process wrote can be offered. With the number at 7, an expected 6 is
    // refused, while no expected number skips that test.
    if (!owner_ || !owner_->own || (expected_sequence && *expected_sequence != sequence_)) {
        return std::unexpected(
            ClipboardError{ClipboardFailure::kChanged, "the clipboard no longer holds our write"});
    }
    primary_owner_ = owner_;
    // A copy, so PRIMARY keeps this content when the clipboard is taken over later.
    primary_entries_ = entries_;
    return {};
}

void SimClipboard::select_from(ProcessId process, std::vector<ClipboardEntry> entries) {
    std::lock_guard guard(lock_);
    primary_owner_ = ClipboardOwner{process, process != 0 && process == own_process_};
    primary_entries_ = std::move(entries);
}

std::optional<ClipboardOwner> SimClipboard::primary_owner() const {
    std::lock_guard guard(lock_);
    return primary_owner_;
}

std::vector<ClipboardEntry> SimClipboard::primary_entries() const {
    std::lock_guard guard(lock_);
    return primary_entries_;
}

// The id ties the subscription to its map entry; ids count up from 1 and are not reused. Not to be
// called from within a callback, as callbacks_lock_ is held there.
std::unique_ptr<ClipboardSubscription> SimClipboard::subscribe(ClipboardChangeCallback callback) {
    std::lock_guard guard(callbacks_lock_);
    const std::uint64_t id = next_callback_id_++;
    callbacks_.emplace(id, std::move(callback));
    return std::make_unique<Subscription>(*this, id);
}

std::size_t SimClipboard::hand_over_count() const {
    std::lock_guard guard(lock_);
    return hand_overs_;
}

bool SimClipboard::hand_over_at_exit() {
    std::lock_guard guard(lock_);
    ++hand_overs_;
    return false;
}

std::uint32_t SimClipboard::take(std::optional<ClipboardOwner> owner,
                                 std::vector<ClipboardEntry> entries) {
    std::uint32_t sequence = 0;
    {
        std::lock_guard guard(lock_);
        // Kept in a local, so the callbacks and the caller get the number of this change even if
        // another thread advances sequence_ meanwhile.
        sequence = ++sequence_;
        owner_ = owner;
        entries_ = std::move(entries);
    }
    // lock_ is free again here, so a callback may read the clipboard. It must not destroy a
    // subscription or change the content, since both need callbacks_lock_, which this thread
    // already holds.
    std::lock_guard guard(callbacks_lock_);
    for (const auto& [id, callback] : callbacks_) {
        callback(sequence);
    }
    return sequence;
}

void SimClipboard::unsubscribe(std::uint64_t id) {
    std::lock_guard guard(callbacks_lock_);
    callbacks_.erase(id);
}

}  // namespace qm::platform
