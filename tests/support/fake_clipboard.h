#pragma once
// A clipboard for tests: passes every call to an inner clipboard (an in-memory one of its own,
// or the simulated desktop's) and lets the test step in around the calls: after a sequence
// number is read, after a format is read (a program that copies while a capture reads), or by
// failing a format's read or a write.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/api/clipboard.h"
#include "platform/sim/sim_clipboard.h"

namespace qm::test {

class FakeClipboard final : public platform::Clipboard {
public:
    // Over an in-memory clipboard of its own whose writes count as `own_process`'s.
    explicit FakeClipboard(platform::ProcessId own_process)
        : own_(std::make_unique<platform::SimClipboard>(own_process)), inner_(*own_) {}
    // Over `inner`, which outlives this clipboard.
    explicit FakeClipboard(platform::Clipboard& inner) : inner_(inner) {}

    // The in-memory clipboard of the first form, where the test plays the other programs.
    platform::SimClipboard& sim() { return *own_; }

    // Runs after each sequence-number read (on the reading thread).
    std::function<void()> after_sequence_number;
    // Runs after each format read.
    std::function<void(std::string_view format)> after_read;
    // A format whose read fails as when its owner goes away during the transfer.
    std::string failing_format;
    // Every format asked for so far, in order.
    std::vector<std::string> reads() const {
        const std::lock_guard lock(reads_lock_);
        return reads_;
    }
    void clear_reads() {
        const std::lock_guard lock(reads_lock_);
        reads_.clear();
    }

    // Answers each read of the PRIMARY selection's text when set (the inner clipboard's answer
    // otherwise).
    std::function<std::expected<std::optional<platform::SelectionText>, platform::ClipboardError>()>
        primary;

    // Asked before each write; an error it answers fails the write instead.
    std::function<std::optional<platform::ClipboardError>()> refuse_write;

    std::uint32_t sequence_number() const override {
        const std::uint32_t sequence = inner_.sequence_number();
        if (after_sequence_number) {
            after_sequence_number();
        }
        return sequence;
    }
    std::uint32_t sequence_number_synced() override {
        const std::uint32_t sequence = inner_.sequence_number_synced();
        if (after_sequence_number) {
            after_sequence_number();
        }
        return sequence;
    }
    std::optional<platform::ClipboardOwner> owner() const override { return inner_.owner(); }
    std::expected<std::vector<std::string>, platform::ClipboardError> available_formats() override {
        return inner_.available_formats();
    }
    std::expected<std::vector<std::string>, platform::ClipboardError> available_formats_at(
        std::uint32_t sequence) override {
        return inner_.available_formats_at(sequence);
    }
    platform::ClipboardRead read_format(std::string_view format) override {
        return read(format, [&] { return inner_.read_format(format); });
    }
    platform::ClipboardRead read_format_at(std::uint32_t sequence,
                                           std::string_view format) override {
        return read(format, [&] { return inner_.read_format_at(sequence, format); });
    }
    std::expected<std::uint32_t, platform::ClipboardError> write(
        const std::vector<platform::ClipboardEntry>& entries,
        std::optional<std::uint32_t> expected_sequence) override {
        if (refuse_write) {
            if (std::optional<platform::ClipboardError> refused = refuse_write()) {
                return std::unexpected(std::move(*refused));
            }
        }
        return inner_.write(entries, expected_sequence);
    }
    std::expected<void, platform::ClipboardError> offer_as_primary(
        std::optional<std::uint32_t> expected_sequence) override {
        return inner_.offer_as_primary(expected_sequence);
    }
    std::unique_ptr<platform::ClipboardSubscription> subscribe(
        platform::ClipboardChangeCallback callback) override {
        return inner_.subscribe(std::move(callback));
    }
    bool hand_over_at_exit() override { return inner_.hand_over_at_exit(); }
    std::expected<std::optional<platform::SelectionText>, platform::ClipboardError>
    read_primary_text() override {
        return primary ? primary() : inner_.read_primary_text();
    }

private:
    template <typename Read>
    platform::ClipboardRead read(std::string_view format, Read inner_read) {
        {
            const std::lock_guard lock(reads_lock_);
            reads_.emplace_back(format);
        }
        if (format == failing_format) {
            return std::unexpected(
                platform::ClipboardError{platform::ClipboardFailure::kFailed, "owner went away"});
        }
        auto read = inner_read();
        if (after_read) {
            after_read(format);
        }
        return read;
    }

    std::unique_ptr<platform::SimClipboard> own_;
    platform::Clipboard& inner_;
    mutable std::mutex reads_lock_;
    std::vector<std::string> reads_;
};

}  // namespace qm::test
