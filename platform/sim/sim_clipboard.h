#pragma once
// An in-memory clipboard for tests and headless runs: tests play the other programs that copy.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/api/clipboard.h"

namespace qm::platform {

// A clipboard kept in memory. Change callbacks run on the thread that changed the content.
class SimClipboard final : public Clipboard {
public:
    // `own_process` is the process whose writes count as own content.
    explicit SimClipboard(ProcessId own_process);
    ~SimClipboard() override;

    // Another program (`process`, 0 for one the desktop cannot name) takes the clipboard.
    void copy_from(ProcessId process, std::vector<ClipboardEntry> entries);
    // The program that owns the clipboard ends: nobody owns it and its content is gone (the
    // number advances), as on a desktop where content lives in its owner. The number of that
    // change (a program taking the clipboard over at once moves the clipboard's number on).
    std::uint32_t owner_exits();
    // While set, every read and write fails as busy (an owner that does not answer).
    void set_busy(bool busy);
    // How many times the program asked to hand the content over at exit.
    std::size_t hand_over_count() const;
    // Another program (`process`) takes the PRIMARY selection (the user selected text in it).
    void select_from(ProcessId process, std::vector<ClipboardEntry> entries);
    // The PRIMARY selection's owner (none before anyone took it) and content.
    std::optional<ClipboardOwner> primary_owner() const;
    std::vector<ClipboardEntry> primary_entries() const;

    std::uint32_t sequence_number() const override;
    std::optional<ClipboardOwner> owner() const override;
    std::expected<std::vector<std::string>, ClipboardError> available_formats() override;
    ClipboardRead read_format(std::string_view format) override;
    // A read is answered at once, so the content asked for is the one it reads while it is
    // still on the clipboard.
    std::expected<std::vector<std::string>, ClipboardError> available_formats_at(
        std::uint32_t sequence) override;
    ClipboardRead read_format_at(std::uint32_t sequence, std::string_view format) override;
    std::expected<std::uint32_t, ClipboardError> write(
        const std::vector<ClipboardEntry>& entries,
        std::optional<std::uint32_t> expected_sequence) override;
    std::expected<void, ClipboardError> offer_as_primary(
        std::optional<std::uint32_t> expected_sequence) override;
    std::unique_ptr<ClipboardSubscription> subscribe(ClipboardChangeCallback callback) override;
    // Counted; the content is memory of the desktop and stays without being handed to anyone.
    bool hand_over_at_exit() override;

private:
    class Subscription;

    // Replaces the content and owner, then runs the callbacks; answers the new number.
    std::uint32_t take(std::optional<ClipboardOwner> owner, std::vector<ClipboardEntry> entries);
    // Called with lock_ held.
    std::expected<std::vector<std::string>, ClipboardError> formats_locked() const;
    ClipboardRead read_locked(std::string_view format) const;
    void unsubscribe(std::uint64_t id);

    const ProcessId own_process_;
    mutable std::mutex lock_;
    std::uint32_t sequence_ = 0;
    std::optional<ClipboardOwner> owner_;
    std::vector<ClipboardEntry> entries_;
    std::optional<ClipboardOwner> primary_owner_;
    std::vector<ClipboardEntry> primary_entries_;
    bool busy_ = false;
    std::size_t hand_overs_ = 0;
    // Held while callbacks run, so that removing one waits for a call in progress.
    std::mutex callbacks_lock_;
    std::map<std::uint64_t, ClipboardChangeCallback> callbacks_;
    std::uint64_t next_callback_id_ = 1;
};

}  // namespace qm::platform
